// The output stream: exact bytes (also at the buffer's edge), the file appearing only once
// complete and synced, failures at every step of finishing a file that leave nothing under the
// final name, and temporary names that belong to someone else.
#include "out_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include "case_run.h"
#include "os_seam.h"
#include "support.h"
#include "temp_files.h"

TEST(OutFile, WritesExactBytesAcrossBufferFlushes) {
  TempDir dir;
  OutFile out;
  const std::string name = dir.path + "/f.txt";
  ASSERT_TRUE(out.open(dir.path, "f.txt"));
  std::string expected;
  const int values[] = {0, 7, -7, 10, 99999, INT_MAX, INT_MIN};
  for (int round = 0; round < 20000; ++round) {
    for (const int v : values) {
      out.put_int(v);
      out.put_char(' ');
      expected += std::to_string(v) + ' ';
    }
    out.put_str("word");
    out.put_char('\n');
    expected += "word\n";
  }
  const std::string big(100000, 'x');  // longer than the buffer
  out.put_str(big);
  expected += big;
  ASSERT_TRUE(out.close());
  EXPECT_EQ(read_file(name), expected);
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"f.txt"});
}

TEST(OutFile, NameAppearsOnlyAtCloseAndReplacesAnOldFile) {
  TempDir dir;
  OutFile out;
  const std::string name = dir.path + "/f.txt";
  write_file(name, "old contents, longer than the new ones\n");
  ASSERT_TRUE(out.open(dir.path, "f.txt"));
  out.put_str("new\n");
  EXPECT_EQ(read_file(name), "old contents, longer than the new ones\n");
  EXPECT_EQ(list_dir(dir.path).size(), 2u);  // the old file and the temporary one
  ASSERT_TRUE(out.close());
  EXPECT_EQ(read_file(name), "new\n");
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"f.txt"});
}

TEST(OutFile, FailuresReportTheReasonAndLeaveNothing) {
  TempDir dir;
  OutFile out;
  // A directory where the file must go: the rename fails, the temporary file is removed.
  const std::string taken = dir.path + "/taken";
  std::filesystem::create_directory(taken);
  ASSERT_TRUE(out.open(dir.path, "taken"));
  out.put_str("data\n");
  EXPECT_FALSE(out.close());
  EXPECT_EQ(out.error(), EISDIR);
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"taken"});
  // A folder that does not exist: the file cannot be created at all.
  const std::string nowhere = dir.path + "/missing/f.txt";
  EXPECT_FALSE(out.open(dir.path + "/missing", "f.txt"));
  EXPECT_EQ(out.error(), ENOENT);
  // The next file starts clean.
  const std::string fine = dir.path + "/fine";
  ASSERT_TRUE(out.open(dir.path, "fine"));
  EXPECT_EQ(out.error(), 0);
  out.put_int(1);
  EXPECT_TRUE(out.close());
  EXPECT_EQ(read_file(fine), "1");
}

namespace {

// A seam test: recording on, and everything reset however it ends.
struct Seam {
  Seam() { seam_recording = true; }
  ~Seam() { seam_reset(); }
};

}  // namespace

TEST(OutFile, DataIsSyncedBeforeTheRenameAndTheFolderAfter) {
  TempDir dir;
  OutFile out;
  const std::string name = dir.path + "/f.txt";
  ASSERT_TRUE(out.open(dir.path, "f.txt"));
  out.put_str("data\n");
  Seam seam;
  ASSERT_TRUE(out.close());
  EXPECT_EQ(seam_calls, (std::vector<std::string>{"fflush", "fsync", "fclose", "rename", "fsync"}));
  // The file under its temporary name, then its own folder (not the working folder).
  const std::string folder = std::filesystem::canonical(dir.path).string();
  ASSERT_EQ(seam_synced.size(), 2u);
  EXPECT_EQ(seam_synced[0].rfind(folder + "/f.txt.tmp", 0), 0u) << seam_synced[0];
  EXPECT_EQ(seam_synced[1], folder);
}

TEST(OutFile, ASignalWhileTheTemporaryFileIsMadeStillRemovesIt) {
  // The signal comes after the file is created and before its stream exists (inside fdopen): it
  // is held until the handler knows the file, then removes it and ends the process.
  TempDir dir;
  OutFile out;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    temp_files_catch_signals();
    seam_raise_in_fdopen = SIGTERM;
    out.open(dir.path, "f.txt");
    _exit(0);  // not reached: the signal ends the process once released
  }
  int ws = 0;
  ASSERT_EQ(waitpid(pid, &ws, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == SIGTERM) << ws;
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{});
}

TEST(OutFile, AFolderThatCannotBeSyncedIsNoFailure) {
  // EINVAL from a folder's fsync: a file system that cannot sync folders has nothing to make
  // durable there. The same errno from the file's own sync is a failure.
  TempDir dir;
  OutFile out;
  for (const int skip : {1, 0}) {
    SCOPED_TRACE(skip == 1 ? "the folder's sync" : "the file's sync");
    const std::string name = dir.path + "/f" + std::to_string(skip) + ".txt";
    ASSERT_TRUE(out.open(dir.path, "f" + std::to_string(skip) + ".txt"));
    out.put_str("data\n");
    Seam seam;
    seam_fail_next("fsync", EINVAL, skip);
    EXPECT_EQ(out.close(), skip == 1);
    EXPECT_EQ(std::filesystem::exists(name), skip == 1);
  }
}

TEST(OutFile, AFailureWhileFinishingLeavesTheOldFileAlone) {
  struct Row {
    const char* call;
    int skip;  // calls of that name to let through first
    bool in_place;
  };
  // The last flush, the file's sync, the close, the rename: nothing new under the name. The
  // folder's sync: the file is complete and in place, but the failure is still reported.
  const Row table[] = {{"fflush", 0, false},
                       {"fsync", 0, false},
                       {"fclose", 0, false},
                       {"rename", 0, false},
                       {"fsync", 1, true}};
  for (const Row& row : table) {
    SCOPED_TRACE(std::string(row.call) + " " + std::to_string(row.skip));
    TempDir dir;
    OutFile out;
    const std::string name = dir.path + "/f.txt";
    write_file(name, "old\n");
    ASSERT_TRUE(out.open(dir.path, "f.txt"));
    out.put_str("new, and more than the old file held\n");
    Seam seam;
    seam_fail_next(row.call, EIO, row.skip);
    EXPECT_FALSE(out.close());
    EXPECT_EQ(out.error(), EIO);
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"f.txt"});
    EXPECT_EQ(read_file(name), row.in_place ? "new, and more than the old file held\n" : "old\n");
  }
}

TEST(OutFile, TakenTemporaryNamesAreSkippedAndKept) {
  TempDir dir;
  OutFile out;
  const std::string name = dir.path + "/f.txt";
  const std::string stem = name + ".tmp" + std::to_string(getpid()) + "-";
  write_file(stem + "0", "someone else's\n");
  write_file(stem + "1", "someone else's too\n");
  ASSERT_TRUE(out.open(dir.path, "f.txt"));
  out.put_str("mine\n");
  EXPECT_EQ(list_dir(dir.path).size(), 3u);
  ASSERT_TRUE(out.close());
  EXPECT_EQ(read_file(name), "mine\n");
  EXPECT_EQ(read_file(stem + "0"), "someone else's\n");
  EXPECT_EQ(read_file(stem + "1"), "someone else's too\n");
  // A failure removes only the program's own temporary file.
  ASSERT_TRUE(out.open(dir.path, "f.txt"));
  out.put_str("lost\n");
  out.discard();
  EXPECT_EQ(list_dir(dir.path).size(), 3u);
  EXPECT_EQ(read_file(name), "mine\n");
}

TEST(OutFile, WidestIntsAtTheBufferEdge) {
  // The buffer filled to within 0..14 bytes of its end, then the widest ints: every byte lands.
  TempDir dir;
  OutFile out;
  const std::string name = dir.path + "/f.txt";
  for (std::size_t room = 0; room <= 14; ++room) {
    SCOPED_TRACE(room);
    ASSERT_TRUE(out.open(dir.path, "f.txt"));
    const std::string fill(OUT_BUFFER - room, 'x');
    for (const char c : fill)
      out.put_char(c);
    out.put_int(INT_MIN);
    out.put_int(INT_MAX);
    ASSERT_TRUE(out.close());
    EXPECT_TRUE(read_file(name) == fill + "-21474836482147483647");
  }
}

TEST(OutFile, SeveralFilesOfTheirOwnAtOnce) {
  // Each file keeps its own buffer and temporary name: two open at once, in one thread, written
  // in turn and closed in the other order, each land whole under its own name.
  TempDir dir;
  OutFile a, b;
  ASSERT_TRUE(a.open(dir.path, "a.txt"));
  ASSERT_TRUE(b.open(dir.path, "b.txt"));
  for (int i = 0; i < 30000; ++i) {
    a.put_int(i);
    b.put_char('b');
  }
  ASSERT_TRUE(b.close());
  EXPECT_EQ(list_dir(dir.path).size(), 2u);  // b.txt and a's temporary file
  ASSERT_TRUE(a.close());
  std::string want_a;
  for (int i = 0; i < 30000; ++i)
    want_a += std::to_string(i);
  EXPECT_TRUE(read_file(dir.path + "/a.txt") == want_a);
  EXPECT_EQ(read_file(dir.path + "/b.txt"), std::string(30000, 'b'));
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(RenameOrder, FilesReachTheirNamesInTheirOrderWhoeverFinishesFirst) {
  // Files 2, 1, 0 of a run finished in that order: none is in place until file 0 is, which lets
  // all three through.
  TempDir dir;
  RenameOrder order;
  OutFile files[3];
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(files[k].open(dir.path, "f" + std::to_string(k), order, k));
    files[k].put_int(k);
  }
  EXPECT_TRUE(files[2].close());
  EXPECT_TRUE(files[1].close());
  EXPECT_EQ(list_dir(dir.path).size(), 3u);  // the three temporary files
  EXPECT_TRUE(files[0].close());
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"f0", "f1", "f2"}));
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(read_file(dir.path + "/f" + std::to_string(k)), std::to_string(k));
  EXPECT_FALSE(order.failed());
}

TEST(RenameOrder, AFailedFileStopsTheLaterOnesAndKeepsTheEarlierOnes) {
  // File 1 fails while file 2 waits and file 3 is still being written: file 0 is in place, the
  // waiting file is removed, the one being written stops (its token says so, its close fails),
  // and the run reports file 1.
  TempDir dir;
  RenameOrder order;
  OutFile files[4];
  for (int k = 0; k < 4; ++k)
    ASSERT_TRUE(files[k].open(dir.path, "f" + std::to_string(k), order, k));
  EXPECT_TRUE(files[2].close());
  EXPECT_TRUE(files[0].close());
  EXPECT_FALSE(order.token(3).stop_requested());
  {
    Seam seam;
    seam_fail_next("fsync", EIO);
    files[1].put_str("data\n");
    EXPECT_FALSE(files[1].close());
  }
  EXPECT_EQ(files[1].error(), EIO);
  EXPECT_FALSE(order.token(1).stop_requested());
  EXPECT_TRUE(order.token(2).stop_requested());
  EXPECT_TRUE(order.token(3).stop_requested());
  EXPECT_TRUE(order.stopped(3));
  files[3].put_str("never written\n");
  EXPECT_FALSE(files[3].close());
  EXPECT_EQ(files[3].error(), ECANCELED);
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"f0"});
  EXPECT_TRUE(order.failed());
  EXPECT_EQ(order.failed_path(), dir.path + "/f1");
  EXPECT_EQ(order.failed_errno(), EIO);
}

TEST(CaseFailure, TheMessageNamesTheFileOrSaysMemoryRanOut) {
  // The C library's stream cannot be made (ENOMEM from fdopen) for the run's first file: the run
  // fails, nothing is left, and it says it is out of memory, not that it cannot write the file.
  // Any other reason names the file as the user gave its folder.
  TempDir dir;
  struct Row {
    int err;
    std::string message;
  };
  const Row table[] = {
      {ENOMEM, "test_case5: out of memory\n"},
      {EACCES, "test_case5: cannot write " + dir.path + "/.41.in: Permission denied\n"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.message);
    Seam seam;
    seam_fail_next("fdopen", row.err);
    const auto run = std::make_unique<CaseRun>(dir.path);
    EXPECT_FALSE(run->make_all(1));
    EXPECT_EQ(run->failure_message(), row.message);
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{});
  }
}
