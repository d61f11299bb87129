// The report is read line by line, as ASan and UBSan print it (gcc 12's libsanitizer):
//   ==PID==ERROR: AddressSanitizer: KIND on address ADDR ...
//   READ|WRITE of size N at ADDR thread T0
//       #k ADDR in FUNCTION FILE:LINE
//   ADDR is located D bytes to the right of|to the left of|inside of S-byte region [...)
//   Address ADDR is located in stack of thread T0 at offset O in frame ... [A, B) 'VAR' (line L) <== ...
//   FILE:LINE:COL: runtime error: MESSAGE
#include "sanitizer_report.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace {

bool has(const std::string& s, const char* part) {
  return s.find(part) != std::string::npos;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

// The word that follows `after` in s, up to a space or the end; "" when after is not in s.
std::string word_after(const std::string& s, const std::string& after) {
  const std::size_t at = s.find(after);
  if (at == std::string::npos) return "";
  const std::size_t from = at + after.size();
  return s.substr(from, s.find(' ', from) - from);
}

// A stack frame's function and place: "#3 0x55 in main /tmp/s.cpp:2" (ASan's default form) or
// "#3 0x55 /tmp/s.cpp:2" (the grader's sanitizer builds' shorter one, without the function: "").
// False for a line that is no frame.
bool frame(const std::string& line, std::string& function, std::string& place) {
  const std::size_t hash = line.find_first_not_of(' ');
  if (hash == std::string::npos || line[hash] != '#') return false;
  const std::size_t address = line.find(' ', hash);
  if (address == std::string::npos) return false;
  const std::size_t rest = line.find(' ', address + 1);
  if (rest == std::string::npos) return false;
  const std::size_t last = line.rfind(' ');
  place = line.substr(last + 1);
  function =
      line.compare(rest, 4, " in ") == 0 && last > rest + 4 ? line.substr(rest + 4, last - rest - 4) : "";
  return true;
}

// The sanitizer's own frames: its interceptors of library calls and its runtime.
bool runtime_frame(const std::string& function, const std::string& place) {
  return has(place, "libsanitizer") || has(place, "sanitizer_common") ||
         function.rfind("__interceptor_", 0) == 0 || function.rfind("___interceptor_", 0) == 0;
}

// A frame of the program's own source: not the sanitizer's, the system's headers and libraries
// (/usr/..., ../sysdeps/...), or a module without lines ("(/b/mo+0x4a10)").
bool own_frame(const std::string& function, const std::string& place) {
  return !runtime_frame(function, place) && place.rfind("/usr/", 0) != 0 && place.rfind("../", 0) != 0 &&
         place.rfind("(", 0) != 0;
}

// The library call an interceptor stands for: "__interceptor___isoc99_scanf" is scanf; without
// the function, a check of a format's arguments is scanf's when it writes, printf's when it reads.
std::string call_of(std::string function, const std::string& place, bool writes) {
  if (function.empty())
    return has(place, "interceptors_format") ? (writes ? "scanf" : "printf") : "a library function";
  for (const char* prefix : {"___interceptor_", "__interceptor_", "__isoc99_", "__isoc23_"})
    if (function.rfind(prefix, 0) == 0) function = function.substr(std::string(prefix).size());
  return function;
}

std::string base_name(const std::string& place) {
  const std::size_t slash = place.rfind('/');
  return slash == std::string::npos ? place : place.substr(slash + 1);
}

// The quoted name that follows `after` in l ("'buf'"), or "".
std::string quoted_after(const std::string& l, const std::string& after) {
  const std::size_t at = l.find(after);
  if (at == std::string::npos) return "";
  const std::size_t open = at + after.size() - 1, close = l.find('\'', open + 1);
  return close == std::string::npos ? "" : l.substr(open, close - open + 1);
}

// "D bytes past the end of", "D bytes before" or "D bytes into", as a location line puts it.
std::string against(const std::string& l) {
  const std::string bytes = word_after(l, " is located ") + " bytes ";
  return bytes + (has(l, "to the right of")  ? "past the end of"
                  : has(l, "to the left of") ? "before"
                                             : "into");
}

// Where the access falls, as the report's location line says it; "" when it says nothing known.
std::string where(const std::vector<std::string>& ls, const std::string& kind) {
  for (const std::string& l : ls) {
    if (has(l, "-byte region [")) {  // "ADDR is located 8 bytes to the right of 40-byte region [...)"
      const std::size_t end = l.find("-byte region [");
      const std::string size = l.substr(l.rfind(' ', end) + 1, end - l.rfind(' ', end) - 1);
      return ", " + against(l) + (has(kind, "use-after-free") ? " a freed " : " a ") + size +
             "-byte heap block";
    }
    if (has(l, " global variable '") && has(l, " of size "))
      return ", " + against(l) + " the " + l.substr(l.rfind(" of size ") + 9) + "-byte global " +
             quoted_after(l, " global variable '");
    if (has(l, "<== Memory access at offset")) {  // "    [64, 95) 'buf' (line 2) <== ... overflows this
                                                  // variable"
      long a = 0, b = 0;
      const std::size_t open = l.find('[');
      if (open == std::string::npos || std::sscanf(l.c_str() + open, "[%ld, %ld)", &a, &b) != 2) return "";
      return std::string(has(l, "underflows") ? ", reaching before the "
                                              : ", reaching past the end of the ") +
             std::to_string(b - a) + "-byte stack variable " + quoted_after(l, ") '");
    }
  }
  return "";
}

std::string asan(const std::vector<std::string>& ls, std::size_t at) {
  const std::string& head = ls[at];
  std::string kind = head.substr(head.find("AddressSanitizer: ") + 18);
  kind = kind.substr(0, kind.find(" on "));
  std::string out = "ASan: " + kind;
  std::string access, call, place, first;
  for (std::size_t k = at + 1; k < ls.size(); ++k) {
    const std::string& l = ls[k];
    if ((l.rfind("READ of size ", 0) == 0 || l.rfind("WRITE of size ", 0) == 0) && access.empty())
      access = std::string(l[0] == 'R' ? "a read of " : "a write of ") + word_after(l, "of size ") + " bytes";
    if (has(l, "The signal is caused by a READ")) access = "a read";
    if (has(l, "The signal is caused by a WRITE")) access = "a write";
    std::string function, file;
    if (place.empty() && frame(l, function, file)) {
      if (runtime_frame(function, file) && (call.empty() || !function.empty()))  // the outermost named
        call = call_of(function, file, access.rfind("a write", 0) == 0);
      else if (first.empty())
        first = base_name(file) + (function.empty() ? "" : " in " + function);
      if (own_frame(function, file)) place = base_name(file) + (function.empty() ? "" : " in " + function);
    }
    if (!place.empty() && !access.empty()) break;
  }
  if (place.empty()) place = first;  // no frame of the program's own source: the first of the rest
  if (!access.empty()) out = "ASan: " + access + where(ls, kind) + " (" + kind + ")";
  if (!call.empty() && !place.empty()) {
    out += ", in ASan's check of a call of " + call;
    if (has(call, "scanf")) out += " (the bytes a conversion may write, its width + 1, not those it wrote)";
  }
  if (!place.empty()) out += ", at " + place;
  return out;
}

std::string ubsan(const std::string& line) {
  const std::size_t at = line.find(": runtime error: ");
  return "UBSan: " + line.substr(at + 17) + ", at " + base_name(line.substr(0, at));
}

}  // namespace

std::string sanitizer_report(const std::string& err) {
  const std::vector<std::string> ls = lines_of(err);
  for (std::size_t k = 0; k < ls.size(); ++k) {
    if (has(ls[k], "ERROR: AddressSanitizer: ")) return asan(ls, k);
    if (has(ls[k], ": runtime error: ")) return ubsan(ls[k]);
    if (has(ls[k], "ERROR: UndefinedBehaviorSanitizer: "))
      return "UBSan: " + ls[k].substr(ls[k].find("UndefinedBehaviorSanitizer: ") + 28);
  }
  return "";
}

std::string sanitizer_kind(const std::string& err) {
  for (const std::string& l : lines_of(err)) {
    if (has(l, "ERROR: AddressSanitizer: ")) return "ASan " + word_after(l, "AddressSanitizer: ");
    if (has(l, ": runtime error: ")) {
      const std::string message = l.substr(l.find(": runtime error: ") + 17);
      return "UBSan " + message.substr(0, message.find(':'));
    }
    if (has(l, "ERROR: UndefinedBehaviorSanitizer: "))
      return "UBSan " + word_after(l, "UndefinedBehaviorSanitizer: ");
  }
  for (const std::string& l : lines_of(err))  // the report's head is past the tail kept: its summary
    if (l.rfind("SUMMARY: AddressSanitizer: ", 0) == 0) return "ASan " + word_after(l, "AddressSanitizer: ");
  return "";
}
