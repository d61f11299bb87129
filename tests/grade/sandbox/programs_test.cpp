// Tests of what can be started, told before anything runs.
#include "programs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support.h"

TEST(GradePrograms, WhatCanBeStartedIsToldBeforeAnythingRuns) {
  TempDir dir;
  const std::string elf = read_file("/bin/true");
  ASSERT_EQ(elf.rfind("\x7f"
                      "ELF",
                      0),
            0u);
  std::string foreign = elf;
  foreign[18] = static_cast<char>(foreign[18] == 0x3e ? 0xb7 : 0x3e);  // x86-64 <-> AArch64
  foreign[19] = 0;
  std::string big_endian = elf;
  big_endian[5] = 2;  // EI_DATA: ELFDATA2MSB
  std::string no_headers = elf;
  no_headers[56] = no_headers[57] = 0;  // e_phnum of a 64-bit header
  struct Row {
    const char* name;
    std::string text;
    std::string why;  // "" when it can be started
  };
  const Row table[] = {
      {"binary", elf, ""},
      {"script", "#!/bin/sh\necho\n", ""},
      {"script with an argument", "#! /usr/bin/env sh\necho\n", ""},
      {"truncated", elf.substr(0, 100), "a truncated binary"},
      {"header only", elf.substr(0, 20), "a truncated binary"},
      {"identification cut short", elf.substr(0, 10), "a truncated binary"},
      {"header cut short", elf.substr(0, 40), "a truncated binary"},
      {"foreign", foreign, "a binary for another kind of machine"},
      {"the other byte order", big_endian, "a binary for another kind of machine"},
      {"no program headers", no_headers, "a truncated binary"},
      {"crlf", "#!/bin/sh\r\necho\r\n",
       "its #! line ends in CR LF (a CR would be part of the interpreter's name or argument)"},
      {"crlf after an argument", "#!/usr/bin/env sh\r\n",
       "its #! line ends in CR LF (a CR would be part of the interpreter's name or argument)"},
      {"no interpreter", "#!\n", "no interpreter after #!"},
      {"missing interpreter", "#!/nonexistent/sh\n",
       "its interpreter /nonexistent/sh is not an executable file"},
      {"text", "just notes\n", "not a program (neither a binary nor a script that starts with #!)"},
      // Cut where the program headers are whole but a segment is not: the kernel would map it
      // and the program crash when it touches what is missing.
      {"cut at 1,000 bytes", elf.substr(0, 1000), "a truncated binary (a segment ends at byte "},
      {"cut at 10,000 bytes", elf.substr(0, 10000), "a truncated binary (a segment ends at byte "},
      {"interpreter missing through env", "#!/usr/bin/env no-such-interpreter-here\n",
       "its interpreter no-such-interpreter-here (through /usr/bin/env) is not on PATH"},
      {"through env -S", "#!/usr/bin/env -S no-such-interpreter-here -x\n",
       "its interpreter no-such-interpreter-here (through /usr/bin/env) is not on PATH"},
      {"through env, found", "#!/usr/bin/env -S sh -e\n", ""},
      {"not executable", "#!/bin/sh\n", "not an executable file"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    const std::string path = dir.path + "/" + row.name;
    write_file(path, row.text);
    chmod(path.c_str(), std::string(row.name) == "not executable" ? 0644 : 0755);
    const Error why = why_not_startable(path);
    if (row.why.empty())
      EXPECT_EQ(why.value_or(""), "");
    else
      EXPECT_EQ(why.value_or("").substr(0, row.why.size()), row.why);
  }
}
