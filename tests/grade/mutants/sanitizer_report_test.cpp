// What a sanitizer build's report is said to be: the access, its size and where it falls as the
// report states them, the library call whose check raised it, the program's line, and nothing
// more; a scanf's check of its buffer is said to be that (a "%31s" into buf[31] has ASan check 32
// bytes whatever word was read). The texts are gcc 12's reports, addresses as they were, in ASan's
// default form and in the shorter one of the grader's sanitizer builds.
#include "sanitizer_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char scanf_check[] =
    "=================================================================\n"
    "==5238==ERROR: AddressSanitizer: stack-buffer-overflow on address 0x7ffebacffd0f at pc 0x7fc448c716c5 "
    "bp "
    "0x7ffebacffb60 sp 0x7ffebacff310\n"
    "WRITE of size 32 at 0x7ffebacffd0f thread T0\n"
    "    #0 0x7fc448c716c4 in scanf_common "
    "../../../../src/libsanitizer/sanitizer_common/sanitizer_common_interceptors_format.inc:342\n"
    "    #1 0x7fc448c7215f in __interceptor___isoc99_vscanf "
    "../../../../src/libsanitizer/sanitizer_common/sanitizer_common_interceptors.inc:1527\n"
    "    #2 0x7fc448c72256 in __interceptor___isoc99_scanf "
    "../../../../src/libsanitizer/sanitizer_common/sanitizer_common_interceptors.inc:1548\n"
    "    #3 0x55ad0ec7c27c in main /tmp/h/s.cpp:2\n"
    "    #4 0x7fc447e45249 in __libc_start_call_main ../sysdeps/nptl/libc_start_call_main.h:58\n"
    "\n"
    "Address 0x7ffebacffd0f is located in stack of thread T0 at offset 95 in frame\n"
    "    #0 0x55ad0ec7c1a8 in main /tmp/h/s.cpp:2\n"
    "\n"
    "  This frame has 2 object(s):\n"
    "    [48, 52) 'n' (line 2)\n"
    "    [64, 95) 'buf' (line 2) <== Memory access at offset 95 overflows this variable\n"
    "SUMMARY: AddressSanitizer: stack-buffer-overflow "
    "../../../../src/libsanitizer/sanitizer_common/sanitizer_common_interceptors_format.inc:342 in "
    "scanf_common\n";

// The same two in the grader's sanitizer builds' shorter frames (their place alone).
const char scanf_check_short[] =
    "==30367==ERROR: AddressSanitizer: stack-buffer-overflow on address 0x7fff292e0b0f at pc 0x7f52984716c5\n"
    "WRITE of size 32 at 0x7fff292e0b0f thread T0\n"
    "    #0 0x7f52984716c4 "
    "../../../../src/libsanitizer/sanitizer_common/sanitizer_common_interceptors_format.inc:342\n"
    "    #1 0x7f529847215f "
    "../../../../src/libsanitizer/sanitizer_common/sanitizer_common_interceptors.inc:1527\n"
    "    #3 0x564531bf327c /tmp/h/s.cpp:2\n"
    "    #4 0x7f5298245249 ../sysdeps/nptl/libc_start_call_main.h:58\n"
    "    #6 0x564531bf30d0 (/tmp/h/s+0x10d0)\n"
    "\n"
    "Address 0x7fff292e0b0f is located in stack of thread T0 at offset 95 in frame\n"
    "    #0 0x564531bf31a8 /tmp/h/s.cpp:2\n"
    "    [64, 95) 'buf' (line 2) <== Memory access at offset 95 overflows this variable\n";

// A comparator that is not a strict order runs std::sort past the end: the first frames are the
// library's headers, the program's own line comes after them.
const char sort_past_end[] =
    "==30352==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x60e0000000e0 at pc 0x55b123fb238c\n"
    "READ of size 4 at 0x60e0000000e0 thread T0\n"
    "    #0 0x55b123fb238b /usr/include/c++/12/bits/predefined_ops.h:158\n"
    "    #1 0x55b123fb238b /usr/include/c++/12/bits/stl_algo.h:1867\n"
    "    #6 0x55b123faf5ab /usr/include/c++/12/bits/stl_algo.h:4853\n"
    "    #7 0x55b123faf5ab /tmp/h/so.cpp:4\n"
    "    #8 0x7f21d2445249 ../sysdeps/nptl/libc_start_call_main.h:58\n"
    "\n"
    "0x60e0000000e0 is located 0 bytes to the right of 160-byte region [0x60e000000040,0x60e0000000e0)\n";

const char heap_overflow[] =
    "==5765==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x604000000040 at pc 0x55d0c9c9045d bp "
    "0x7ffc90970780 sp 0x7ffc90970778\n"
    "WRITE of size 4 at 0x604000000040 thread T0\n"
    "    #0 0x55d0c9c9045c in main /tmp/h/h.cpp:3\n"
    "    #1 0x7fe982a45249 in __libc_start_call_main ../sysdeps/nptl/libc_start_call_main.h:58\n"
    "\n"
    "0x604000000040 is located 8 bytes to the right of 40-byte region [0x604000000010,0x604000000038)\n"
    "allocated by thread T0 here:\n"
    "    #0 0x7fe9838b94c8 in operator new(unsigned long) "
    "../../../../src/libsanitizer/asan/asan_new_delete.cpp:95\n"
    "    #1 0x55d0c9c91cca in std::vector<int, std::allocator<int> >::vector(unsigned long, "
    "std::allocator<int> const&) /usr/include/c++/12/bits/stl_vector.h:552\n"
    "SUMMARY: AddressSanitizer: heap-buffer-overflow /tmp/h/h.cpp:3 in main\n";

const char after_free[] =
    "==30365==ERROR: AddressSanitizer: heap-use-after-free on address 0x604000000018 at pc 0x560e574a7373\n"
    "READ of size 4 at 0x604000000018 thread T0\n"
    "    #0 0x560e574a7372 in main /tmp/h/f.cpp:3\n"
    "\n"
    "0x604000000018 is located 8 bytes inside of 40-byte region [0x604000000010,0x604000000038)\n"
    "freed by thread T0 here:\n"
    "    #0 0x7f4645cba088 in operator delete[](void*) "
    "../../../../src/libsanitizer/asan/asan_new_delete.cpp:155\n";

const char global_overflow[] =
    "==25369==ERROR: AddressSanitizer: global-buffer-overflow on address 0x564263bd362c at pc "
    "0x564263bd03bd\n"
    "WRITE of size 4 at 0x564263bd362c thread T0\n"
    "    #0 0x564263bd03bc in main /tmp/h/g.cpp:3\n"
    "\n"
    "0x564263bd362c is located 4 bytes to the right of global variable 'g' defined in 'g.cpp:2:5' "
    "(0x564263bd3600) of size 40\n";

const char segv[] =
    "==7==ERROR: AddressSanitizer: SEGV on unknown address 0x000000000000 (pc 0x55 bp 0x7f sp 0x7f T0)\n"
    "==7==The signal is caused by a READ memory access.\n"
    "==7==Hint: address points to the zero page.\n"
    "    #0 0x55d0c9c9045c in solve(int) /tmp/h/z.cpp:7\n";

const char overflow[] =
    "u.cpp:2:40: runtime error: signed integer overflow: 5 * 1000000000 cannot be represented in type "
    "'int'\n";

}  // namespace

TEST(SanitizerReport, SaysWhatTheReportSays) {
  struct Row {
    const char* text;
    const char* said;
    const char* kind;
  };
  const Row rows[] = {
      {scanf_check,
       "ASan: a write of 32 bytes, reaching past the end of the 31-byte stack variable 'buf' "
       "(stack-buffer-overflow), in ASan's check of a call of scanf (the bytes a conversion may write, its "
       "width + 1, not those it wrote), at s.cpp:2 in main",
       "ASan stack-buffer-overflow"},
      {scanf_check_short,
       "ASan: a write of 32 bytes, reaching past the end of the 31-byte stack variable 'buf' "
       "(stack-buffer-overflow), in ASan's check of a call of scanf (the bytes a conversion may write, its "
       "width + 1, not those it wrote), at s.cpp:2",
       "ASan stack-buffer-overflow"},
      {sort_past_end,
       "ASan: a read of 4 bytes, 0 bytes past the end of a 160-byte heap block (heap-buffer-overflow), at "
       "so.cpp:4",
       "ASan heap-buffer-overflow"},
      {heap_overflow,
       "ASan: a write of 4 bytes, 8 bytes past the end of a 40-byte heap block (heap-buffer-overflow), at "
       "h.cpp:3 in main",
       "ASan heap-buffer-overflow"},
      {after_free,
       "ASan: a read of 4 bytes, 8 bytes into a freed 40-byte heap block (heap-use-after-free), at f.cpp:3 "
       "in "
       "main",
       "ASan heap-use-after-free"},
      {global_overflow,
       "ASan: a write of 4 bytes, 4 bytes past the end of the 40-byte global 'g' (global-buffer-overflow), "
       "at "
       "g.cpp:3 in main",
       "ASan global-buffer-overflow"},
      {segv, "ASan: a read (SEGV), at z.cpp:7 in solve(int)", "ASan SEGV"},
      {overflow,
       "UBSan: signed integer overflow: 5 * 1000000000 cannot be represented in type 'int', at u.cpp:2:40",
       "UBSan signed integer overflow"},
      {"    #40 0x55 in deep(int) /tmp/h/r.cpp:4\nSUMMARY: AddressSanitizer: stack-overflow /tmp/h/r.cpp:4 "
       "in "
       "deep(int)\n",
       "", "ASan stack-overflow"},  // the head of a long report past the tail a run keeps
      {"Segmentation fault\n", "", ""},
      {"", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.said);
    EXPECT_EQ(sanitizer_report(row.text), row.said);
    EXPECT_EQ(sanitizer_kind(row.text), row.kind);
  }
}

// The kind leaves out what changes from run to run: the process id, the addresses.
TEST(SanitizerReport, TheKindOfTwoRunsOfOneFault) {
  std::string again = heap_overflow;
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"==5765==", "==81=="}, {"0x604000000040", "0x602000000050"}})
    for (std::size_t at; (at = again.find(from)) != std::string::npos;)
      again.replace(at, from.size(), to);
  EXPECT_EQ(sanitizer_kind(again), sanitizer_kind(heap_overflow));
  EXPECT_NE(sanitizer_kind(after_free), sanitizer_kind(heap_overflow));
}
