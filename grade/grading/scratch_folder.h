// A folder of the grader's own, made new under a parent folder and removed with everything in it
// when its one owner lets it go. Invariant: a ScratchFolder that holds a path made that folder
// and is its only owner (move-only). Cost: a mkdtemp to make, a walk of the tree to remove.
#pragma once

#include <sys/types.h>

#include <string>

#include "results.h"

class ScratchFolder {
 public:
  ScratchFolder() = default;  // none yet
  ScratchFolder(ScratchFolder&& o) noexcept;
  ScratchFolder& operator=(ScratchFolder&& o) noexcept;
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();  // removes it with everything in it

  // Makes parent/NAME-XXXXXX with `mode` and keeps its real path; `what` names it in the error
  // ("the builds"). Precondition: none made yet.
  [[nodiscard]] Error make(const std::string& parent, const std::string& name, mode_t mode,
                           const std::string& what);
  // Its real path; "" while none is made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The parent of scratch folders: TMPDIR when set and not empty, else /tmp.
std::string temp_parent();
