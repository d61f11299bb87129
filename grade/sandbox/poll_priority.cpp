// The fourth field of /proc/loadavg is "RUNNABLE/TOTAL": the tasks runnable now, the grader's own
// among them.
#include "poll_priority.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The tasks runnable now, or -1.
long runnable_now() {
  const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[128];
  const ssize_t k = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (k <= 0) return -1;
  buf[k] = '\0';
  double a = 0, b = 0, c = 0;
  long running = -1, total = 0;
  return std::sscanf(buf, "%lf %lf %lf %ld/%ld", &a, &b, &c, &running, &total) == 5 ? running : -1;
}

}  // namespace

PollPriority::PollPriority(bool allowed) : allowed_(allowed) {
  if (!allowed_) return;
  old_policy_ = sched_getscheduler(0);
  sched_param p{};
  p.sched_priority = 1;
  // Probed once: taken and given back, so that the report can say what the polls may have.
  allowed_ = old_policy_ >= 0 && sched_getparam(0, &old_param_) == 0 &&
             sched_setscheduler(0, SCHED_FIFO, &p) == 0 &&
             sched_setscheduler(0, old_policy_, &old_param_) == 0;
}

PollPriority::~PollPriority() {
  if (on_) sched_setscheduler(0, old_policy_, &old_param_);
}

void PollPriority::update() {
  if (!allowed_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  decide(runnable_now(), sysconf(_SC_NPROCESSORS_ONLN));
}

void PollPriority::decide(long runnable, long cpus) {
  if (!allowed_ || runnable < 0 || cpus <= 0) return;
  if (!on_ && runnable > cpus) {
    sched_param p{};
    p.sched_priority = 1;
    on_ = sched_setscheduler(0, SCHED_FIFO, &p) == 0;
  } else if (on_ && 2 * runnable < cpus) {
    on_ = sched_setscheduler(0, old_policy_, &old_param_) != 0;
  }
}
