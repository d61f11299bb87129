// Tests of the case files checked before anything runs.
#include "case_files.h"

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

// A case file that is a folder is refused before anything runs, input or answer alike.
TEST(GradeCaseFiles, AFolderInPlaceOfACaseFile) {
  for (const char* name : {".45.in", ".45.out"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    for (int t = 41; t <= 50; ++t) {
      write_file(dir.path + "/." + std::to_string(t) + ".in", "1\n");
      write_file(dir.path + "/." + std::to_string(t) + ".out", "1\n");
    }
    const std::string path = dir.path + "/" + name;
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_EQ(check_case_files(dir.path).value_or(""), "cannot read " + path + ": not a regular file");
  }
}
