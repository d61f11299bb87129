// Helpers shared by the tests: temporary folders, whole-file reads, SHA-256 sums, and running
// the real executable in a folder of its own with its standard streams captured.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

// A new empty folder under the system's temporary folder, removed with all it holds on scope exit.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

// Names in a folder, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string& path);

// Lower-case hex SHA-256 of data.
std::string sha256_hex(const std::string& data);

// File name to sum, from lines "<hex>  <name>".
std::map<std::string, std::string> load_sums(const std::string& path);

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  int signal = 0;   // the signal that ended it, or 0 when it exited (with whatever status)
  std::string out;
  std::string err;
  long peak_kib = 0;  // largest resident set of the program and of the children it waited for
};

// Runs exe with args in folder dir; `in_child` runs in the child just before exec (to set limits
// or redirect a stream), `while_running` in the parent once the child is started (to signal it).
RunResult run_program(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                      const std::function<void()>& in_child = {},
                      const std::function<void(int pid)>& while_running = {});

// True while a process of that pid runs: it exists and is not a zombie (which has ended).
bool process_running(int pid);

// Splits text at '\n'; a final '\n' ends the last line rather than starting an empty one.
std::vector<std::string> split_lines(const std::string& text);
