// The confinement of a run, built once per grading in the grader and applied by each solution
// between fork and exec: a Landlock domain (the system's folders, /proc, a few devices, the
// solutions' own files and what --allow-read adds readable and executable, nothing else; nothing
// writable but /dev/null and /dev/full; no TCP, device ioctls, signals or abstract sockets out of
// the run) and a seccomp filter, the allowlist of allow.h (every call not in it
// refused). Cost: building reads one listing per folder above a hidden one and compiles the
// allowlist; applying is three system calls.
#pragma once

#include <linux/filter.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "kernel_setting.h"
#include "results.h"

// The kernel's Landlock ABI, asked at run time (0: none, with errno set).
int landlock_abi();

// The folders every confined run may read (their real paths): the system's, /proc, the CPUs'.
std::vector<std::string> system_readable_folders();

// Whether the cases' folder lies inside a folder every run may read (the system's, or one of
// `readable`): then no rule could keep it from the runs. `inside` gets that folder, and `cases`
// its real path.
bool cases_within_reach(const std::string& cases, const std::vector<std::string>& readable,
                        std::string* inside = nullptr, std::string* real = nullptr);

// The open-files limit of a confined run: enough for a runtime's libraries, pipes to a few
// children and its standard descriptors; it also bounds the memory its pipes hold (at most
// 32 pipes of 64 KiB per process, as no pipe can be made larger).
constexpr unsigned RUN_OPEN_FILES = 64;

// The PATH of every run: the system's folders only, where a confined run may read.
inline constexpr char RUNS_PATH[] = "/usr/local/bin:/usr/bin:/bin";

// The environment of every run: a fixed small one (PATH, LANG, HOME a folder it cannot write,
// no TMPDIR), then each of `extra` ("NAME=VALUE", or "NAME": the grader's own value, if any).
std::vector<std::string> run_environment(const std::vector<std::string>& extra);

// The folder of the run users' locks: root's own, written by no one else.
inline constexpr char RUN_USER_LOCKS[] = "/run/grade_case";

// The users of a root grader's runs: uids (and the gids of the same numbers) from `first` up,
// one per run slot (a run going at once), each claimed for the whole grading by a lock in a
// folder only root may write (RUN_USER_LOCKS, made if missing, its owner and mode checked, never
// followed through a link), so that two graders never share one: a uid whose lock cannot be
// opened or taken is never used. Invariant: claimed once, never changed after. Cost: an open and
// a flock per uid tried.
class RunUsers {
 public:
  RunUsers() = default;
  ~RunUsers();
  RunUsers(const RunUsers&) = delete;
  RunUsers& operator=(const RunUsers&) = delete;

  // Claims `slots` users from uid `first` up, skipping those another grader holds (or whose lock
  // cannot be opened); an Error when fewer than that are free below 2^31, or when the lock folder
  // is not root's own (then none is held). `folder` is the lock folder (another one for tests).
  [[nodiscard]] Error claim(uid_t first, int slots, const char* folder = RUN_USER_LOCKS);
  bool active() const { return !uids_.empty(); }
  uid_t first() const { return first_; }
  int slots() const { return static_cast<int>(uids_.size()); }
  // The user of run slot k.
  uid_t uid(int k) const { return uids_[static_cast<std::size_t>(k)]; }

 private:
  void release();

  uid_t first_ = 0;
  std::vector<uid_t> uids_;
  std::vector<int> locks_;
};

// Whether user uid (group gid) may run `file`: execute it, and read it when it is a script.
[[nodiscard]] Error runnable_by(uid_t uid, gid_t gid, const std::string& file);

// Whether a user who is neither the owner nor of the group of anything on the way (a build's own
// user) may read `file`: enter every folder above it and read it (a folder given: enter and list
// it). Else `closed` gets the first path on the way that stops such a user.
bool readable_by_others(const std::string& file, std::string* closed = nullptr);

// A file's permission bits as chmod takes them: "0755".
std::string mode_text(mode_t mode);

class Confinement {
 public:
  // Nothing confined.
  Confinement() = default;
  ~Confinement();
  Confinement(const Confinement&) = delete;
  Confinement& operator=(const Confinement&) = delete;

  // Builds the rules that let runs read the system's folders and `readable` (files or folders,
  // beneath which everything is readable) and nothing else; `groups` when runs are process groups
  // (no namespace of their own). `writable` (a folder, or "") may be written beneath, as a
  // build's private folder is, and `build` adds the calls a compiler makes to the allowlist. Each
  // thing that cannot be had is noted in notes(), one line each, and the rest is still built.
  // `kernel` is what the grader may take from this kernel (all it has, unless a test says less).
  void build(const std::vector<std::string>& readable, bool groups, const std::string& writable = "",
             bool build = false, const KernelSetting& kernel = {});

  // In the child before exec: no new privileges, the Landlock domain, the seccomp filter.
  // Async-signal-safe; returns 0 or an errno.
  int apply() const;

  bool active() const { return active_; }
  // The descriptor a child must keep open until apply(), or -1.
  int ruleset_fd() const { return ruleset_; }
  int abi() const { return abi_; }
  // The Landlock rights handled (refused unless granted), by name ("read_file", "ioctl_dev",
  // "resolve_unix", "connect_tcp", "connect_send_udp", "scope_signal").
  std::vector<std::string> handled_rights() const;
  bool seccomp() const { return !filter_.empty(); }
  // The system-call allowlist's groups, or none without a filter.
  const std::vector<std::string>& allowed_groups() const { return groups_; }
  // What could not be had and what it means for the solutions, one line each ("this kernel has
  // no Landlock (Function not implemented): solutions can read the cases ...").
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  void build_landlock(const std::vector<std::string>& readable, bool groups, const std::string& writable,
                      const KernelSetting& kernel);
  void build_seccomp(bool groups, bool build, const KernelSetting& kernel);

  bool active_ = false;
  int abi_ = 0;
  unsigned long long handled_fs_ = 0, handled_net_ = 0, scoped_ = 0;
  int ruleset_ = -1;  // the Landlock ruleset, inherited by every child
  std::vector<sock_filter> filter_;
  std::vector<std::string> groups_;
  sock_fprog prog_{};
  std::vector<std::string> notes_;
};
