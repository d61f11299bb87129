// The progress line of a grading: one line on standard error, rewritten in place, only when
// standard error is a terminal; erased before every line of the grading's own, so the two never
// mix. Cost: one write per show.
#pragma once

#include <cstddef>
#include <string>

class ProgressLine {
 public:
  // On when standard error is a terminal, unless told off (a session whose own lines show the
  // progress).
  explicit ProgressLine(bool wanted = true);

  // Shows text in place of what the line showed.
  void show(const std::string& text) const;
  // Erases the line (nothing when off).
  void erase() const;

 private:
  bool on_;
};

// The folder's progress: "[2/5 solutions, 20/50 cases] accepted/direct".
std::string folder_progress(std::size_t done, std::size_t solutions, std::size_t cases_done,
                            std::size_t cases, const std::string& running);
