#pragma once
// A fresh temporary directory that is the current directory while the object lives (the reader
// writes its raw log "log.N" into the current directory). Each test runs in its own process under
// ctest, so changing directory is safe.
#include <string>

#include "support/temp_dir.h"

namespace rx {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();  // back to the previous directory; the scratch one goes with dir_
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return dir_.path(); }

 private:
  qtest::TempDir dir_;  // declared first: removed only after the destructor has left it
  std::string previous_;
};

}  // namespace rx
