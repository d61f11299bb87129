// The ELF check reads the identification and the header's machine and program-header fields,
// which is what the kernel's loader refuses a file for before it maps anything.
#include "programs.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

#if defined(__x86_64__)
constexpr int MACHINE = EM_X86_64;
#elif defined(__aarch64__)
constexpr int MACHINE = EM_AARCH64;
#elif defined(__i386__)
constexpr int MACHINE = EM_386;
#elif defined(__arm__)
constexpr int MACHINE = EM_ARM;
#elif defined(__riscv)
constexpr int MACHINE = EM_RISCV;
#else
constexpr int MACHINE = -1;  // not checked
#endif
constexpr unsigned char CLASS = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char ORDER = ELFDATA2LSB;
#else
constexpr unsigned char ORDER = ELFDATA2MSB;
#endif

using Ehdr = std::conditional_t<sizeof(void*) == 8, Elf64_Ehdr, Elf32_Ehdr>;

Error elf_problem(const std::string& head, long long size) {
  if (static_cast<unsigned char>(head[EI_CLASS]) != CLASS ||
      static_cast<unsigned char>(head[EI_DATA]) != ORDER)
    return "a binary for another kind of machine";
  if (head.size() < sizeof(Ehdr)) return "a truncated binary";
  Ehdr h{};
  std::memcpy(&h, head.data(), sizeof h);
  if (MACHINE >= 0 && h.e_machine != MACHINE) return "a binary for another kind of machine";
  if (h.e_type != ET_EXEC && h.e_type != ET_DYN) return "not an executable binary";
  const long long end = static_cast<long long>(h.e_phoff) + static_cast<long long>(h.e_phnum) * h.e_phentsize;
  if (h.e_phnum == 0 || end > size) return "a truncated binary";
  return std::nullopt;
}

}  // namespace

bool executable_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

Error find_program(const std::string& name, std::string& exe) {
  if (name.find('/') != std::string::npos) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) return std::string(std::strerror(errno));
    if (!executable_file(name)) return std::string("not an executable file");
    exe = name;
    return std::nullopt;
  }
  const char* env = std::getenv("PATH");
  const std::string path = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t start = 0;;) {
    const std::size_t colon = path.find(':', start);
    const std::string folder =
        path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    const std::string p = (folder.empty() ? "." : folder) + "/" + name;
    if (executable_file(p)) {
      exe = p;
      return std::nullopt;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return std::string("not found on PATH");
}

Error why_not_startable(const std::string& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::string(std::strerror(errno));
  struct stat st {};
  std::string head(256, '\0');
  const ssize_t got = fstat(fd, &st) == 0 ? pread(fd, head.data(), head.size(), 0) : -1;
  const int err = errno;
  close(fd);
  if (got < 0) return std::string(std::strerror(err));
  head.resize(static_cast<std::size_t>(got));
  if (head.size() >= EI_NIDENT && head.compare(0, SELFMAG, ELFMAG) == 0) return elf_problem(head, st.st_size);
  if (head.rfind("\x7f"
                 "ELF",
                 0) == 0)
    return std::string("a truncated binary");
  if (head.rfind("#!", 0) != 0)
    return std::string("not a program (neither a binary nor a script that starts with #!)");
  const std::size_t start = head.find_first_not_of(" \t", 2);
  const std::size_t end = head.find_first_of(" \t\r\n", start);
  const std::string interpreter = start == std::string::npos ? "" : head.substr(start, end - start);
  if (interpreter.empty()) return std::string("no interpreter after #!");
  if (head.substr(0, head.find('\n')).find('\r') != std::string::npos)
    return std::string(
        "its #! line ends in CR LF (a CR would be part of the interpreter's name or argument)");
  if (!executable_file(interpreter)) return "its interpreter " + interpreter + " is not an executable file";
  return std::nullopt;
}
