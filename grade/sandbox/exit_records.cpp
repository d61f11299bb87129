// Generic netlink by hand: the family is looked up by name, then the socket registers for the
// exit records of every possible CPU. A record is a TASKSTATS_TYPE_AGGR_PID (one thread's end),
// and, for the last thread of a process of several, a TASKSTATS_TYPE_AGGR_TGID that sums the
// same threads again: only the first kind is credited, so no thread counts twice.
#include "exit_records.h"

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/taskstats.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

constexpr int RECEIVE_BUFFER = 32 << 20;  // bytes: some 40,000 records between two reads

// The least of struct taskstats that a record must hold: the fields read here.
constexpr std::size_t STATS_NEEDED =
    std::max({offsetof(taskstats, ac_uid) + sizeof(taskstats::ac_uid),
              offsetof(taskstats, cpu_run_virtual_total) + sizeof(taskstats::cpu_run_virtual_total),
              offsetof(taskstats, hiwater_rss) + sizeof(taskstats::hiwater_rss)});

const nlattr* first_attr(const void* data) {
  return static_cast<const nlattr*>(data);
}
const nlattr* next_attr(const nlattr* a) {
  return reinterpret_cast<const nlattr*>(reinterpret_cast<const char*>(a) + NLA_ALIGN(a->nla_len));
}
bool attr_ok(const nlattr* a, const char* end) {
  const char* p = reinterpret_cast<const char*>(a);
  return end - p >= static_cast<std::ptrdiff_t>(NLA_HDRLEN) && a->nla_len >= NLA_HDRLEN &&
         end - p >= static_cast<std::ptrdiff_t>(a->nla_len);
}
const char* attr_data(const nlattr* a) {
  return reinterpret_cast<const char*>(a) + NLA_HDRLEN;
}

// Sends one request of `cmd` to `family` with one attribute; false with errno.
bool request(int fd, std::uint16_t family, std::uint8_t cmd, std::uint16_t type, const void* data,
             std::size_t len) {
  std::vector<char> msg(NLMSG_SPACE(GENL_HDRLEN + NLA_ALIGN(NLA_HDRLEN + len)), 0);
  auto* n = reinterpret_cast<nlmsghdr*>(msg.data());
  n->nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(GENL_HDRLEN + NLA_HDRLEN + len));
  n->nlmsg_type = family;
  n->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
  auto* g = static_cast<genlmsghdr*>(NLMSG_DATA(n));
  g->cmd = cmd;
  g->version = 1;
  auto* a = reinterpret_cast<nlattr*>(reinterpret_cast<char*>(g) + GENL_HDRLEN);
  a->nla_type = type;
  a->nla_len = static_cast<std::uint16_t>(NLA_HDRLEN + len);
  std::memcpy(reinterpret_cast<char*>(a) + NLA_HDRLEN, data, len);
  sockaddr_nl to{};
  to.nl_family = AF_NETLINK;
  ssize_t sent;
  do
    sent = sendto(fd, msg.data(), n->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(n->nlmsg_len);
}

// Reads the answer to the last request up to its acknowledgement: the family's id when `family`
// is given (a lookup); 0 or the errno the kernel answered. Exit records that come first are dropped.
int answer(int fd, int* family) {
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t got = recv(fd, buf.data(), buf.size(), 0);
    if (got < 0 && (errno == EINTR || errno == ENOBUFS)) continue;
    if (got <= 0) return got < 0 ? errno : EPROTO;
    auto len = static_cast<unsigned>(got);
    for (auto* n = reinterpret_cast<nlmsghdr*>(buf.data()); NLMSG_OK(n, len); n = NLMSG_NEXT(n, len)) {
      if (n->nlmsg_type == NLMSG_ERROR) {
        const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(n));
        return -e->error;
      }
      if (family == nullptr || n->nlmsg_type != GENL_ID_CTRL) continue;
      const char* end = reinterpret_cast<const char*>(n) + n->nlmsg_len;
      for (const nlattr* a = first_attr(static_cast<const char*>(NLMSG_DATA(n)) + GENL_HDRLEN);
           attr_ok(a, end); a = next_attr(a))
        if (a->nla_type == CTRL_ATTR_FAMILY_ID && a->nla_len >= NLA_HDRLEN + sizeof(std::uint16_t)) {
          std::uint16_t id;
          std::memcpy(&id, attr_data(a), sizeof id);
          *family = id;
        }
    }
  }
}

// The kernel's list of its possible CPUs ("0-14").
std::string possible_cpus() {
  std::ifstream in("/sys/devices/system/cpu/possible");
  std::string list;
  std::getline(in, list);
  return list;
}

}  // namespace

std::unique_ptr<ExitRecords> ExitRecords::open(std::string& why) {
  const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC);
  if (fd < 0) {
    why = std::string("no netlink socket: ") + std::strerror(errno);
    return nullptr;
  }
  sockaddr_nl self{};
  self.nl_family = AF_NETLINK;
  int family = -1;
  int err = 0;
  const std::string cpus = possible_cpus();
  if (bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
    err = errno;
  } else if (!request(fd, GENL_ID_CTRL, CTRL_CMD_GETFAMILY, CTRL_ATTR_FAMILY_NAME, TASKSTATS_GENL_NAME,
                      sizeof TASKSTATS_GENL_NAME)) {
    err = errno;
  } else if ((err = answer(fd, &family)) == 0 && family < 0) {
    err = ENOENT;
  }
  if (err == 0) {
    const int size = RECEIVE_BUFFER;  // FORCE, past the system's cap, as root; else what it allows
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (cpus.empty())
      err = ENOENT;
    else if (!request(fd, static_cast<std::uint16_t>(family), TASKSTATS_CMD_GET,
                      TASKSTATS_CMD_ATTR_REGISTER_CPUMASK, cpus.c_str(), cpus.size() + 1))
      err = errno;
    else
      err = answer(fd, nullptr);
  }
  if (err != 0) {
    why = std::string("no task exit records: ") + std::strerror(err);
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<ExitRecords>(new ExitRecords(fd, family));
}

ExitRecords::~ExitRecords() {
  const std::string cpus = possible_cpus();
  request(fd_, static_cast<std::uint16_t>(family_), TASKSTATS_CMD_GET, TASKSTATS_CMD_ATTR_DEREGISTER_CPUMASK,
          cpus.c_str(), cpus.size() + 1);
  close(fd_);
}

void ExitRecords::begin(uid_t uid) {
  const std::lock_guard<std::mutex> hold(mu_);
  drain();  // what came before this run is another's
  tallies_[uid] = Tally{};
}

void ExitRecords::pump() {
  const std::unique_lock<std::mutex> hold(mu_, std::try_to_lock);
  if (hold.owns_lock()) drain();
}

ExitRecords::Tally ExitRecords::end(uid_t uid) {
  const std::lock_guard<std::mutex> hold(mu_);
  drain();
  const auto it = tallies_.find(uid);
  if (it == tallies_.end()) return Tally{};
  const Tally t = it->second;
  tallies_.erase(it);
  return t;
}

void ExitRecords::drain() {
  static thread_local std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t got = recv(fd_, buf.data(), buf.size(), MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == ENOBUFS) {  // records dropped: whose is not known
      for (auto& [uid, t] : tallies_)
        t.lost = true;
      continue;
    }
    if (got <= 0) return;  // EAGAIN: all read
    auto len = static_cast<unsigned>(got);
    for (auto* n = reinterpret_cast<nlmsghdr*>(buf.data()); NLMSG_OK(n, len); n = NLMSG_NEXT(n, len)) {
      if (n->nlmsg_type != family_ || n->nlmsg_len < NLMSG_LENGTH(GENL_HDRLEN)) continue;
      const char* end = reinterpret_cast<const char*>(n) + n->nlmsg_len;
      for (const nlattr* a = first_attr(static_cast<const char*>(NLMSG_DATA(n)) + GENL_HDRLEN);
           attr_ok(a, end); a = next_attr(a)) {
        if ((a->nla_type & NLA_TYPE_MASK) != TASKSTATS_TYPE_AGGR_PID) continue;
        const char* inner_end = reinterpret_cast<const char*>(a) + a->nla_len;
        for (const nlattr* b = first_attr(attr_data(a)); attr_ok(b, inner_end); b = next_attr(b)) {
          if (b->nla_type != TASKSTATS_TYPE_STATS || b->nla_len < NLA_HDRLEN + STATS_NEEDED) continue;
          taskstats s{};
          std::memcpy(&s, attr_data(b), std::min<std::size_t>(sizeof s, b->nla_len - NLA_HDRLEN));
          const auto it = tallies_.find(static_cast<uid_t>(s.ac_uid));
          if (it == tallies_.end()) continue;
          Tally& t = it->second;
          t.cpu_ns += static_cast<long long>(s.cpu_run_virtual_total);
          t.peak_kib = std::max(t.peak_kib, static_cast<long>(s.hiwater_rss));
          ++t.tasks;
        }
      }
    }
  }
}
