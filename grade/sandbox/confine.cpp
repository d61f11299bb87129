// Landlock grants access only: a run reads what the table of readable paths, the solutions' own
// files and --allow-read grant beneath them, and nothing else; it writes only /dev/null and
// /dev/full by path. Every right of the running kernel's ABI is handled, by one table of what each
// ABI brings. The seccomp filter is the allowlist of allow.h, kept as BPF so the child only loads it.
#include "confine.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "allow.h"

namespace {

// Landlock's interface past Debian 12's kernel headers (which stop at ABI 2): fixed numbers of
// the kernel's interface.
constexpr std::uint64_t FS_EXECUTE = 1ULL << 0, FS_WRITE_FILE = 1ULL << 1, FS_READ_FILE = 1ULL << 2,
                        FS_READ_DIR = 1ULL << 3, FS_TRUNCATE = 1ULL << 14, FS_IOCTL_DEV = 1ULL << 15;
constexpr std::uint64_t FS_ABI1 = (1ULL << 13) - 1;  // EXECUTE ... MAKE_SYM
constexpr std::uint64_t FS_REFER = 1ULL << 13;
constexpr std::uint64_t FS_RESOLVE_UNIX = 1ULL << 16;
constexpr std::uint64_t NET_TCP = (1ULL << 0) | (1ULL << 1);    // BIND_TCP, CONNECT_TCP
constexpr std::uint64_t NET_UDP = (1ULL << 2) | (1ULL << 3);    // BIND_UDP, CONNECT_SEND_UDP
constexpr std::uint64_t SCOPE_ALL = (1ULL << 0) | (1ULL << 1);  // ABSTRACT_UNIX_SOCKET, SIGNAL

// struct landlock_ruleset_attr as ABI 6 has it (later ABIs add only fields that may stay zero);
// older kernels take a prefix of it.
struct RulesetAttr {
  std::uint64_t handled_access_fs;
  std::uint64_t handled_access_net;
  std::uint64_t scoped;
};

// What each ABI brings, every right of it handled (refused unless a rule grants it); a kernel
// of ABI N handles the rows up to N. Where the kernel lacks a row, its `without` is said in the
// note, unless something else already keeps a run from it: the system-call allowlist (no
// socket() for a run) or a PID namespace of the run's own (no other process in sight).
enum class Moot { never, with_seccomp, in_pid_namespace };
struct AbiRights {
  int abi;
  std::uint64_t fs, net, scoped;
  const char* without;  // what a solution can do on a kernel without this row, or "" (nothing)
  Moot moot;
};
constexpr AbiRights abi_rights[] = {
    {1, FS_ABI1, 0, 0, "", Moot::never},
    {2, FS_REFER, 0, 0, "", Moot::never},  // links and renames across folders: nothing is writable anyway
    {3, FS_TRUNCATE, 0, 0, "solutions can truncate files they can read", Moot::never},
    {4, 0, NET_TCP, 0, "solutions can make and take TCP connections", Moot::with_seccomp},
    {5, FS_IOCTL_DEV, 0, 0, "device ioctls are left to the system-call allowlist", Moot::never},
    {6, 0, 0, SCOPE_ALL, "solutions can signal your other processes", Moot::in_pid_namespace},
    {7, 0, 0, 0, "", Moot::never},  // audit logging only
    // Restricting every thread at once: a run restricts itself between fork and exec, with one
    // thread, so there is nothing to ask for.
    {8, 0, 0, 0, "", Moot::never},
    {9, FS_RESOLVE_UNIX, 0, 0, "solutions can connect to other programs' UNIX sockets by path",
     Moot::with_seccomp},
    {10, 0, NET_UDP, 0, "solutions can bind and send UDP", Moot::with_seccomp},
    // A flag of landlock_restrict_self that sets no_new_privs itself: the grader sets it with
    // prctl before restricting, on every ABI.
    {11, 0, 0, 0, "", Moot::never},
};
constexpr int KNOWN_ABI = 11;

// The rights a rule on a file (not a folder) may hold.
constexpr std::uint64_t FILE_RIGHTS = FS_EXECUTE | FS_WRITE_FILE | FS_READ_FILE | FS_TRUNCATE | FS_IOCTL_DEV;
constexpr std::uint64_t DIR_READ = FS_EXECUTE | FS_READ_FILE | FS_READ_DIR;
constexpr std::uint64_t DEV_READ = FS_READ_FILE;
constexpr std::uint64_t DEV_WRITE = FS_READ_FILE | FS_WRITE_FILE | FS_TRUNCATE;  // `> /dev/null` truncates

// What every confined run may read, each with why; nothing else but the solutions' own files and
// what --allow-read adds. Paths missing here are skipped ("/lib*" is every /lib... entry of /).
struct Readable {
  const char* path;
  std::uint64_t rights;
  const char* why;
};
constexpr Readable readable_table[] = {
    {"/usr", DIR_READ, "programs, libraries, interpreters and their modules"},
    {"/bin", DIR_READ, "programs (a link into /usr on most systems)"},
    {"/sbin", DIR_READ, "programs"},
    {"/lib*", DIR_READ, "the dynamic loader and libraries"},
    {"/etc", DIR_READ, "the loader's cache, locales, time zones, the users' names"},
    {"/proc", DIR_READ, "a process's own state; other processes' private files stay closed to it (Landlock)"},
    {"/sys/devices/system/cpu", DIR_READ, "how many processors there are"},
    {"/dev/null", DEV_WRITE, "the empty input and the sink"},
    {"/dev/zero", DEV_READ, "zeroes"},
    {"/dev/full", DEV_WRITE, "a full disk, for tests of write errors"},
    {"/dev/random", DEV_READ, "random bytes"},
    {"/dev/urandom", DEV_READ, "random bytes"},
};

// Grants `rights` (file rights only, for a file) beneath path; true when granted or missing,
// false with errno.
bool grant(int ruleset, const std::string& path, std::uint64_t rights, std::uint64_t handled) {
  const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0;
  landlock_path_beneath_attr attr{};
  attr.allowed_access = (S_ISDIR(st.st_mode) ? rights : rights & FILE_RIGHTS) & handled;
  attr.parent_fd = fd;
  ok = ok && syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &attr, 0) == 0;
  const int err = errno;
  close(fd);
  errno = err;
  return ok;
}

// The table's paths, "/lib*" spelt out.
std::vector<std::pair<std::string, std::uint64_t>> system_readable() {
  std::vector<std::pair<std::string, std::uint64_t>> paths;
  for (const Readable& r : readable_table) {
    if (std::strcmp(r.path, "/lib*") != 0) {
      paths.emplace_back(r.path, r.rights);
      continue;
    }
    if (DIR* d = opendir("/")) {
      while (const dirent* e = readdir(d))
        if (std::strncmp(e->d_name, "lib", 3) == 0)
          paths.emplace_back(std::string("/") + e->d_name, r.rights);
      closedir(d);
    }
  }
  return paths;
}

bool under(const std::string& path, const std::string& folder) {
  return folder == "/" || path == folder || path.rfind(folder + "/", 0) == 0;
}

std::string real_path(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  const std::string r = real != nullptr ? real : path;
  std::free(real);
  return r;
}

}  // namespace

int landlock_abi() {
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return abi < 0 ? 0 : static_cast<int>(abi);
}

std::vector<std::string> system_readable_folders() {
  std::vector<std::string> folders;
  for (const auto& [path, rights] : system_readable())
    if ((rights & FS_READ_DIR) != 0) folders.push_back(real_path(path));
  return folders;
}

bool cases_within_reach(const std::string& cases, const std::vector<std::string>& readable,
                        std::string* inside, std::string* real) {
  const std::string dir = real_path(cases);
  if (real != nullptr) *real = dir;
  std::vector<std::string> folders = system_readable_folders();
  for (const std::string& r : readable)
    folders.push_back(real_path(r));
  for (const std::string& f : folders)
    if (under(dir, f)) {
      if (inside != nullptr) *inside = f;
      return true;
    }
  return false;
}

std::vector<std::string> run_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env = {std::string("PATH=") + RUNS_PATH, "LANG=C.UTF-8", "HOME=/"};
  for (const std::string& e : extra) {
    const std::size_t eq = e.find('=');
    const std::string name = e.substr(0, eq);
    const char* own = std::getenv(name.c_str());
    if (eq == std::string::npos && own == nullptr) continue;
    const std::string entry = eq == std::string::npos ? name + "=" + own : e;
    bool replaced = false;
    for (std::string& have : env)
      if (have.compare(0, name.size() + 1, name + "=") == 0) {
        have = entry;
        replaced = true;
      }
    if (!replaced) env.push_back(entry);
  }
  return env;
}

RunUsers::~RunUsers() {
  release();
}

void RunUsers::release() {
  for (const int fd : locks_)
    if (fd >= 0) close(fd);
  locks_.clear();
  uids_.clear();
}

Error RunUsers::claim(uid_t first, int slots, const char* folder) {
  assert(!active() && slots >= 1);
  first_ = first;
  if (mkdir(folder, 0700) != 0 && errno != EEXIST)
    return std::string("cannot make the run users' lock folder ") + folder + ": " + std::strerror(errno);
  const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0)
    return std::string("cannot open the run users' lock folder ") + folder + ": " + std::strerror(errno) +
           " (it must be a folder of root's own, not a link)";
  struct stat st {};
  if (fstat(dir, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 022) != 0) {
    close(dir);
    return std::string("the run users' lock folder ") + folder + " is not the grader's own (owner uid " +
           std::to_string(st.st_uid) + ", mode " + mode_text(st.st_mode) +
           "): remove it, and the grader makes it anew";
  }
  for (uid_t next = first; static_cast<int>(uids_.size()) < slots; ++next) {
    if (next >= (1U << 31)) {
      close(dir);
      release();
      return "no free user for the runs from uid " + std::to_string(first) + " up";
    }
    char name[64];
    std::snprintf(name, sizeof name, "uid-%u", static_cast<unsigned>(next));
    const int fd = openat(dir, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) continue;                     // not a lock this grader can hold: never taken on trust
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {  // another grader's
      close(fd);
      continue;
    }
    uids_.push_back(next);
    locks_.push_back(fd);
  }
  close(dir);
  return std::nullopt;
}

Error runnable_by(uid_t uid, gid_t gid, const std::string& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return std::nullopt;  // the start reports it
  const int shift = st.st_uid == uid ? 6 : st.st_gid == gid ? 3 : 0;
  const auto may = [&](mode_t bit) { return (st.st_mode & (bit << shift)) != 0; };
  char magic[2] = {};
  std::FILE* f = std::fopen(file.c_str(), "rb");
  const bool script = f != nullptr && std::fread(magic, 1, 2, f) == 2 && magic[0] == '#' && magic[1] == '!';
  if (f != nullptr) std::fclose(f);
  if (may(S_IXOTH) && (!script || may(S_IROTH))) return std::nullopt;
  return "the runs' user (uid " + std::to_string(uid) + ") cannot " + (script ? "read and run " : "run ") +
         file + " (mode " + mode_text(st.st_mode) +
         "): give others that right, or choose another user with --run-uid";
}

bool readable_by_others(const std::string& file, std::string* closed) {
  const std::string real = real_path(file);
  for (std::size_t from = 1; from <= real.size();) {
    const std::size_t slash = std::min(real.find('/', from), real.size());
    const std::string at = real.substr(0, slash);
    struct stat st {};
    if (stat(at.c_str(), &st) != 0) return true;  // missing: whoever opens it reports that
    const mode_t need = S_ISDIR(st.st_mode) ? (slash == real.size() ? S_IROTH | S_IXOTH : S_IXOTH) : S_IROTH;
    if ((st.st_mode & need) != need) {
      if (closed != nullptr) *closed = at;
      return false;
    }
    from = slash + 1;
  }
  return true;
}

std::string mode_text(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

Confinement::~Confinement() {
  if (ruleset_ >= 0) close(ruleset_);
}

std::vector<std::string> Confinement::handled_rights() const {
  static const char* const fs[] = {"execute",     "write_file",  "read_file", "read_dir", "remove_dir",
                                   "remove_file", "make_char",   "make_dir",  "make_reg", "make_sock",
                                   "make_fifo",   "make_block",  "make_sym",  "refer",    "truncate",
                                   "ioctl_dev",   "resolve_unix"};
  std::vector<std::string> names;
  for (unsigned bit = 0; bit < sizeof fs / sizeof fs[0]; ++bit)
    if ((handled_fs_ >> bit) & 1) names.push_back(fs[bit]);
  if (handled_net_ & 1) names.push_back("bind_tcp");
  if (handled_net_ & 2) names.push_back("connect_tcp");
  if (handled_net_ & 4) names.push_back("bind_udp");
  if (handled_net_ & 8) names.push_back("connect_send_udp");
  if (scoped_ & 1) names.push_back("scope_abstract_unix_socket");
  if (scoped_ & 2) names.push_back("scope_signal");
  return names;
}

void Confinement::build(const std::vector<std::string>& readable, bool groups, const std::string& writable,
                        bool build, const KernelSetting& kernel) {
  active_ = true;
  build_seccomp(groups, build, kernel);
  build_landlock(readable, groups, writable, kernel);
}

void Confinement::build_landlock(const std::vector<std::string>& readable, bool groups,
                                 const std::string& writable, const KernelSetting& kernel) {
  const int real = landlock_abi();
  const int err = errno;
  abi_ = kernel.landlock_abi >= 0 ? kernel.landlock_abi : real;
  if (abi_ == 0) {
    const std::string why = kernel.landlock_abi == 0 ? std::string(kernel_setting_name) : std::strerror(err);
    notes_.push_back("this kernel has no Landlock (" + why +
                     "): solutions can read the cases and write files their user may write" +
                     (seccomp() ? "; their system calls are still confined" : ""));
    return;
  }
  RulesetAttr attr{0, 0, 0};
  std::string lacks;  // what the missing rows leave to a solution, "; " between
  for (const AbiRights& row : abi_rights) {
    if (row.abi <= abi_) {
      attr.handled_access_fs |= row.fs;
      attr.handled_access_net |= row.net;
      attr.scoped |= row.scoped;
      continue;
    }
    const bool moot =
        (row.moot == Moot::with_seccomp && seccomp()) || (row.moot == Moot::in_pid_namespace && !groups);
    if (row.without[0] != '\0' && !moot) lacks += (lacks.empty() ? "" : "; ") + std::string(row.without);
  }
  if (!lacks.empty())  // else what the later ABIs bring is kept from the runs by other means
    notes_.push_back("this kernel's Landlock is ABI " + std::to_string(abi_) + " (grade_case knows " +
                     std::to_string(KNOWN_ABI) + "): " + lacks + "; the rest is confined");
  if (abi_ > KNOWN_ABI)
    notes_.push_back("this kernel's Landlock (ABI " + std::to_string(abi_) +
                     ") is newer than grade_case knows (" + std::to_string(KNOWN_ABI) +
                     "): rights added after ABI " + std::to_string(KNOWN_ABI) +
                     " are not restricted; everything of ABI 1-" + std::to_string(KNOWN_ABI) + " is");
  handled_fs_ = attr.handled_access_fs;
  handled_net_ = attr.handled_access_net;
  scoped_ = attr.scoped;
  const std::size_t size = abi_ >= 6   ? sizeof attr
                           : abi_ >= 4 ? 2 * sizeof(std::uint64_t)
                                       : sizeof(std::uint64_t);
  ruleset_ = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, size, 0));
  if (ruleset_ < 0) {
    notes_.push_back(std::string("Landlock refused the grader's rules (") + std::strerror(errno) +
                     "): solutions can read the cases and write files their user may write");
    abi_ = 0;
    handled_fs_ = handled_net_ = scoped_ = 0;
    return;
  }
  fcntl(ruleset_, F_SETFD, FD_CLOEXEC);
  bool ok = true;
  for (const auto& [path, rights] : system_readable())
    ok = grant(ruleset_, path, rights, handled_fs_) && ok;
  for (const std::string& path : readable)
    ok = grant(ruleset_, path, DIR_READ, handled_fs_) && ok;
  if (!writable.empty()) ok = grant(ruleset_, writable, handled_fs_, handled_fs_) && ok;  // a build's own
  if (!ok)
    notes_.push_back(std::string("Landlock: some files cannot be granted (") + std::strerror(errno) +
                     "): solutions that need them fail");
}

void Confinement::build_seccomp(bool groups, bool build, const KernelSetting& kernel) {
  if (!kernel.seccomp) {
    notes_.push_back(std::string("no seccomp filter (") + kernel_setting_name +
                     "): solutions may make any system call their user may");
    return;
  }
  if (!build_allowlist(!groups, filter_, build)) {
    notes_.push_back(
        "no seccomp filter (it cannot be built here): solutions may make any system call their user may");
    return;
  }
  groups_ = allowlist_groups(!groups, build);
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
