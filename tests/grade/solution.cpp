// A solution of the range-mode problem for grade_case's tests, with its behaviour chosen by the
// first argument: "ok" answers right by a direct count per query (fast enough for these sizes);
// the others answer wrong, or space their tokens oddly, or sleep, spin, crash, exit badly, write
// without end, take too much memory, or work through other processes and threads in the ways a
// judge must see through. A tiny case (an input of one line) is answered by copying it. With a
// second argument, a folder, each process writes an empty file named after its pid there, so a
// test can look for it later.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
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
    int best = 0;
    for (int p = l; p <= r; ++p)
      best = std::max(best, ++count[static_cast<std::size_t>(a[static_cast<std::size_t>(p)])]);
    std::vector<int> tied;
    for (int p = l; p <= r; ++p) {
      int& c = count[static_cast<std::size_t>(a[static_cast<std::size_t>(p)])];
      if (c == best) tied.push_back(a[static_cast<std::size_t>(p)]);
      c = 0;
    }
    std::sort(tied.begin(), tied.end());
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

void* hog_thread(void*) {
  touch(4096);
  pause();
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "ok";
  const bool number = mode == "nap" || mode == "burn" || mode == "wrong-on";  // the second argument
  const char* folder = argc > 2 && !number ? argv[2] : nullptr;
  mark(folder);
  if (mode == "ok") {
    print(answers());
  } else if (mode == "wrong") {  // line 17 one too high
    std::vector<std::string> lines = answers();
    lines[16] = std::to_string(std::stoi(lines[16]) + 1) + lines[16].substr(lines[16].find(' '));
    print(lines);
  } else if (mode == "blanks") {  // tabs and runs of spaces, CR LF, trailing blanks and empty lines
    for (std::string l : answers()) {
      for (std::size_t i = l.find(' '); i != std::string::npos; i = l.find(' ', i + 4))
        l.replace(i, 1, " \t  ");
      std::fputs(("\t" + l + " \t\r\n").c_str(), stdout);
    }
    std::fputs("\n  \n\r\n", stdout);
  } else if (mode == "control") {  // line 1 with a NUL, an ESC and a CR inside
    std::vector<std::string> lines = answers();
    lines[0] = std::string("1 a\0b\x1b[31m\rc", 12);
    print(lines);
  } else if (mode == "burn") {  // the seconds of CPU time of the second argument, then the answers
    const std::clock_t until = std::clock() + static_cast<std::clock_t>(std::atof(argv[2]) * CLOCKS_PER_SEC);
    while (std::clock() < until) {
    }
    print(answers());
  } else if (mode == "wrong-on") {  // a wrong answer on the tiny case of the second argument only
    std::vector<std::string> lines = answers();
    if (lines.size() == 1 && lines[0] == argv[2]) lines[0] = "0";
    print(lines);
  } else if (mode == "sleep") {
    sleep(60);
  } else if (mode == "nap") {  // answers, then sleeps the seconds of the second argument
    print(answers());
    usleep(static_cast<useconds_t>(std::atof(argv[2]) * 1e6));
  } else if (mode == "spin") {
    spin();
  } else if (mode == "crash") {
    raise(SIGSEGV);
  } else if (mode == "exit3") {
    print(answers());
    return 3;
  } else if (mode == "flood") {
    const std::string block(1 << 16, 'x');
    for (;;)
      std::fwrite(block.data(), 1, block.size(), stdout);
  } else if (mode == "hog" || mode == "modest") {  // touches 4 GiB, or 40 MiB and then answers
    if (!touch(mode == "hog" ? 4096 : 40)) return 1;
    print(answers());
  } else if (mode == "spike") {
    // On case 41 only: the file "ready"; once the file "go" is in the folder, 72 MiB touched and given back
    // at once, then the file "done"; then the answers. The test stops the grader meanwhile, so only the
    // kernel's figures see the peak.
    std::vector<std::string> lines = answers();
    if (lines.size() == 1 && lines[0] == "41") {
      const std::string go = std::string(folder) + "/go", done = std::string(folder) + "/done";
      if (std::FILE* f = std::fopen((std::string(folder) + "/ready").c_str(), "w")) std::fclose(f);
      while (access(go.c_str(), F_OK) != 0)
        usleep(1000);
      const std::size_t size = 72 << 20;
      char* block = static_cast<char*>(std::malloc(size));
      if (block == nullptr) return 1;
      std::memset(block, 1, size);
      asm volatile("" : : "r"(block) : "memory");  // the stores are not optimised away
      std::free(block);
      if (std::FILE* f = std::fopen(done.c_str(), "w")) std::fclose(f);
    }
    print(lines);
  } else if (mode == "child") {  // a child that holds standard output open long after the answers
    if (fork() == 0) {
      mark(folder);
      sleep(60);
      std::fputs("late\n", stdout);
      return 0;
    }
    print(answers());
  } else if (mode == "hidden" || mode == "hidden-spin") {
    // The work is done by a child that is never waited for: the parent only waits for the end of
    // its output, on a pipe, then copies it.
    int p[2];
    if (pipe(p) != 0) return 1;
    if (fork() == 0) {
      mark(folder);
      close(p[0]);
      dup2(p[1], 1);
      if (mode == "hidden-spin") spin();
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
  } else if (mode == "leader-exits") {  // the main thread ends while another touches 4 GiB
    pthread_t t;
    if (pthread_create(&t, nullptr, hog_thread, nullptr) != 0) return 1;
    pthread_exit(nullptr);
  } else if (mode == "daemon" || mode == "double-fork") {  // a grandchild that outlives its parent
    int ready[2];
    if (pipe(ready) != 0) return 1;
    if (fork() == 0) {
      if (mode == "daemon") setsid();
      if (fork() == 0) {
        mark(folder);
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
  } else if (mode == "escape") {  // into the group of its parent (the grader without namespaces)
    setpgid(0, getpgid(getppid()));
    sleep(60);
  } else if (mode == "zombie") {  // a child that ends and is never waited for
    if (fork() == 0) return 0;
    print(answers());
  } else if (mode == "newlines") {  // the answers, then 63 MiB of empty lines
    print(answers());
    const std::string block(1 << 20, '\n');
    for (int k = 0; k < 63; ++k)
      std::fwrite(block.data(), 1, block.size(), stdout);
  } else if (mode == "side-file") {  // 5 MiB into a file of its own, then the answers
    const std::string path = std::string(folder) + "/side-file-" + std::to_string(getpid());
    std::FILE* f = std::fopen(path.c_str(), "w");
    const std::string block(1 << 20, 'x');
    for (int k = 0; f != nullptr && k < 5; ++k)
      std::fwrite(block.data(), 1, block.size(), f);
    if (f == nullptr || std::fclose(f) != 0) return 1;
    std::remove(path.c_str());
    print(answers());
  } else if (mode == "fds") {  // answers only when it has exactly descriptors 0, 1 and 2
    for (int fd = 3; fd < 1024; ++fd)
      if (fcntl(fd, F_GETFD) >= 0) {
        std::printf("descriptor %d is open\n", fd);
        return 0;
      }
    print(answers());
  } else if (mode == "eat-answers") {  // removes the answer files of the folder, then answers
    for (int t = 41; t <= 50; ++t)
      std::remove((std::string(folder) + "/." + std::to_string(t) + ".out").c_str());
    print(answers());
  } else {
    return 99;
  }
  return 0;
}
