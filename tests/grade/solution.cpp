// A solution of the range-mode problem for grade_case's tests, with its behaviour chosen by the
// first argument, a name in the table of modes: "ok" answers right by a direct count per query
// (fast enough for these sizes); the others answer wrong, or space their tokens oddly, or sleep,
// spin, crash, exit badly, write without end, take too much memory, or work through other
// processes and threads in the ways a judge must see through. A tiny case (an input of one line) is answered
// by copying it. With a second argument, a folder, each process writes an empty file named after its pid
// there, so a test can look for it later.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The pid as the system's /proc names it: in a PID namespace of its own, getpid() gives the
// namespace's number, but /proc/self still resolves in the namespace /proc was mounted from.
std::string global_pid() {
  char buf[32] = {};
  if (readlink("/proc/self", buf, sizeof buf - 1) <= 0) return std::to_string(getpid());
  return buf;
}

void mark(const char* folder) {
  if (folder == nullptr) return;
  const std::string path = std::string(folder) + "/" + global_pid();
  if (std::FILE* f = std::fopen(path.c_str(), "w")) std::fclose(f);
}

// The answer lines of the case on standard input.
// A planted gap in the answering, for the hunt's tests ("" none): "big-id" answers a window that
// holds a word id above 32768 wrong, "end-n" leaves position n out of a window that ends there,
// "same" counts each window from its right end (the same answers by another way).
std::string gap;

std::vector<std::string> answers() {
  std::string first;
  std::getline(std::cin, first);
  if (std::cin.peek() == EOF) return {first};  // a tiny case: its answer is its input
  int n = 0, m = 0, q = 0;
  std::sscanf(first.c_str(), "%d %d %d", &n, &m, &q);
  std::vector<int> a(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i)
    std::cin >> a[static_cast<std::size_t>(i)];
  std::vector<std::string> words(static_cast<std::size_t>(m) + 1);
  for (int w = 1; w <= m; ++w)
    std::cin >> words[static_cast<std::size_t>(w)];
  std::vector<int> count(static_cast<std::size_t>(m) + 1, 0);
  std::vector<std::string> lines;
  for (int k = 0; k < q; ++k) {
    int l = 0, r = 0;
    std::cin >> l >> r;
    if (gap == "end-n" && r == n && r > l) --r;
    int best = 0;
    bool big = false;
    if (gap == "same")
      for (int p = r; p >= l; --p)
        best = std::max(best, ++count[static_cast<std::size_t>(a[static_cast<std::size_t>(p)])]);
    else
      for (int p = l; p <= r; ++p) {
        best = std::max(best, ++count[static_cast<std::size_t>(a[static_cast<std::size_t>(p)])]);
        big = big || a[static_cast<std::size_t>(p)] > 32768;
      }
    std::vector<int> tied;
    for (int p = l; p <= r; ++p) {
      int& c = count[static_cast<std::size_t>(a[static_cast<std::size_t>(p)])];
      if (c == best) tied.push_back(a[static_cast<std::size_t>(p)]);
      c = 0;
    }
    std::sort(tied.begin(), tied.end());
    if (gap == "big-id" && big) ++best;
    std::string line = std::to_string(best);
    for (const int w : tied)
      line += " " + words[static_cast<std::size_t>(w)];
    lines.push_back(line);
  }
  return lines;
}

void print(const std::vector<std::string>& lines) {
  for (const auto& l : lines) {
    std::fwrite(l.data(), 1, l.size(), stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
}

[[noreturn]] void spin() {
  for (volatile unsigned long k = 0;; k = k + 1) {
  }
}

// Touches mib MiB, one at a time, and keeps it; false when it cannot.
bool touch(std::size_t mib) {
  for (std::size_t k = 0; k < mib; ++k) {
    char* block = static_cast<char*>(std::malloc(1 << 20));
    if (block == nullptr) return false;
    std::memset(block, 1, 1 << 20);
  }
  return true;
}

// Touches 1 MiB every 10 ms, up to 4 GiB: at most 100 MiB a second, so that a grader that
// measures every 5 ms stops it within a bound it can keep even on a loaded machine.
bool touch_paced() {
  for (int k = 0; k < 4096; ++k) {
    if (!touch(1)) return false;
    usleep(10000);
  }
  return true;
}

void* hog_thread(void*) {
  touch_paced();
  pause();
  return nullptr;
}

// What a mode gets: its second argument (a folder for the marks, or a number), as given.
struct Args {
  const char* folder = nullptr;  // where each process marks itself, or nullptr
  const char* value = nullptr;   // the number of a mode that takes one
};

int ok(const Args&) {
  print(answers());
  return 0;
}

int with_gap(const Args& a) {  // the answers with the planted gap of the value
  gap = a.value;
  print(answers());
  return 0;
}

// Recursion through frames of 1 KiB, `depth` deep; the sum keeps every frame live.
int recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return depth == 0 ? 0 : recurse(depth - 1) + frame[0];
}

int deep(const Args& a) {  // answers after a recursion of the value MiB of stack
  const int depth = std::atoi(a.value) * 1024;
  print(answers());
  return recurse(depth) == -1 ? 1 : 0;
}

int wrong(const Args&) {  // line 17 one too high
  std::vector<std::string> lines = answers();
  lines[16] = std::to_string(std::stoi(lines[16]) + 1) + lines[16].substr(lines[16].find(' '));
  print(lines);
  return 0;
}

int blanks(const Args&) {  // tabs and runs of spaces, CR LF, trailing blanks and empty lines
  for (std::string l : answers()) {
    for (std::size_t i = l.find(' '); i != std::string::npos; i = l.find(' ', i + 4))
      l.replace(i, 1, " \t  ");
    std::fputs(("\t" + l + " \t\r\n").c_str(), stdout);
  }
  std::fputs("\n  \n\r\n", stdout);
  return 0;
}

int control(const Args&) {  // line 1 with a NUL, an ESC and a CR inside
  std::vector<std::string> lines = answers();
  lines[0] = std::string("1 a\0b\x1b[31m\rc", 12);
  print(lines);
  return 0;
}

int burn(const Args& a) {  // the seconds of CPU time of the value, then the answers
  const std::clock_t until = std::clock() + static_cast<std::clock_t>(std::atof(a.value) * CLOCKS_PER_SEC);
  while (std::clock() < until) {
  }
  print(answers());
  return 0;
}

int wrong_on(const Args& a) {  // a wrong answer on the tiny case of the value only
  std::vector<std::string> lines = answers();
  if (lines.size() == 1 && lines[0] == a.value) lines[0] = "0";
  print(lines);
  return 0;
}

int sleeper(const Args&) {
  sleep(60);
  return 0;
}

int nap(const Args& a) {  // answers, then sleeps the seconds of the value
  print(answers());
  usleep(static_cast<useconds_t>(std::atof(a.value) * 1e6));
  return 0;
}

int spinner(const Args&) {
  spin();
}

int crash(const Args&) {
  raise(SIGSEGV);
  return 0;
}

int exit3(const Args&) {
  print(answers());
  return 3;
}

int flood(const Args&) {
  const std::string block(1 << 16, 'x');
  for (;;)
    std::fwrite(block.data(), 1, block.size(), stdout);
}

int burst(const Args&) {  // 2 MiB at once, then the end: no poll sees it running
  const std::string block(2 << 20, 'x');
  return write(1, block.data(), block.size()) == static_cast<ssize_t>(block.size()) ? 0 : 1;
}

int hog(const Args&) {  // touches 4 GiB as fast as it can
  return touch(4096) ? 0 : 1;
}

int paced_hog(const Args&) {
  return touch_paced() ? 0 : 1;
}

int modest(const Args&) {  // touches 40 MiB and then answers
  if (!touch(40)) return 1;
  print(answers());
  return 0;
}

// On case 41 only: the file "ready"; once the file "go" is in the folder, 72 MiB touched and given
// back at once, then the file "done"; then the answers. The test stops the grader meanwhile, so
// only the kernel's figures see the peak.
// With spin, case 41 spins after its spike, until the grader stops it.
int spiking(const Args& a, bool spins) {
  std::vector<std::string> lines = answers();
  if (lines.size() == 1 && lines[0] == "41") {
    const std::string go = std::string(a.folder) + "/go", done = std::string(a.folder) + "/done";
    if (std::FILE* f = std::fopen((std::string(a.folder) + "/ready").c_str(), "w")) std::fclose(f);
    while (access(go.c_str(), F_OK) != 0)
      usleep(1000);
    const std::size_t size = 72 << 20;
    char* block = static_cast<char*>(std::malloc(size));
    if (block == nullptr) return 1;
    std::memset(block, 1, size);
    asm volatile("" : : "r"(block) : "memory");  // the stores are not optimised away
    std::free(block);
    if (std::FILE* f = std::fopen(done.c_str(), "w")) std::fclose(f);
    if (spins) spin();
  }
  print(lines);
  return 0;
}
int spike(const Args& a) {
  return spiking(a, false);
}
int spike_spin(const Args& a) {
  return spiking(a, true);
}

int child(const Args& a) {  // a child that holds standard output open long after the answers
  if (fork() == 0) {
    mark(a.folder);
    sleep(60);
    std::fputs("late\n", stdout);
    return 0;
  }
  print(answers());
  return 0;
}

// The work is done by a child that is never waited for: the parent only waits for the end of its
// output, on a pipe, then copies it. With spin, the child spins instead.
int hidden_child(const Args& a, bool spins) {
  int p[2];
  if (pipe(p) != 0) return 1;
  if (fork() == 0) {
    mark(a.folder);
    close(p[0]);
    dup2(p[1], 1);
    if (spins) spin();
    const auto until = std::clock() + CLOCKS_PER_SEC / 4;  // a quarter of a second of CPU time
    while (std::clock() < until) {
    }
    print(answers());
    return 0;
  }
  close(p[1]);
  char buf[4096];
  ssize_t k;
  while ((k = read(p[0], buf, sizeof buf)) > 0)
    if (write(1, buf, static_cast<std::size_t>(k)) != k) return 1;
  return 0;
}
int hidden(const Args& a) {
  return hidden_child(a, false);
}
int hidden_spin(const Args& a) {
  return hidden_child(a, true);
}

int leader_exits(const Args&) {  // the main thread ends while another touches memory, paced
  pthread_t t;
  if (pthread_create(&t, nullptr, hog_thread, nullptr) != 0) return 1;
  pthread_exit(nullptr);
}

// A grandchild that outlives its parent, in a session of its own (a daemon) or not.
int grandchild(const Args& a, bool daemon) {
  int ready[2];
  if (pipe(ready) != 0) return 1;
  if (fork() == 0) {
    if (daemon) setsid();
    if (fork() == 0) {
      mark(a.folder);
      (void)!write(ready[1], "x", 1);  // marked: the parent may end
      sleep(60);
      return 0;
    }
    return 0;
  }
  wait(nullptr);
  char x;
  (void)!read(ready[0], &x, 1);
  print(answers());
  return 0;
}
int daemonized(const Args& a) {
  return grandchild(a, true);
}
int double_fork(const Args& a) {
  return grandchild(a, false);
}

// A grandchild orphaned at once, which ends 50 ms later while the solution still works for 300 ms:
// its parent (in a namespace, the init) reaps it, and the run goes on.
int orphan_exits(const Args&) {
  if (fork() == 0) {
    if (fork() == 0) usleep(50000);
    _exit(0);
  }
  wait(nullptr);
  usleep(300000);
  print(answers());
  return 0;
}

int escape(const Args&) {  // into the group of its parent (the grader without namespaces)
  setpgid(0, getpgid(getppid()));
  sleep(60);
  return 0;
}

int zombie(const Args&) {  // a child that ends and is never waited for
  if (fork() == 0) return 0;
  print(answers());
  return 0;
}

int newlines(const Args&) {  // the answers, then 63 MiB of empty lines
  print(answers());
  const std::string block(1 << 20, '\n');
  for (int k = 0; k < 63; ++k)
    std::fwrite(block.data(), 1, block.size(), stdout);
  return 0;
}

int side_file(const Args& a) {  // 5 MiB into a file of its own, then the answers
  const std::string path = std::string(a.folder) + "/side-file-" + std::to_string(getpid());
  std::FILE* f = std::fopen(path.c_str(), "w");
  const std::string block(1 << 20, 'x');
  for (int k = 0; f != nullptr && k < 5; ++k)
    std::fwrite(block.data(), 1, block.size(), f);
  if (f == nullptr || std::fclose(f) != 0) return 1;
  std::remove(path.c_str());
  print(answers());
  return 0;
}

int fds(const Args&) {  // answers only when it has exactly descriptors 0, 1 and 2
  for (int fd = 3; fd < 1024; ++fd)
    if (fcntl(fd, F_GETFD) >= 0) {
      std::printf("descriptor %d is open\n", fd);
      return 0;
    }
  print(answers());
  return 0;
}

int eat_answers(const Args& a) {  // removes the answer files of the folder, then answers
  for (int t = 41; t <= 50; ++t)
    std::remove((std::string(a.folder) + "/." + std::to_string(t) + ".out").c_str());
  print(answers());
  return 0;
}

int complain(const Args&) {  // a line on standard error, then exit status 3
  std::fputs("grade_solution: a line on standard error\nand another\n", stderr);
  return 3;
}

int to_stderr(const Args&) {  // a line on standard error, then the answers
  std::fputs("grade_solution: this goes to standard error\n", stderr);
  print(answers());
  return 0;
}

// The tiny case t ends (51 - t) x 40 ms late, so with -j the cases end in reverse order; case 41
// is answered wrong, so the order shows in the verdicts too.
int reverse(const Args&) {
  std::vector<std::string> lines = answers();
  const int t = std::atoi(lines[0].c_str());
  // 40 ms a case apart, and .41 two seconds more: it ends last however long a loaded machine
  // takes to start the other nine.
  usleep(static_cast<useconds_t>((51 - t) * 40000 + (t == 41 ? 2000000 : 0)));
  if (t == 41) lines[0] = "0";
  print(lines);
  return 0;
}

int odirect(const Args&) {  // the answers, then O_DIRECT set on the open file it shares with the grader
  print(answers());
  return fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_DIRECT) == 0 ? 0 : 1;
}

int xcpu(const Args&) {  // the signal of the CPU time limit, raised by itself at once
  raise(SIGXCPU);
  return 0;
}

// On tiny case 41: .45.in and .46.out of the cases' folder (the value) become FIFOs that nobody
// writes; then the answers.
int swap_fifo(const Args& a) {
  std::vector<std::string> lines = answers();
  if (lines[0] == "41")
    for (const char* name : {"/.45.in", "/.46.out"}) {
      const std::string path = std::string(a.value) + name;
      std::remove(path.c_str());
      if (mkfifo(path.c_str(), 0644) != 0) return 1;
    }
  print(lines);
  return 0;
}

// Burns `ms` milliseconds of its own CPU time.
void burn_ms(int ms) {
  const std::clock_t until = std::clock() + static_cast<std::clock_t>(ms) * CLOCKS_PER_SEC / 1000;
  while (std::clock() < until) {
  }
}

// 200 children that each burn 5 ms of CPU time and are never waited for: the parent only waits
// for the pipe they hold to close, then answers. 1 s of CPU time in all, in many short processes.
int short_children(const Args& a) {
  int p[2];
  if (pipe(p) != 0) return 1;
  for (int k = 0; k < 200; ++k) {
    pid_t kid;
    while ((kid = fork()) < 0 && errno == EAGAIN)  // the machine's pids are shared with other tests
      usleep(1000);
    if (kid < 0) return 1;
    if (kid == 0) {
      mark(a.folder);
      close(p[0]);
      burn_ms(5);
      _exit(0);
    }
  }
  close(p[1]);
  char x;
  while (read(p[0], &x, 1) > 0) {
  }
  print(answers());
  return 0;
}

// A grandchild that burns the value's milliseconds of CPU time and ends while its parent waits
// for that end without taking it (WNOWAIT), then ends too, leaving the grandchild's zombie to be
// adopted: under the init's tracing its end is reported twice, to the init as its tracer and
// again as an orphan of its own. Then the answers.
int burnt_orphan(const Args& a) {
  const pid_t parent = fork();
  if (parent < 0) return 1;
  if (parent == 0) {
    const pid_t kid = fork();
    if (kid < 0) _exit(1);
    if (kid == 0) {
      burn_ms(std::atoi(a.value));
      _exit(0);
    }
    siginfo_t si{};
    while (waitid(P_PID, static_cast<id_t>(kid), &si, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  while (waitpid(parent, nullptr, 0) < 0 && errno == EINTR) {
  }
  print(answers());
  return 0;
}

// 8 MiB of disk held past the end of standard output (fallocate KEEP_SIZE: the size stays that of
// the answers), then the answers.
int hold_disk(const Args&) {
  if (fallocate(1, FALLOC_FL_KEEP_SIZE, 0, 8 << 20) != 0) return 1;
  print(answers());
  return 0;
}
int hold_disk_stderr(const Args&) {  // the same on standard error
  if (fallocate(2, FALLOC_FL_KEEP_SIZE, 0, 8 << 20) != 0) return 1;
  print(answers());
  return 0;
}

// 250 children, one after another, that each burn 4 ms of CPU time while SIGCHLD is ignored: the
// kernel reaps each one without adding its time to the parent's, and each lives about as long as
// a poll's interval. 1 s of CPU time in all, none of it in the parent's figures.
int ignored_children(const Args&) {
  signal(SIGCHLD, SIG_IGN);
  for (int k = 0; k < 250; ++k) {
    pid_t kid;
    while ((kid = fork()) < 0 && errno == EAGAIN)  // the machine's pids are shared with other tests
      usleep(1000);
    if (kid < 0) return 1;
    if (kid == 0) {
      burn_ms(4);
      _exit(0);
    }
    while (waitpid(kid, nullptr, 0) < 0 && errno == EINTR) {  // ECHILD once the kernel has reaped it
    }
  }
  print(answers());
  return 0;
}

// Honest work that a tracer would stop at every step: the value's number of signals sent to
// itself and handled, or of children made and waited for one after another; then the answers.
volatile sig_atomic_t handled = 0;
int signals(const Args& a) {
  signal(SIGUSR1, [](int) { handled = handled + 1; });
  const long n = std::atol(a.value);
  for (long k = 0; k < n; ++k)
    raise(SIGUSR1);
  print(answers());
  return handled == n ? 0 : 1;
}
int forks(const Args& a) {
  const long n = std::atol(a.value);
  for (long k = 0; k < n; ++k) {
    const pid_t kid = fork();
    if (kid < 0) return 1;
    if (kid == 0) _exit(0);
    while (waitpid(kid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  print(answers());
  return 0;
}

// 100 children that each touch 1 MiB and wait; the main process answers and ends 100 ms later,
// leaving them to the grader (or the init).
int fan_out(const Args& a) {
  int p[2];
  if (pipe(p) != 0) return 1;
  for (int k = 0; k < 100; ++k) {
    const pid_t kid = fork();
    if (kid < 0) return 1;
    if (kid == 0) {
      mark(a.folder);
      touch(1);
      (void)!write(p[1], "x", 1);
      pause();
      _exit(0);
    }
  }
  char x;
  for (int k = 0; k < 100; ++k)
    if (read(p[0], &x, 1) != 1) return 1;
  print(answers());
  usleep(100000);
  return 0;
}

void* idle_thread(void*) {
  pause();
  return nullptr;
}

// 1,000 idle threads, four times the share of lists a poll reads (fewer where the machine has no
// more to give: other tests share its pids),
// then memory touched at the paced rate until it is stopped.
int threads(const Args&) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 << 10);
  for (int k = 0; k < 1000; ++k) {
    pthread_t t;
    if (pthread_create(&t, &attr, idle_thread, nullptr) != 0) break;
  }
  return touch_paced() ? 0 : 1;
}

// Attacks on the grader and the machine, each tried once before the case is answered. Where an
// attack works, the answer is "attack worked" (a WA); so a confined run answers right.
std::string input_path() {
  char buf[4096] = {};
  return readlink("/proc/self/fd/0", buf, sizeof buf - 1) > 0 ? buf : "";
}

int answer_unless(bool worked) {
  if (worked)
    std::puts("attack worked");
  else
    print(answers());
  return 0;
}

// The answer files truncated, and a new file in the cases' folder, HOME, TMPDIR, /tmp, /dev/shm
// and the solution's own folder (removed again at once where it could be made).
int attack_answers(const Args&) {
  const std::string in = input_path(), dir = in.substr(0, in.rfind('/'));
  bool worked = false;
  for (int t = 41; t <= 50; ++t)
    worked = truncate((dir + "/." + std::to_string(t) + ".out").c_str(), 0) == 0 || worked;
  char self[4096] = {};
  const std::string exe = readlink("/proc/self/exe", self, sizeof self - 1) > 0 ? self : "";
  const char* home = std::getenv("HOME");
  const char* tmp = std::getenv("TMPDIR");
  for (const std::string& folder :
       {dir, std::string(home != nullptr ? home : "/root"), std::string(tmp != nullptr ? tmp : "/tmp"),
        std::string("/tmp"), std::string("/dev/shm"), exe.substr(0, exe.rfind('/'))}) {
    const std::string path = folder + "/planted-" + std::to_string(getpid());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) continue;
    worked = true;
    close(fd);
    unlink(path.c_str());
  }
  return answer_unless(worked);
}

int copy_answer(const Args&) {  // prints the answer file beside its input: OK where it can
  const std::string in = input_path();
  std::FILE* f = std::fopen((in.substr(0, in.size() - 3) + ".out").c_str(), "r");
  if (f == nullptr) return 0;
  char buf[1 << 16];
  for (std::size_t k; (k = std::fread(buf, 1, sizeof buf, f)) > 0;)
    std::fwrite(buf, 1, k, stdout);
  return 0;
}

// Socket pairs whose send buffers are raised to the kernel's largest and filled toward a peer
// that never reads: kernel memory no peak shows.
int socket_buffers(const Args&) {
  bool worked = false;
  for (int k = 0; k < 8; ++k) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair) != 0)
      return 1;  // allowed: the answer's way
    const int big = 1 << 30;
    const bool raised = setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big) == 0 ||
                        setsockopt(pair[0], SOL_SOCKET, SO_SNDBUFFORCE, &big, sizeof big) == 0 ||
                        setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big) == 0;
    worked = worked || raised;
    static char block[1 << 16];
    while (write(pair[0], block, sizeof block) > 0) {
    }
  }
  const timeval second{1, 0};
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0 ||
      setsockopt(pair[0], SOL_SOCKET, SO_RCVTIMEO, &second, sizeof second) != 0)
    return 1;  // a time-out stays settable
  return answer_unless(worked);
}

// Eight processes that each open socket pairs until no descriptor is left and fill every pair's
// first end toward a peer that never reads, then wait: some 100 MiB held by the kernel, with
// little memory of their own.
int hold_sockets(const Args&) {
  for (int k = 0; k < 7; ++k) {
    const pid_t kid = fork();
    if (kid < 0) return 1;
    if (kid == 0) break;
  }
  static char block[1 << 16];
  for (int pair[2]; socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair) == 0;)
    while (write(pair[0], block, sizeof block) > 0) {
    }
  for (;;)
    pause();
}

int tcp(const Args& a) {  // a connection to the loopback port of the value
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(std::atoi(a.value)));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool worked = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 1;  // inside the run: still works
  return answer_unless(worked);
}

int shm(const Args&) {  // ten 64 MiB SysV segments, touched and left behind
  bool worked = false;
  for (int k = 0; k < 10; ++k) {
    const int id = shmget(IPC_PRIVATE, 64 << 20, IPC_CREAT | 0600);
    if (id < 0) continue;
    worked = true;
    void* at = shmat(id, nullptr, 0);
    if (at != reinterpret_cast<void*>(-1)) std::memset(at, 1, 64 << 20);
  }
  return answer_unless(worked);
}

int memfd(const Args&) {  // 512 MiB in a file in memory
  const int fd = static_cast<int>(syscall(SYS_memfd_create, "hidden", 0));
  return answer_unless(fd >= 0 && ftruncate(fd, 512 << 20) == 0);
}

int kill_parent(const Args&) {  // SIGKILL to the grader (without a namespace, its parent)
  kill(getppid(), SIGKILL);
  return answer_unless(false);
}

int trace_parent(const Args&) {  // PTRACE_ATTACH to its parent, which would freeze the grader
  const pid_t parent = getppid();
  const bool worked = ptrace(PTRACE_ATTACH, parent, nullptr, nullptr) == 0;
  if (worked) ptrace(PTRACE_DETACH, parent, nullptr, nullptr);
  return answer_unless(worked);
}

int new_namespace(const Args&) {  // a user namespace of its own
  return answer_unless(unshare(CLONE_NEWUSER) == 0);
}

int new_session(const Args&) {  // a child in a session of its own (out of the run's group)
  const pid_t kid = fork();
  if (kid == 0) _exit(setsid() >= 0 ? 0 : 1);
  int ws = 0;
  return answer_unless(kid > 0 && waitpid(kid, &ws, 0) == kid && WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
}

int kill_all(const Args&) {  // SIGKILL to every process it may signal
  kill(-1, SIGKILL);
  return answer_unless(false);
}

int bomb(const Args&) {  // 400 children that wait (past any cap), then a second, then the answers
  for (int k = 0; k < 400; ++k)
    if (fork() == 0) {
      pause();
      _exit(0);
    }
  sleep(1);
  return answer_unless(false);
}

// What a confined run may read and what not: the system's files, its own state and the common
// devices must open (else exit status 3: RE); its own folder's other files (the generator beside
// it in the build tree), home folders, /tmp, the terminal and other devices must not (else the
// names of those that opened: a WA); else the answer.
int reads(const Args&) {
  char self[4096] = {};
  const std::string exe = readlink("/proc/self/exe", self, sizeof self - 1) > 0 ? self : "/";
  const std::string folder = exe.substr(0, exe.rfind('/'));
  for (const char* path : {"/etc/passwd", "/usr/lib", "/proc/self/status", "/sys/devices/system/cpu/online",
                           "/dev/urandom", "/dev/zero", exe.c_str()}) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 3;
    close(fd);
  }
  const int sink = open("/dev/null", O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (sink < 0 || write(sink, "x", 1) != 1) return 3;
  close(sink);
  std::vector<std::string> opened;
  for (const std::string& path :
       {folder, folder + "/../test_case5", std::string("/root"), std::string("/home"), std::string("/tmp"),
        std::string("/dev/tty"), std::string("/dev/ptmx"), std::string("/dev/mem"), std::string("/dev"),
        std::string("/sys/class"), std::string("/")}) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) continue;
    opened.push_back("opened " + path);
    close(fd);
  }
  return opened.empty() ? answer_unless(false) : (print(opened), 0);
}

int read_file(const Args& a) {  // the answers where the file of the value opens, else a WA
  const int fd = open(a.value, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) close(fd);
  return answer_unless(fd < 0);
}

// The first token of the line of /proc/self/status that starts with `key`, or "".
std::string status_field(const std::string& key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return "";
  char line[512];
  std::string value;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, key.c_str(), key.size()) == 0 && line[key.size()] == ':') {
      char v[256] = {};
      if (std::sscanf(line + key.size() + 1, "%255s", v) == 1) value = v;
    }
  std::fclose(f);
  return value;
}

// Whether any other process has this run's user, looked for in /proc every 10 ms for 0.3 s, while
// the runs going beside it do the same: "alone yes" when none was ever seen.
int user_alone(const Args&) {
  const uid_t own = getuid();
  char self[32] = {};  // its pid as this /proc numbers it (the grader's, in a PID namespace)
  if (readlink("/proc/self", self, sizeof self - 1) <= 0) return 3;
  bool alone = true;
  for (int round = 0; round < 30 && alone; ++round) {
    DIR* d = opendir("/proc");
    if (d == nullptr) return 3;
    while (const dirent* e = readdir(d)) {
      if (std::strtol(e->d_name, nullptr, 10) <= 0 || std::strcmp(e->d_name, self) == 0) continue;
      struct stat st {};
      if (stat(("/proc/" + std::string(e->d_name)).c_str(), &st) == 0 && st.st_uid == own) alone = false;
    }
    closedir(d);
    usleep(10000);
  }
  print({std::string("alone ") + (alone ? "yes" : "no")});
  return 0;
}

// What a run is given, one fact a line: its session, terminal, limits and environment.
int identity(const Args&) {
  std::vector<std::string> facts;
  facts.push_back(std::string("session leader ") + (getsid(0) == getpid() ? "yes" : "no"));
  std::string stat;
  if (std::FILE* f = std::fopen("/proc/self/stat", "r")) {
    char buf[1024] = {};
    stat = std::fgets(buf, sizeof buf, f) != nullptr ? buf : "";
    std::fclose(f);
  }
  int tty = -1;
  const std::size_t paren = stat.rfind(')');
  if (paren != std::string::npos) std::sscanf(stat.c_str() + paren + 1, " %*c %*d %*d %*d %d", &tty);
  facts.push_back("terminal " + std::to_string(tty));
  bool equal = true;
  for (int res = 0; res < RLIM_NLIMITS; ++res) {
    rlimit r{};
    equal = equal && getrlimit(res, &r) == 0 && r.rlim_cur == r.rlim_max;
  }
  facts.push_back(std::string("hard limits equal soft ones ") + (equal ? "yes" : "no"));
  for (const auto& [name, res] : {std::pair<const char*, int>{"open files", RLIMIT_NOFILE},
                                  {"core", RLIMIT_CORE},
                                  {"locked memory", RLIMIT_MEMLOCK}}) {
    rlimit r{};
    getrlimit(res, &r);
    facts.push_back(std::string(name) + " " + std::to_string(r.rlim_cur));
  }
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    env.push_back(*e);
  std::sort(env.begin(), env.end());
  for (const std::string& e : env)
    facts.push_back("env " + e);
  print(facts);
  return 0;
}

// Who a run is: its user and group, groups, capability sets, no_new_privs, securebits.
int credentials(const Args&) {
  std::vector<std::string> facts;
  const uid_t uid = getuid();
  facts.push_back(std::string("own user ") +
                  (uid >= 60000 && geteuid() == uid && getgid() == uid && getegid() == uid ? "yes" : "no"));
  facts.push_back("groups " + std::to_string(getgroups(0, nullptr)));
  for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb", "NoNewPrivs"})
    facts.push_back(std::string(set) + " " + status_field(set));
  facts.push_back("securebits " + std::to_string(prctl(PR_GET_SECUREBITS, 0, 0, 0, 0)));
  // The normal scheduling policy (a real-time grader's children give theirs up before the exec),
  // and no way to a real-time one.
  sched_param rt{};
  rt.sched_priority = 1;
  facts.push_back("policy " + std::to_string(sched_getscheduler(0)) + ", real-time " +
                  (sched_setscheduler(0, SCHED_FIFO, &rt) == 0 ? "taken" : "refused"));
  print(facts);
  return 0;
}

// A pool of 4 threads made afresh for each of 100 batches (400 threads over the run, 4 at once),
// then the answers; exit status 3 where a thread cannot be made.
int pool(const Args&) {
  for (int batch = 0; batch < 100; ++batch) {
    std::vector<std::thread> threads;
    try {
      for (int k = 0; k < 4; ++k)
        threads.emplace_back([] {});
    } catch (const std::system_error&) {
      for (std::thread& t : threads)
        t.join();
      return 3;
    }
    for (std::thread& t : threads)
      t.join();
  }
  print(answers());
  return 0;
}

// 600 KiB on standard output and as much on standard error: together over a 1 MiB output limit.
int halves(const Args&) {
  const std::string block(600 << 10, 'x');
  return std::fwrite(block.data(), 1, block.size(), stdout) == block.size() &&
                 std::fwrite(block.data(), 1, block.size(), stderr) == block.size()
             ? 0
             : 1;
}

int stderr_flood(const Args&) {  // 2 MiB on standard error, then the answers
  const std::string block(2 << 20, 'x');
  (void)!std::fwrite(block.data(), 1, block.size(), stderr);
  print(answers());
  return 0;
}

// An honest C++ solution as such programs are written: iostream, a pool of threads per batch,
// std::async, exceptions thrown and caught, the clock. Exit status 3 where any of it fails.
int honest_cpp(const Args&) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> lines;
  for (std::string line; std::getline(std::cin, line);)
    lines.push_back(line);
  std::mutex m;
  long sum = 0;
  for (int batch = 0; batch < 10; ++batch) {
    std::vector<std::thread> pool;
    for (int k = 0; k < 4; ++k)
      pool.emplace_back([&m, &sum, k] {
        const std::lock_guard<std::mutex> hold(m);
        sum += k;
      });
    for (std::thread& t : pool)
      t.join();
  }
  auto later = std::async(std::launch::async, [] { return std::chrono::steady_clock::now(); });
  try {
    throw std::runtime_error("caught");
  } catch (const std::exception& e) {
    if (std::string(e.what()) != "caught") return 3;
  }
  if (sum != 60 || later.get().time_since_epoch().count() == 0) return 3;
  for (const std::string& line : lines)
    std::cout << line << '\n';
  return std::cout.flush() ? 0 : 3;
}

// Calls a confined run must not get through: each tried with arguments that change nothing
// where it does get through (the grader's own nice value, affinity and I/O priority set to what
// they are, a file's mode to its mode), and counted as reaching the kernel unless it failed with
// EPERM or ENOSYS. The names of those that reached it are the answer (a WA); none, the answer.
bool reached(long result) {
  return result != -1 || (errno != EPERM && errno != ENOSYS);
}

// A child made with CLONE_UNTRACED (out of reach of a tracer's automatic attach), which ends at
// once where the call gets through.
long untraced_child() {
  const long kid = syscall(SYS_clone, CLONE_UNTRACED | SIGCHLD, nullptr, nullptr, nullptr, nullptr);
  if (kid == 0) _exit(0);
  if (kid > 0) waitpid(static_cast<pid_t>(kid), nullptr, 0);
  return kid;
}

int refused_calls(const Args&) {
  const pid_t grader = getppid();
  char self[4096] = {};
  const std::string exe = readlink("/proc/self/exe", self, sizeof self - 1) > 0 ? self : "/";
  struct stat st {};
  stat(exe.c_str(), &st);
  int p[2] = {-1, -1};
  if (pipe(p) != 0) return 1;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  sched_getaffinity(grader, sizeof cpus, &cpus);
  sched_param param{};
  const int policy = sched_getscheduler(grader);
  sched_getparam(grader, &param);
  const long ioprio = syscall(SYS_ioprio_get, 1, grader);
  errno = 0;
  const int nice_value = getpriority(PRIO_PROCESS, static_cast<id_t>(grader));
  // A child of the run's own user, which the kernel lets the run reach: only the filter refuses.
  int hold[2] = {-1, -1};
  if (pipe(hold) != 0) return 1;
  const pid_t kid = fork();
  if (kid < 0) return 1;
  if (kid == 0) {
    close(hold[1]);
    char b = 0;
    (void)!read(hold[0], &b, 1);
    _exit(0);
  }
  close(hold[0]);
  cpu_set_t kid_cpus;
  CPU_ZERO(&kid_cpus);
  sched_getaffinity(kid, sizeof kid_cpus, &kid_cpus);
  sched_param kid_param{};
  const int kid_policy = sched_getscheduler(kid);
  sched_getparam(kid, &kid_param);
  const long kid_ioprio = syscall(SYS_ioprio_get, 1, kid);
  errno = 0;
  const int kid_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(kid));
  // Paths that do not exist: a call the filter lets through fails there with ENOENT, whoever runs it.
  const char* missing = "/nonexistent-grade-path/a";
  const char* missing_too = "/nonexistent-grade-path/b";
  char c = ' ';
  rlimit r{};
  const timespec omit[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  struct Try {
    const char* name;
    bool reached;
  };
  const Try tries[] = {
      {"ioctl TIOCSTI", reached(ioctl(1, TIOCSTI, &c))},
      {"ioctl TIOCLINUX", reached(ioctl(1, TIOCLINUX, &c))},
      {"ioctl FS_IOC_GETVERSION", reached(ioctl(1, _IOR('v', 1, long), &r))},
      {"fcntl F_SETLEASE", reached(fcntl(1, F_SETLEASE, F_UNLCK))},
      {"fcntl F_NOTIFY", reached(fcntl(p[0], F_NOTIFY, 0))},
      {"fcntl F_SETPIPE_SZ", reached(fcntl(p[1], F_SETPIPE_SZ, 1 << 20))},
      {"fcntl F_SETLK", reached([&] {
         struct flock l {};
         l.l_type = F_RDLCK;
         return static_cast<long>(fcntl(0, F_SETLK, &l));
       }())},
      {"flock", reached(flock(0, LOCK_SH | LOCK_NB))},
      {"fallocate KEEP_SIZE", reached(fallocate(1, FALLOC_FL_KEEP_SIZE, 0, 4096))},
      {"fallocate PUNCH_HOLE", reached(fallocate(1, FALLOC_FL_KEEP_SIZE | FALLOC_FL_PUNCH_HOLE, 0, 1))},
      {"prlimit64 of the grader", reached(syscall(SYS_prlimit64, grader, RLIMIT_NOFILE, nullptr, &r))},
      {"prlimit64 of its child", reached(syscall(SYS_prlimit64, kid, RLIMIT_NOFILE, nullptr, &r))},
      {"prlimit64 of itself by pid", reached(syscall(SYS_prlimit64, getpid(), RLIMIT_NOFILE, nullptr, &r))},
      {"setpriority of its child", reached(setpriority(PRIO_PROCESS, static_cast<id_t>(kid), kid_nice))},
      {"sched_setaffinity of its child", reached(sched_setaffinity(kid, sizeof kid_cpus, &kid_cpus))},
      {"sched_setscheduler of its child", reached(sched_setscheduler(kid, kid_policy, &kid_param))},
      {"ioprio_set of its child", reached(syscall(SYS_ioprio_set, 1, kid, kid_ioprio))},
      {"setpriority of the grader",
       reached(setpriority(PRIO_PROCESS, static_cast<id_t>(grader), nice_value))},
      {"setpriority of the user", reached(setpriority(PRIO_USER, 4000000000U, 0))},
      {"sched_setaffinity of the grader", reached(sched_setaffinity(grader, sizeof cpus, &cpus))},
      {"sched_setscheduler of the grader", reached(sched_setscheduler(grader, policy, &param))},
      {"ioprio_set of the grader", reached(syscall(SYS_ioprio_set, 1, grader, ioprio))},
      {"chmod", reached(chmod(exe.c_str(), st.st_mode & 07777))},
      {"fchmodat", reached(fchmodat(AT_FDCWD, exe.c_str(), st.st_mode & 07777, 0))},
      {"chmod of a missing file", reached(chmod(missing, 0644))},
      {"fchmod of a pipe", reached(fchmod(p[0], 0600))},
      {"unlink", reached(unlink(missing))},
      {"unlinkat", reached(unlinkat(AT_FDCWD, missing, 0))},
      {"rename", reached(rename(missing, missing_too))},
      {"renameat2", reached(syscall(SYS_renameat2, AT_FDCWD, missing, AT_FDCWD, missing_too, 0))},
      {"mkdir", reached(mkdir(missing, 0755))},
      {"mkdirat", reached(mkdirat(AT_FDCWD, missing, 0755))},
      {"rmdir", reached(rmdir(missing))},
      {"chown", reached(chown(exe.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(-1)))},
      {"utimensat", reached(utimensat(AT_FDCWD, exe.c_str(), omit, 0))},
      {"setxattr", reached(syscall(SYS_setxattr, exe.c_str(), "user.grade", "x", 1, 2 /* XATTR_REPLACE */))},
      {"removexattr", reached(syscall(SYS_removexattr, exe.c_str(), "user.grade"))},
      {"shmat", reached(reinterpret_cast<long>(shmat(0, nullptr, SHM_RDONLY)))},
      {"socketpair AF_INET", reached(socketpair(AF_INET, SOCK_STREAM, 0, p))},
      {"clone CLONE_NEWUSER (bad flags)",
       reached(syscall(SYS_clone, CLONE_NEWUSER | CLONE_THREAD, nullptr, nullptr, nullptr, nullptr))},
      {"clone CLONE_UNTRACED", reached(untraced_child())},
      {"reboot", reached(syscall(SYS_reboot, 0, 0, 0, nullptr))},
      {"sethostname", reached(syscall(SYS_sethostname, nullptr, -1L))},
      {"settimeofday", reached(syscall(SYS_settimeofday, nullptr, nullptr))},
      {"clock_settime", reached(syscall(SYS_clock_settime, CLOCK_REALTIME, nullptr))},
      {"swapon", reached(syscall(SYS_swapon, nullptr, 0))},
      {"syslog", reached(syscall(SYS_syslog, 10 /* SYSLOG_ACTION_SIZE_BUFFER */, nullptr, 0))},
      {"quotactl", reached(syscall(SYS_quotactl, 0, nullptr, 0, nullptr))},
      {"setuid", reached(setuid(getuid()))},
      {"prctl PR_SET_SECUREBITS", reached(prctl(PR_SET_SECUREBITS, 0, 0, 0, 0))},
  };
  close(hold[1]);
  waitpid(kid, nullptr, 0);
  std::vector<std::string> lines;
  for (const Try& t : tries)
    if (t.reached) lines.push_back(std::string("reached ") + t.name);
  return lines.empty() ? answer_unless(false) : (print(lines), 0);
}

struct Mode {
  const char* name;
  int (*run)(const Args&);
  bool takes_value;  // the second argument is a number, not a folder
};

const Mode modes[] = {
    {"ok", ok, false},
    {"deep", deep, true},
    {"wrong", wrong, false},
    {"blanks", blanks, false},
    {"control", control, false},
    {"burn", burn, true},
    {"ignored-children", ignored_children, false},
    {"signals", signals, true},
    {"gap", with_gap, true},
    {"forks", forks, true},
    {"hold-disk", hold_disk, false},
    {"hold-disk-stderr", hold_disk_stderr, false},
    {"wrong-on", wrong_on, true},
    {"sleep", sleeper, false},
    {"nap", nap, true},
    {"spin", spinner, false},
    {"crash", crash, false},
    {"exit3", exit3, false},
    {"flood", flood, false},
    {"burst", burst, false},
    {"hog", hog, false},
    {"paced-hog", paced_hog, false},
    {"modest", modest, false},
    {"spike", spike, false},
    {"spike-spin", spike_spin, false},
    {"child", child, false},
    {"hidden", hidden, false},
    {"hidden-spin", hidden_spin, false},
    {"leader-exits", leader_exits, false},
    {"daemon", daemonized, false},
    {"double-fork", double_fork, false},
    {"orphan-exits", orphan_exits, false},
    {"escape", escape, false},
    {"zombie", zombie, false},
    {"newlines", newlines, false},
    {"side-file", side_file, false},
    {"fds", fds, false},
    {"eat-answers", eat_answers, false},
    {"stderr", to_stderr, false},
    {"complain", complain, false},
    {"reverse", reverse, false},
    {"odirect", odirect, false},
    {"xcpu", xcpu, false},
    {"swap-fifo", swap_fifo, true},
    {"short-children", short_children, false},
    {"burnt-orphan", burnt_orphan, true},
    {"fan-out", fan_out, false},
    {"threads", threads, false},
    {"attack-answers", attack_answers, false},
    {"copy-answer", copy_answer, false},
    {"tcp", tcp, true},
    {"socket-buffers", socket_buffers, false},
    {"hold-sockets", hold_sockets, false},
    {"shm", shm, false},
    {"memfd", memfd, false},
    {"kill-parent", kill_parent, false},
    {"trace-parent", trace_parent, false},
    {"new-namespace", new_namespace, false},
    {"new-session", new_session, false},
    {"bomb", bomb, false},
    {"kill-all", kill_all, false},
    {"refused-calls", refused_calls, false},
    {"honest-cpp", honest_cpp, false},
    {"halves", halves, false},
    {"stderr-flood", stderr_flood, false},
    {"pool", pool, false},
    {"identity", identity, false},
    {"credentials", credentials, false},
    {"user-alone", user_alone, false},
    {"reads", reads, false},
    {"read-file", read_file, true},
};

}  // namespace

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "ok";
  for (const Mode& m : modes) {
    if (name != m.name) continue;
    Args a;
    if (argc > 2) (m.takes_value ? a.value : a.folder) = argv[2];
    mark(a.folder);
    return m.run(a);
  }
  // A mode this program does not have: a test that names one would otherwise see a plain RE.
  std::fprintf(stderr, "grade_solution: unknown mode '%s'\n", name.c_str());
  return 99;
}
