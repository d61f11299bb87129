// A solution of the range-mode problem for grade_case's tests, with its behaviour chosen by the
// first argument: "ok" answers right by a direct count per query (fast enough for these sizes);
// the others answer wrong, or space their tokens oddly, or sleep, spin, crash, exit badly, write
// without end, take too much memory, or leave a child behind. With a second argument, a folder,
// each process writes an empty file named after its pid there, so a test can look for it later.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  int n = 0, m = 0, q = 0;
  std::cin >> n >> m >> q;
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
  for (const auto& l : lines)
    std::fputs((l + "\n").c_str(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "ok";
  const char* folder = argc > 2 ? argv[2] : nullptr;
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
  } else if (mode == "sleep") {
    sleep(60);
  } else if (mode == "spin") {
    for (volatile unsigned long k = 0;; k = k + 1) {
    }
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
    const std::size_t mib = mode == "hog" ? 4096 : 40;
    std::vector<char*> held;
    for (std::size_t k = 0; k < mib; ++k) {
      char* block = static_cast<char*>(std::malloc(1 << 20));
      if (block == nullptr) return 1;
      std::memset(block, 1, 1 << 20);
      held.push_back(block);
    }
    print(answers());
    for (char* block : held)
      std::free(block);
  } else if (mode == "child") {  // a child that holds standard output open long after the answers
    if (fork() == 0) {
      mark(folder);
      sleep(60);
      std::fputs("late\n", stdout);
      return 0;
    }
    print(answers());
  } else {
    return 99;
  }
  return 0;
}
