// Landlock grants access only: to hide a folder while the rest stays readable, every entry of
// each folder on the way to it is granted but the one that leads on, from / down. Symbolic links
// on the way are not granted (their targets are, where they live). The seccomp filter is made by
// libseccomp and kept as BPF, so that the child only loads it.
#include "confine.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// Landlock's interface past Debian 12's kernel headers (which stop at ABI 2): fixed numbers of
// the kernel's interface, each with the ABI that brings it.
constexpr std::uint64_t FS_TRUNCATE = 1ULL << 14;         // ABI 3
constexpr std::uint64_t NET_BIND_TCP = 1ULL << 0;         // ABI 4
constexpr std::uint64_t NET_CONNECT_TCP = 1ULL << 1;      // ABI 4
constexpr std::uint64_t SCOPE_ABSTRACT_UNIX = 1ULL << 0;  // ABI 6
constexpr std::uint64_t SCOPE_SIGNAL = 1ULL << 1;         // ABI 6

// struct landlock_ruleset_attr as ABI 6 has it; older kernels take a prefix of it.
struct RulesetAttr {
  std::uint64_t handled_access_fs;
  std::uint64_t handled_access_net;
  std::uint64_t scoped;
};

constexpr std::uint64_t FS_ABI1 = (1ULL << 13) - 1;  // EXECUTE ... MAKE_SYM
constexpr std::uint64_t FILE_READ = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE;
constexpr std::uint64_t DIR_READ = FILE_READ | LANDLOCK_ACCESS_FS_READ_DIR;

bool under(const std::string& path, const std::string& folder) {
  return folder == "/" || path == folder || path.rfind(folder + "/", 0) == 0;
}

std::string joined(const std::string& dir, const char* name) {
  return dir == "/" ? "/" + std::string(name) : dir + "/" + name;
}

// Grants `rights` (file rights only, for a file) beneath path; false with errno.
bool grant(int ruleset, const std::string& path, bool is_dir, std::uint64_t rights) {
  const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return true;  // gone since it was listed: nothing to grant
  landlock_path_beneath_attr attr{};
  attr.allowed_access = is_dir ? rights : rights & ~static_cast<std::uint64_t>(LANDLOCK_ACCESS_FS_READ_DIR);
  attr.parent_fd = fd;
  const bool ok = syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &attr, 0) == 0;
  const int err = errno;
  close(fd);
  errno = err;
  return ok;
}

// Grants reading beneath every entry of dir but those that hold a hidden folder, and goes down
// into those that lead to one.
bool grant_around(int ruleset, const std::string& dir, const std::vector<std::string>& hidden) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  bool ok = true;
  while (const dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    const std::string path = joined(dir, e->d_name);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    bool hides = false, leads = false;
    for (const std::string& h : hidden) {
      hides = hides || under(path, h);
      leads = leads || (h.rfind(path + "/", 0) == 0);
    }
    if (hides) continue;
    if (leads)
      ok = grant_around(ruleset, path, hidden) && ok;
    else
      ok = grant(ruleset, path, S_ISDIR(st.st_mode), DIR_READ) && ok;
  }
  closedir(d);
  return ok;
}

}  // namespace

int landlock_abi() {
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return abi < 0 ? 0 : static_cast<int>(abi);
}

Confinement::~Confinement() {
  if (ruleset_ >= 0) close(ruleset_);
}

void Confinement::build(const std::vector<std::string>& hidden, bool groups, const std::string& writable) {
  active_ = true;
  build_landlock(hidden, writable);
  build_seccomp(groups);
}

void Confinement::build_landlock(const std::vector<std::string>& hidden, const std::string& writable) {
  abi_ = landlock_abi();
  if (abi_ == 0) {
    notes_.push_back(std::string("no Landlock (") + std::strerror(errno) +
                     "): solutions can read the cases and write files");
    return;
  }
  RulesetAttr attr{FS_ABI1 | (abi_ >= 2 ? LANDLOCK_ACCESS_FS_REFER : 0) | (abi_ >= 3 ? FS_TRUNCATE : 0),
                   abi_ >= 4 ? NET_BIND_TCP | NET_CONNECT_TCP : 0,
                   abi_ >= 6 ? SCOPE_ABSTRACT_UNIX | SCOPE_SIGNAL : 0};
  const std::size_t size = abi_ >= 6   ? sizeof attr
                           : abi_ >= 4 ? 2 * sizeof(std::uint64_t)
                                       : sizeof(std::uint64_t);
  ruleset_ = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, size, 0));
  if (ruleset_ < 0) {
    notes_.push_back(std::string("no Landlock (") + std::strerror(errno) +
                     "): solutions can read the cases and write files");
    abi_ = 0;
    return;
  }
  fcntl(ruleset_, F_SETFD, FD_CLOEXEC);
  const bool ok =
      grant_around(ruleset_, "/", hidden) &&
      grant(ruleset_, "/dev/null", false, LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE) &&
      (writable.empty() || grant(ruleset_, writable, true, attr.handled_access_fs));
  if (!ok)
    notes_.push_back(std::string("Landlock: some files cannot be granted (") + std::strerror(errno) + ")");
  if (abi_ < 3)
    notes_.push_back("Landlock ABI " + std::to_string(abi_) + ": a solution can truncate files it can read");
  if (abi_ < 6)
    notes_.push_back(
        "Landlock ABI " + std::to_string(abi_) +
        ": no signal scoping, so without a PID namespace a solution can signal your other processes");
}

void Confinement::build_seccomp(bool groups) {
  scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
  if (ctx == nullptr) {
    notes_.push_back("no seccomp filter (libseccomp cannot start one)");
    return;
  }
  const std::uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
  bool ok = true;
  auto deny = [&](int call) { ok = seccomp_rule_add(ctx, refuse, call, 0) == 0 && ok; };
  for (const char* name : {"socket",
                           "shmget",
                           "semget",
                           "msgget",
                           "memfd_create",
                           "unshare",
                           "setns",
                           "mount",
                           "umount2",
                           "pivot_root",
                           "chroot",
                           "open_tree",
                           "move_mount",
                           "fsopen",
                           "fsmount",
                           "fsconfig",
                           "fspick",
                           "mount_setattr",
                           "io_uring_setup",
                           "io_uring_enter",
                           "io_uring_register",
                           "bpf",
                           "perf_event_open",
                           "userfaultfd",
                           "add_key",
                           "request_key",
                           "keyctl",
                           "ptrace",
                           "process_vm_readv",
                           "process_vm_writev",
                           "open_by_handle_at",
                           "name_to_handle_at",
                           "fanotify_init",
                           "kexec_load",
                           "init_module",
                           "finit_module"}) {
    const int call = seccomp_syscall_resolve_name(name);
    if (call != __NR_SCMP_ERROR) deny(call);
  }
  if (groups) {
    deny(SCMP_SYS(setsid));
    deny(SCMP_SYS(setpgid));
  }
  // clone with any new namespace is refused; clone3, whose flags a filter cannot read, is
  // reported missing, and the C library falls back to clone.
  for (const unsigned long flag :
       {CLONE_NEWNS, CLONE_NEWUTS, CLONE_NEWIPC, CLONE_NEWUSER, CLONE_NEWPID, CLONE_NEWNET, CLONE_NEWCGROUP})
    ok =
        seccomp_rule_add(ctx, refuse, SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, flag, flag)) == 0 && ok;
  ok = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0 && ok;
  // The filter as BPF, through a file in memory (libseccomp 2.5 exports to a descriptor only).
  const int fd = static_cast<int>(syscall(SYS_memfd_create, "seccomp", MFD_CLOEXEC));
  if (ok && fd >= 0 && seccomp_export_bpf(ctx, fd) == 0) {
    const off_t size = lseek(fd, 0, SEEK_END);
    filter_.resize(static_cast<std::size_t>(size) / sizeof(sock_filter));
    if (pread(fd, filter_.data(), filter_.size() * sizeof(sock_filter), 0) !=
        static_cast<ssize_t>(filter_.size() * sizeof(sock_filter)))
      filter_.clear();
  }
  if (fd >= 0) close(fd);
  seccomp_release(ctx);
  if (filter_.empty()) {
    notes_.push_back("no seccomp filter (it cannot be built here)");
    return;
  }
  prog_.len = static_cast<unsigned short>(filter_.size());
  prog_.filter = filter_.data();
}

int Confinement::apply() const {
  if (!active_) return 0;
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
  if (ruleset_ >= 0 && syscall(SYS_landlock_restrict_self, ruleset_, 0) != 0) return errno;
  if (!filter_.empty() && syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &prog_) != 0) return errno;
  return 0;
}
