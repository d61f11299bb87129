// Inputs are run in batches, written as cases 1 to B of the private folder (B a few times the
// runner's jobs, so that every job has work), first the original, then each survivor left. A
// shrinking try is a batch of one. A new case is written as the generator writes its files: under
// a temporary name, synced, renamed into place, and the folder synced.
#include "hunt_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>

#include "case_names.h"
#include "check_case.h"
#include "inputs.h"
#include "kills.h"
#include "printable.h"
#include "scratch_folder.h"
#include "shrink.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t BATCH = 24;  // inputs run at once

// Writes text to path whole, synced; false with errno.
bool write_synced(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t k = write(fd, text.data() + done, text.size() - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      const int err = errno;
      close(fd);
      errno = err;
      return false;
    }
    done += static_cast<std::size_t>(k);
  }
  const bool ok = fsync(fd) == 0;
  const int err = errno;
  close(fd);
  errno = err;
  return ok;
}

// The largest case number with a file in dir (0 for none, or no folder).
int largest_case(const std::string& dir) {
  int top = 0;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return 0;
  while (const dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (name[0] != '.' || name[1] < '1' || name[1] > '9') continue;
    char* end = nullptr;
    const long n = std::strtol(name + 1, &end, 10);
    if ((std::strcmp(end, ".in") == 0 || std::strcmp(end, ".out") == 0) && n < 1000000000)
      top = std::max(top, static_cast<int>(n));
  }
  closedir(d);
  return top;
}

HuntCase kept(const Case& c, const char* strategy, long index) {
  HuntCase k;
  k.strategy = strategy;
  k.index = index;
  k.n = c.n;
  k.m = c.m;
  k.q = c.q;
  k.input = hunt::input_text(c);
  k.answer = hunt::answer_text(c);
  return k;
}

class Hunter {
 public:
  Hunter(CaseRunner& runner, const Limits& lim) : runner_(runner), lim_(lim) {}

  // The private folder of the inputs: the grader's alone, removed when the hunt ends.
  Error open_folder() { return folder_.make(temp_parent(), "grade_case-hunt", 0700, "the hunt's inputs"); }

  // Writes the inputs (and their answers) as cases 1 to k.
  Outcome write(const std::vector<HuntCase>& cs) {
    for (std::size_t k = 0; k < cs.size(); ++k) {
      const int t = static_cast<int>(k) + 1;
      for (const auto& [path, text] : {std::pair{cases::input(folder_.path(), t), &cs[k].input},
                                       std::pair{cases::answer(folder_.path(), t), &cs[k].answer}})
        if (!write_synced(path, *text))
          return Outcome::failed_with("cannot write " + escaped(path) + ": " + std::strerror(errno));
    }
    return {};
  }

  // Runs p on cases 1 to k: each one's verdict, and detail.
  Outcome run(const Program& p, std::size_t k, std::vector<Judgement>& out) {
    assert(k >= 1);
    std::vector<int> numbers;
    for (std::size_t t = 1; t <= k; ++t)
      numbers.push_back(static_cast<int>(t));
    out.assign(k, Judgement{});
    const ProgramRuns g = runner_.grade(p, folder_.path(), numbers, lim_, [&out](const CaseResult& c) {
      out[static_cast<std::size_t>(c.number) - 1] = c.judgement;
    });
    if (g.end.signal() != 0) return g.end;
    if (g.cannot_start || g.end.error())
      return Outcome::failed_with("cannot run a build in the hunt: " +
                                  (g.cannot_start ? g.cannot_start->why : *g.end.error()));
    for (const Judgement& j : out)
      if (j.verdict == Verdict::fail)
        return Outcome::failed_with("the hunt could not judge a run: " + j.detail);
    return {};
  }

 private:
  CaseRunner& runner_;
  Limits lim_;
  ScratchFolder folder_;
};

// Writes the fewest kept inputs that kill every killed survivor into h.into as new case pairs,
// numbered after every case of it and of the grading's folder (and after .50), each checked by
// verify's reader and recount first.
Error write_cases(const HuntOptions& h, const std::string& cases_dir, HuntRecord& out) {
  struct stat st {};
  if (stat(h.into.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return "cannot write the hunt's cases into " + escaped(h.into) + ": not a folder";
  int next = std::max({cases::last, largest_case(h.into), largest_case(cases_dir)}) + 1;
  for (const int k : out.fewest) {
    HuntCase& c = out.cases[static_cast<std::size_t>(k)];
    const std::string in = cases::input(h.into, next), ans = cases::answer(h.into, next);
    const std::string tmp_in = in + ".tmp" + std::to_string(getpid()),
                      tmp_ans = ans + ".tmp" + std::to_string(getpid());
    if (!write_synced(tmp_in, c.input) || !write_synced(tmp_ans, c.answer)) {
      const std::string why = std::strerror(errno);
      unlink(tmp_in.c_str());
      unlink(tmp_ans.c_str());
      return "cannot write the hunt's case " + cases::label(next) + " into " + escaped(h.into) + ": " + why;
    }
    const Problem p = verify_pair(tmp_in, in, tmp_ans, ans);
    if (p.status != 0) {  // the recount's own answers: never, unless the drawing is wrong
      unlink(tmp_in.c_str());
      unlink(tmp_ans.c_str());
      return "the hunt's case " + cases::label(next) + " does not verify: " + p.text;
    }
    if (rename(tmp_in.c_str(), in.c_str()) != 0 || rename(tmp_ans.c_str(), ans.c_str()) != 0)
      return "cannot write the hunt's case " + cases::label(next) + " into " + escaped(h.into) + ": " +
             std::strerror(errno);
    c.written = next++;
  }
  const int fd = open(h.into.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = fd >= 0 && fsync(fd) == 0;
  const int err = errno;
  if (fd >= 0) close(fd);
  if (!synced) return "cannot sync " + escaped(h.into) + ": " + std::strerror(err);
  out.into = h.into;
  return std::nullopt;
}

// The next BATCH inputs of the seed's sequence, from input `from` on.
std::vector<hunt::Input> draw_batch(const HuntOptions& h, long from) {
  std::vector<hunt::Input> drawn;
  for (std::size_t k = 0; k < BATCH; ++k)
    drawn.push_back(hunt::draw_input(h.seed, static_cast<int>(from + static_cast<long>(k)), h.max_n));
  return drawn;
}

// The first input of the batch on which the original is neither OK nor TLE, kept in out (once).
void note_original_wrong(const std::vector<HuntCase>& batch, const std::vector<Judgement>& base,
                         HuntRecord& out) {
  for (std::size_t k = 0; k < batch.size() && !out.original_wrong; ++k)
    if (base[k].verdict != Verdict::ok && base[k].verdict != Verdict::tle) {
      out.original_wrong = true;
      out.against_original = batch[k];
      out.original_verdict =
          std::string(verdict_name(base[k].verdict)) + (base[k].detail.empty() ? "" : " " + base[k].detail);
    }
}

// Every kept input on every killed survivor (`killer`: survivor id -> the kept input that killed
// it first): which kills which, the fewest for all, and those written into h.into when given.
Outcome fewest(Hunter& hunter, const std::vector<Hunted>& survivors, const std::map<int, std::size_t>& killer,
               const HuntOptions& h, const std::string& cases_dir, HuntRecord& out) {
  if (Outcome e = hunter.write(out.cases); !e.done()) return e;
  std::vector<std::vector<bool>> matrix;
  for (const Hunted& s : survivors) {
    const auto first = killer.find(s.id);
    if (first == killer.end()) continue;
    std::vector<Judgement> got;
    if (Outcome e = hunter.run(s.program, out.cases.size(), got); !e.done()) return e;
    std::vector<bool> row(out.cases.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      row[k] = got[k].verdict != Verdict::ok || k == first->second;  // its killer kills it
      if (row[k]) out.cases[k].kills.push_back(s.id);
    }
    matrix.push_back(row);
  }
  out.fewest = analyse_kills(matrix, out.cases.size()).minimal;
  if (!h.into.empty())
    if (Error e = write_cases(h, cases_dir, out)) return Outcome::failed_with(*e);
  return {};
}

// The hunt, its record filled in as it goes.
// Runs every survivor of `left` on the batch written, and for each the first input that kills
// it: the original OK on it (`base`) and the survivor not. found gets (survivor, input) pairs.
Outcome first_kills(Hunter& hunter, const std::vector<Hunted>& left, const std::vector<Judgement>& base,
                    std::vector<std::pair<std::size_t, std::size_t>>& found) {
  std::vector<Judgement> got;
  for (std::size_t s = 0; s < left.size(); ++s) {
    if (Outcome e = hunter.run(left[s].program, base.size(), got); !e.done()) return e;
    for (std::size_t k = 0; k < base.size(); ++k)
      if (base[k].verdict == Verdict::ok && got[k].verdict != Verdict::ok) {
        found.push_back({s, k});
        break;
      }
  }
  return {};
}

Outcome hunt_into(CaseRunner& runner, const Limits& lim, const HuntOptions& h, const Program& original,
                  const std::vector<Hunted>& survivors, const std::string& cases_dir,
                  const std::function<void(const std::string&)>& show, HuntRecord& out) {
  assert(h.seconds > 0 && h.max_n >= 1 && h.max_n <= LIMIT_N);
  out = HuntRecord{};
  out.ran = true;
  out.seed = h.seed;
  out.budget = h.seconds;
  for (const Hunted& s : survivors)
    out.hunted.push_back(s.id);
  const auto start = Clock::now();
  const auto spent = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  Hunter hunter(runner, lim);
  if (Error e = hunter.open_folder()) return Outcome::failed_with(*e);

  // Whether c kills the survivor: the original OK on it and the survivor not.
  const auto kills = [&](const Case& c, const Program& survivor, bool& killed) -> Outcome {
    std::vector<HuntCase> one = {kept(c, "", 0)};
    std::vector<Judgement> j;
    killed = false;
    if (Outcome e = hunter.write(one); !e.done()) return e;
    if (Outcome e = hunter.run(original, 1, j); !e.done()) return e;
    if (j[0].verdict != Verdict::ok) return {};
    if (Outcome e = hunter.run(survivor, 1, j); !e.done()) return e;
    killed = j[0].verdict != Verdict::ok;
    return {};
  };

  std::vector<Hunted> left = survivors;
  std::map<int, std::size_t> killer;  // survivor id -> the kept input that killed it first
  long index = 0;
  while (!left.empty() && spent() < h.seconds) {
    const std::vector<hunt::Input> drawn = draw_batch(h, index);
    std::vector<HuntCase> batch;
    for (const hunt::Input& d : drawn)
      batch.push_back(kept(d.c, d.strategy, index++));
    out.inputs += static_cast<long>(batch.size());
    show("[hunt: " + std::to_string(out.inputs) + " inputs, " +
         std::to_string(survivors.size() - left.size()) + " of " + std::to_string(survivors.size()) +
         " survivors killed]");
    std::vector<Judgement> base;
    if (Outcome e = hunter.write(batch); !e.done()) return e;
    if (Outcome e = hunter.run(original, batch.size(), base); !e.done()) return e;
    note_original_wrong(batch, base, out);
    std::vector<std::pair<std::size_t, std::size_t>> found;  // (survivor in left, input in batch)
    if (Outcome e = first_kills(hunter, left, base, found); !e.done()) return e;
    // Each kill shrunk while it still kills (the batch's files are written over by the tries).
    std::vector<bool> gone(left.size(), false);
    for (const auto& [s, k] : found) {
      Outcome stopped;  // a try that did not run to its end: the shrinking stops with it
      const Program survivor = left[s].program;
      const Case small = hunt::shrink(
          drawn[k].c,
          [&](const Case& c) {
            bool killed = false;
            if (stopped.done()) stopped = kills(c, survivor, killed);
            return stopped.done() && killed;
          },
          h.shrink_tries);
      if (!stopped.done()) return stopped;
      killer[left[s].id] = out.cases.size();
      out.cases.push_back(kept(small, drawn[k].strategy, static_cast<long>(batch[k].index)));
      gone[s] = true;
    }
    std::vector<Hunted> still;
    for (std::size_t s = 0; s < left.size(); ++s)
      if (!gone[s]) still.push_back(left[s]);
    left = std::move(still);
  }
  for (const Hunted& s : left)
    out.untouched.push_back(s.id);
  std::sort(out.untouched.begin(), out.untouched.end());

  if (!out.cases.empty())
    if (Outcome e = fewest(hunter, survivors, killer, h, cases_dir, out); !e.done()) return e;
  out.seconds = spent();
  return {};
}

}  // namespace

HuntOutcome hunt_survivors(CaseRunner& runner, const Limits& lim, const HuntOptions& h,
                           const Program& original, const std::vector<Hunted>& survivors,
                           const std::string& cases_dir,
                           const std::function<void(const std::string&)>& show) {
  HuntOutcome hunted;
  hunted.end = hunt_into(runner, lim, h, original, survivors, cases_dir, show, hunted.found);
  return hunted;
}
