// The shrinking of a case that kills a solution: greedy cuts, biggest first, each kept only when
// the case still kills, so that the case shown is one a reader can follow by hand. Invariant:
// every case handed to the predicate is valid and within the bounds of the hunt (within), so that
// a case shown never promises more than the statement does; each one kept is smaller than the
// one before (fewer queries, positions or words, a shorter window, a smaller id, a shorter word),
// so the search ends. Cost: at most max_tries calls of the predicate, each after O(n + m + q) of
// building.
#pragma once

#include <functional>

#include "bounds.h"
#include "check_case.h"

namespace hunt {

// The smallest case found for which still_kills is true, starting from c (within the bounds, and
// one for which it is true: c is returned when nothing smaller is). The candidates only shrink,
// and a renaming that would take a word past bounds.letters is left out, so every one is within. Tries, in
// rounds until a round keeps nothing: dropping chunks of queries, then of positions (each query cut to the
// positions it keeps, dropped when it keeps none), then cutting each window (to a half, then by a position at
// either end), dropping words (those past the largest id used; every unused one, the ids
// renumbered in order; else the unused ones just below each used id), lowering ids to 1 (a word's
// every position, then one position at a time), and renaming words to the shortest free texts
// (the unused ones at once, then the used ones one by one). Calls still_kills at most max_tries
// (>= 0) times.
Case shrink(const Case& c, const HuntBounds& bounds, const std::function<bool(const Case&)>& still_kills,
            int max_tries);

}  // namespace hunt
