// Files from outside opened as files of their folder: every way a package's file can point past
// the folder (an absolute link, a link up and out, a link to /proc's magic links, /proc itself)
// refused by name, both by the kernel's rule and by the portable check, and the honest twins (a
// plain file, a link between two files of the folder, a name through a subfolder) read.
#include "outside_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support.h"
#include "whole_file.h"

namespace {

std::string read_fd(int fd) {
  std::string text;
  char buf[256];
  for (ssize_t k; (k = read(fd, buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(k));
  return text;
}

}  // namespace

TEST(OutsideFile, NothingOutOfItsFolderIsOpened) {
  TempDir top;
  const std::string dir = top.path + "/cases";
  std::filesystem::create_directories(dir + "/sub");
  write_file(dir + "/.41.in", "plain\n");
  write_file(dir + "/sub/deep", "deep\n");
  write_file(top.path + "/secret", "not the folder's\n");
  symlink(".41.in", (dir + "/same").c_str());                       // a link between the folder's files
  symlink("sub/deep", (dir + "/down").c_str());                     // into a subfolder of it
  symlink("../.41.in", (dir + "/sub/up").c_str());                  // up, but still in the folder
  symlink("../secret", (dir + "/out").c_str());                     // up and out
  symlink((top.path + "/secret").c_str(), (dir + "/abs").c_str());  // absolute, out
  symlink("/proc/self/environ", (dir + "/env").c_str());            // the grader's own environment
  symlink("/proc/self/fd/0", (dir + "/magic").c_str());             // a magic link
  symlink("/dev/zero", (dir + "/zero").c_str());                    // a device without end
  symlink("nowhere", (dir + "/dangling").c_str());
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  const std::string out = "a link out of its folder " + dir;
  struct Row {
    const char* name;
    Refused refused;
    std::string text;  // what is read, or the reason
  };
  const Row rows[] = {
      {".41.in", Refused::none, "plain\n"},
      {"same", Refused::none, "plain\n"},
      {"down", Refused::none, "deep\n"},
      {"sub/up", Refused::none, "plain\n"},
      {"sub/deep", Refused::none, "deep\n"},
      {"out", Refused::out, out},
      {"abs", Refused::out, out},
      {"../secret", Refused::out, out},
      {"env", Refused::out, out},
      {"magic", Refused::out, out},
      {"zero", Refused::out, out},
      {"dangling", Refused::cannot, "No such file or directory"},
      {"fifo", Refused::not_regular, "not a regular file"},
      {"sub", Refused::folder, "Is a directory"},
  };
  for (const Beneath how : {Beneath::best, Beneath::portable}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.name) + (how == Beneath::best ? " (openat2)" : " (portable)"));
      const OutsideFile f = open_outside(dir, r.name, OUTSIDE_UNBOUNDED, how);
      EXPECT_EQ(f.refused, r.refused);
      if (r.refused == Refused::none) {
        ASSERT_GE(f.fd, 0);
        EXPECT_EQ(read_fd(f.fd), r.text);
        close(f.fd);
      } else {
        EXPECT_EQ(f.fd, -1);
        if (r.refused == Refused::out && how == Beneath::best && std::string(r.name) == "magic") {
          EXPECT_EQ(f.why.rfind(out, 0), 0u) << f.why;  // the kernel says ELOOP: a loop named too
        } else {
          EXPECT_EQ(f.why, r.text);
        }
      }
    }
  }
}

// /proc itself as the folder: its files are the kernel's, whose size says nothing, and are refused
// whichever way the folder is held to; so are /sys's.
TEST(OutsideFile, KernelFilesAndSizesAreRefused) {
  for (const Beneath how : {Beneath::best, Beneath::portable}) {
    SCOPED_TRACE(how == Beneath::best ? "openat2" : "portable");
    const OutsideFile env = open_outside_path("/proc/self/environ", OUTSIDE_UNBOUNDED, how);
    EXPECT_EQ(env.refused, Refused::kernel);
    EXPECT_EQ(env.why, "a file of /proc");
    const OutsideFile sys = open_outside_path("/sys/kernel/mm/transparent_hugepage/enabled", 1 << 20, how);
    if (sys.refused != Refused::cannot) {  // where /sys has it
      EXPECT_EQ(sys.refused, Refused::kernel);
    }
    TempDir dir;
    write_file(dir.path + "/ten", "0123456789");
    const OutsideFile small = open_outside_path(dir.path + "/ten", 9, how);
    EXPECT_EQ(small.refused, Refused::too_large);
    EXPECT_EQ(small.why, "larger than 9 bytes");
    const OutsideFile fits = open_outside_path(dir.path + "/ten", 10, how);
    EXPECT_TRUE(fits.ok());
    close(fits.fd);
  }
}

// A source, marks or submissions.yaml read whole from outside: the link out of its folder and the
// FIFO named in the message, the plain file and the link beside it read.
TEST(OutsideFile, ReadWholeFromOutside) {
  TempDir dir;
  write_file(dir.path + "/sol.c", "int main(void) { return 0; }\n");
  symlink("sol.c", (dir.path + "/beside.c").c_str());
  symlink("/proc/self/environ", (dir.path + "/env.c").c_str());
  ASSERT_EQ(mkfifo((dir.path + "/marks").c_str(), 0600), 0);
  EXPECT_EQ(read_outside_file(dir.path + "/sol.c").bytes, "int main(void) { return 0; }\n");
  EXPECT_EQ(read_outside_file(dir.path + "/beside.c").bytes, "int main(void) { return 0; }\n");
  EXPECT_EQ(read_outside_file(dir.path, "beside.c", 1 << 20).bytes, "int main(void) { return 0; }\n");
  EXPECT_EQ(read_outside_file(dir.path + "/env.c").error.value_or(""),
            "cannot read " + dir.path + "/env.c: a link out of its folder " + dir.path);
  EXPECT_EQ(read_outside_file(dir.path + "/marks").error.value_or(""),
            "cannot read " + dir.path + "/marks: not a regular file");
  EXPECT_EQ(read_outside_file("/proc/self/environ").error.value_or(""),
            "cannot read /proc/self/environ: a file of /proc");
}
