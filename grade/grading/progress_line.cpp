// "\r\033[K" goes back to the line's start and clears it; the text is shown as the terminal
// would show it (no control characters of a solution's name reach it raw).
#include "progress_line.h"

#include <unistd.h>

#include <cstdio>

#include "printable.h"

ProgressLine::ProgressLine(bool wanted) : on_(wanted && isatty(STDERR_FILENO) == 1) {}

void ProgressLine::show(const std::string& text) const {
  if (!on_) return;
  std::fprintf(stderr, "\r\033[K%s", text.c_str());
  std::fflush(stderr);
}

void ProgressLine::erase() const {
  if (on_) std::fputs("\r\033[K", stderr);
}

std::string folder_progress(std::size_t done, std::size_t solutions, std::size_t cases_done,
                            std::size_t cases, const std::string& running) {
  return formatted("[%zu/%zu solutions, %zu/%zu cases] %s", done, solutions, cases_done, solutions * cases,
                   shown(running).c_str());
}
