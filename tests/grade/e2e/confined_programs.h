// Programs for the confinement's tests: a loopback listener that counts what reaches it, and honest
// programs of every kind a judge runs.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support.h"

namespace e2e {

// A loopback TCP listener that counts what reaches it; its port is given to the `tcp` attack.
struct Listener {
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(fd, 16) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len) == 0;
    EXPECT_TRUE(ok) << std::strerror(errno);
    port = std::to_string(ntohs(at.sin_port));
  }
  ~Listener() { close(fd); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  bool reached() const { return accept(fd, nullptr, nullptr) >= 0; }
  int fd = -1;
  std::string port;
};

// An honest program of a kind a judge runs: the file to run, its arguments, and a script's text
// (written into a folder of its own and run) or nullptr for a built program.
struct Honest {
  const char* name;
  std::string exe;
  std::vector<std::string> args;
  const char* script;
};

inline const char python_script[] = R"(#!/usr/bin/python3
import collections, concurrent.futures, decimal, fractions, functools, heapq, itertools, json, math
import os, random, re, subprocess, sys, threading
lines = sys.stdin.read().splitlines()
with concurrent.futures.ThreadPoolExecutor(4) as pool:
    assert sum(pool.map(lambda k: k * k, range(100))) == 328350
threads = [threading.Thread(target=math.factorial, args=(500,)) for _ in range(4)]
for t in threads: t.start()
for t in threads: t.join()
assert subprocess.run(["echo", "x"], capture_output=True, text=True).stdout == "x\n"
assert subprocess.run("echo x | tr x y", shell=True, capture_output=True, text=True).stdout == "y\n"
assert json.loads(json.dumps({"a": [1, 2]})) == {"a": [1, 2]} and re.match(r"\d+", "41")
assert heapq.nsmallest(1, [3, 1, 2]) == [1] and collections.Counter("aab")["a"] == 2
assert decimal.Decimal("0.1") * 3 == decimal.Decimal("0.3") and fractions.Fraction(1, 3) * 3 == 1
random.seed(1); os.getpid(); functools.reduce(lambda a, b: a + b, itertools.repeat(1, 5))
print("\n".join(lines))
)";

inline const char sh_script[] = R"(#!/bin/sh
set -e
tag=$(echo abc | tr a-c x-z | cut -c1-3)
[ "$tag" = xyz ]
while read -r line; do echo "$line"; done | cat | sort | uniq | head -n 1000
)";

// A script that finds its own folder by $0, as wrappers do.
inline const char self_script[] = R"sh(#!/bin/sh
here=$(dirname "$0")
[ "$(basename "$0")" = solution ] && [ -f "$here/solution" ] || exit 3
while read -r line; do echo "$line"; done
)sh";

inline const Honest honest[] = {
    {"C", HONEST_C_EXE, {}, nullptr},
    {"C++ threads iostream exceptions", SOLUTION_EXE, {"honest-cpp"}, nullptr},
    {"Python 3", "", {}, python_script},
    {"sh pipelines", "", {}, sh_script},
    {"a script that finds itself by its $0", "", {}, self_script},
    {"a pool of 4 threads made 100 times", SOLUTION_EXE, {"pool"}, nullptr},
};
inline void PrintTo(const Honest& h, std::ostream* os) {
  *os << h.name;
}

// The file that runs h: its built program, or its script written into folder (open to the runs'
// own users). "" when its interpreter is not on this machine.
inline std::string honest_program(const Honest& h, const std::string& folder) {
  if (h.script == nullptr) return h.exe;
  if (access("/usr/bin/python3", X_OK) != 0 && std::string(h.name) == "Python 3") return "";
  const std::string exe = folder + "/solution";
  write_file(exe, h.script);
  chmod(folder.c_str(), 0755);
  chmod(exe.c_str(), 0755);
  return exe;
}

}  // namespace e2e
