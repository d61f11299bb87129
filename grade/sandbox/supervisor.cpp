// One loop for every child: a sigtimedwait on the held signals until the next tick, then a poll
// of each child. Its children's own rules (how a run is measured and ended, how a step's group
// is reaped) are theirs; the supervisor keeps only when they are polled and who holds which slot.
#include "supervisor.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>

Supervisor::Supervisor(const sigset_t& held, int slots, bool realtime_allowed)
    : held_(held), slots_(slots), priority_(realtime_allowed) {
  assert(slots >= 1);
}

Supervisor::~Supervisor() {
  stop_all();
}

std::optional<int> Supervisor::free_slot() const {
  for (int k = 0; k < slots_; ++k)
    if (std::none_of(going_.begin(), going_.end(), [k](const Going& g) { return g.slot == k; })) return k;
  return std::nullopt;
}

void Supervisor::add(std::unique_ptr<Child> child, int slot, std::size_t tag) {
  assert(child != nullptr && slot >= 0 && slot < slots_);
  assert(std::none_of(going_.begin(), going_.end(), [slot](const Going& g) { return g.slot == slot; }));
  going_.push_back({std::move(child), tag, slot});
}

bool Supervisor::measure_due(Clock::time_point from) const {
  return !going_.empty() && Clock::now() >= std::max(from, tick_) + TICK;
}

int Supervisor::await(int ms) const {
  assert(ms >= 0);
  const timespec wait{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  const int sig = sigtimedwait(&held_, nullptr, &wait);
  return sig == SIGCHLD || sig < 0 ? 0 : sig;
}

int Supervisor::round() {
  const bool close =
      std::any_of(going_.begin(), going_.end(), [](const Going& g) { return g.child->close_to_limit(); });
  const auto period = close ? CLOSE_TICK : TICK;
  // The wait is never shorter than the last round's polls took, nor than a millisecond while
  // children go: the polling thread, real-time on a busy machine, then leaves at least half of a
  // CPU to what must run for a verdict (a namespace's init, the comparing thread), even when a
  // round's polls take longer than the tick on a machine of one CPU.
  const long long floor_ms = going_.empty() ? 0 : std::max<long long>(1, last_polls_.count());
  const long long left = std::max<long long>(
      floor_ms, std::chrono::duration_cast<std::chrono::milliseconds>(tick_ + period - Clock::now()).count());
  if (const int sig = await(static_cast<int>(std::min<long long>(left, 1000)))) {
    stop_all();
    return sig;
  }
  const bool measuring = Clock::now() >= tick_ + period;
  if (measuring) {
    priority_.update();
    tick_ = Clock::now();
  }
  const auto polls_from = Clock::now();
  for (std::size_t k = 0; k < going_.size();) {
    if (!going_[k].child->poll(measuring)) {
      ++k;
      continue;
    }
    ended_.push_back({std::move(going_[k].child), going_[k].tag, going_[k].slot});
    going_.erase(going_.begin() + static_cast<std::ptrdiff_t>(k));
  }
  last_polls_ = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - polls_from);
  return 0;
}

std::vector<Supervisor::Ended> Supervisor::take_ended() {
  std::vector<Ended> out;
  out.swap(ended_);
  return out;
}

int Supervisor::run_to_end(std::unique_ptr<Child>& child) {
  const std::optional<int> slot = free_slot();
  assert(slot.has_value() && child != nullptr);
  Child* const mine = child.get();
  add(std::move(child), *slot, 0);
  for (;;) {
    const int sig = round();
    for (Ended& e : take_ended()) {
      if (e.child.get() == mine)
        child = std::move(e.child);
      else
        ended_.push_back(std::move(e));  // another caller's: kept for it
    }
    if (child != nullptr) return 0;
    if (sig != 0) return sig;  // stop_all has dropped it, reaped
  }
}

void Supervisor::stop_all() {
  for (Going& g : going_)
    g.child->stop();
  while (!going_.empty()) {
    for (std::size_t k = 0; k < going_.size();) {
      if (going_[k].child->poll(false)) {
        going_.erase(going_.begin() + static_cast<std::ptrdiff_t>(k));
      } else {
        ++k;
      }
    }
    if (!going_.empty()) usleep(1000);
  }
  ended_.clear();
}
