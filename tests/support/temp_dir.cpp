/*
 * Lists a folder's entries and gives each TempDir object a fresh directory, whose path it keeps
 * until remove() or the destructor deletes the tree.
 */
#include "temp_dir.h"

#include <dirent.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace qtest {

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp writes the final name over the X's in place, so the pattern must be a writable string;
  // afterwards it is the path.
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quorix-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() { remove(); }

void TempDir::remove() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}

}  // namespace qtest
