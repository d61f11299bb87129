// The ELF check reads the identification and the header's machine and program-header fields,
// which is what the kernel's loader refuses a file for before it maps anything.
#include "programs.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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
// A negative value turns off the architecture comparison in elf_problem, while class and byte
// order are still compared.
constexpr int MACHINE = -1;  // not checked
#endif
// The same pointer-size test picks Ehdr and Phdr below, so a file that passes the class check has
// the layout those structs read.
constexpr unsigned char CLASS = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char ORDER = ELFDATA2LSB;
#else
constexpr unsigned char ORDER = ELFDATA2MSB;
#endif

using Ehdr = std::conditional_t<sizeof(void*) == 8, Elf64_Ehdr, Elf32_Ehdr>;

using Phdr = std::conditional_t<sizeof(void*) == 8, Elf64_Phdr, Elf32_Phdr>;

// What the kernel's loader would refuse: another machine, no program headers, or a segment that
// ends past the end of the file (a binary cut short, which would crash when first touched).
Error elf_problem(int fd, const std::string& head, long long size) {
  // This comes before the size check because the other class has a header of another size. Both
  // indexes are valid since the caller passes at least EI_NIDENT bytes.
  if (static_cast<unsigned char>(head[EI_CLASS]) != CLASS ||
      static_cast<unsigned char>(head[EI_DATA]) != ORDER)
    return "a binary for another kind of machine";
  if (head.size() < sizeof(Ehdr)) return "a truncated binary";
  Ehdr h{};
  std::memcpy(&h, head.data(), sizeof h);
  if (MACHINE >= 0 && h.e_machine != MACHINE) return "a binary for another kind of machine";
  if (h.e_type != ET_EXEC && h.e_type != ET_DYN) return "not an executable binary";
  // Where the program-header table ends: 13 headers of 56 bytes at offset 64 end at 64 + 728 =
  // 792. The count is widened first so the product is not computed as int.
  const long long end = static_cast<long long>(h.e_phoff) + static_cast<long long>(h.e_phnum) * h.e_phentsize;
  // The entry size must match exactly, because the loop below steps by sizeof(Phdr).
  if (h.e_phnum == 0 || end > size || h.e_phentsize != sizeof(Phdr)) return "a truncated binary";
  for (int k = 0; k < h.e_phnum; ++k) {
    Phdr ph{};
    const auto at = static_cast<off_t>(h.e_phoff + static_cast<std::size_t>(k) * sizeof(Phdr));
    // Read from the file, since the table may lie beyond the bytes held in head.
    if (pread(fd, &ph, sizeof ph, at) != static_cast<ssize_t>(sizeof ph)) return "a truncated binary";
    // A loadable segment at offset 4096 with 8192 bytes ends at 12288, so a file of 10000 bytes is
    // refused; one ending exactly at the file's size passes. Only bytes stored in the file count,
    // as p_memsz may rightly be larger.
    if (ph.p_type == PT_LOAD && static_cast<long long>(ph.p_offset + ph.p_filesz) > size) {
      char why[128];
      std::snprintf(why, sizeof why, "a truncated binary (a segment ends at byte %lld of a file of %lld)",
                    static_cast<long long>(ph.p_offset + ph.p_filesz), size);
      return std::string(why);
    }
  }
  return std::nullopt;
}

}  // namespace

bool executable_file(const std::string& path) {
  struct stat st {};
  // The regular-file test is needed because a folder with search permission passes access with
  // X_OK too.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Writes exe only on success, so a failed search leaves the caller's value as it was.
Error find_program(const std::string& name, std::string& exe, const char* search) {
  if (name.find('/') != std::string::npos) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) return std::string(std::strerror(errno));
    if (!executable_file(name)) return std::string("not an executable file");
    exe = name;
    return std::nullopt;
  }
  const char* env = search != nullptr ? search : std::getenv("PATH");
  const std::string path = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
  // With "/a::/b" the folders tried are "/a", "." and "/b". A match that is not an executable
  // regular file is passed over and the search goes on.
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
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::string(std::strerror(errno));
  struct stat st {};
  std::string head(256, '\0');
  const ssize_t got = fstat(fd, &st) == 0 ? pread(fd, head.data(), head.size(), 0) : -1;
  // Saved before close, which may overwrite errno.
  const int err = errno;
  if (got < 0) {
    close(fd);
    return std::string(std::strerror(err));
  }
  // Cut to the bytes really read, so that the size checks below see a short file as short.
  head.resize(static_cast<std::size_t>(got));
  if (head.size() >= EI_NIDENT && head.compare(0, SELFMAG, ELFMAG) == 0) {
    const Error e = elf_problem(fd, head, st.st_size);
    close(fd);
    return e;
  }
  close(fd);
  // Reached with the magic only when the file is shorter than the ELF identification. The literal
  // is split because the hex escape would otherwise take the E as another digit.
  if (head.rfind("\x7f"
                 "ELF",
                 0) == 0)
    return std::string("a truncated binary");
  if (!S_ISREG(st.st_mode) || access(file.c_str(), X_OK) != 0) return std::string("not an executable file");
  if (head.rfind("#!", 0) != 0)
    return std::string("not a program (neither a binary nor a script that starts with #!)");
  // With no newline in the bytes read, the line is all of them.
  const std::string line = head.substr(0, head.find('\n'));
  if (line.find('\r') != std::string::npos)
    return std::string(
        "its #! line ends in CR LF (a CR would be part of the interpreter's name or argument)");
  std::vector<std::string> words;  // the interpreter and its arguments
  // Starts past the "#!". For "#! /bin/sh -e" the words are "/bin/sh" (3 to 10) and "-e"; the last
  // word sets at to npos, and the next search from there ends the loop.
  for (std::size_t at = 2; (at = line.find_first_not_of(" \t", at)) != std::string::npos;) {
    const std::size_t end = line.find_first_of(" \t", at);
    words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end;
  }
  if (words.empty()) return std::string("no interpreter after #!");
  // Tested as a path, without a PATH search, as the kernel takes it.
  if (!executable_file(words[0])) return "its interpreter " + words[0] + " is not an executable file";
  // `#!/usr/bin/env NAME`: NAME is searched on PATH when the script starts, so it is searched now.
  const std::size_t slash = words[0].rfind('/');
  if (words[0].substr(slash == std::string::npos ? 0 : slash + 1) == "env") {
    std::size_t k = 1;
    while (k < words.size() && words[k][0] == '-')  // `env -S NAME ARGS`, and the like
      ++k;
    // A word with '=' is a variable assignment to env, not a program, so nothing is searched then.
    if (k < words.size() && words[k].find('=') == std::string::npos) {
      std::string exe;
      if (find_program(words[k], exe))
        return "its interpreter " + words[k] + " (through " + words[0] + ") is not on PATH";
    }
  }
  return std::nullopt;
}
