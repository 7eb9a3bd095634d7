#include "scratch_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace rx {

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quorix-rx-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
    return;
  }
  path_ = name.data();
  previous_ = std::filesystem::current_path().string();
  if (chdir(path_.c_str()) != 0) ADD_FAILURE() << "cannot change to " << path_;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  if (chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot change back to " << previous_;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace rx
