#include "app/run_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/byte_digest.h"

namespace {
constexpr mode_t kPrivateFolderMode = 0700;
// Readable by all, so that recorders of other users sharing /run/quorix can take the lock too
// (flock needs no write access).
constexpr mode_t kLockFileMode = 0644;
constexpr const char* kFolderName = "quorix";
constexpr const char* kSharedFolder = "/run/quorix";
constexpr const char* kDefaultTemporaryFolder = "/tmp";
constexpr int kDigestHexDigits = 16;

std::string absolute_environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : "";
}

// A folder that exists or was made, where this process may create files; in a folder others can
// write (the temporary one) only one of this user's own.
bool usable_folder(const std::string& path, bool must_own) {
  if (mkdir(path.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) return false;
  struct stat status;
  if (lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  if (must_own && status.st_uid != geteuid()) {
    errno = EPERM;  // another user's folder
    return false;
  }
  return access(path.c_str(), W_OK | X_OK) == 0;
}
}  // namespace

std::string lock_directory(std::string& reason) {
  const std::string runtime = absolute_environment("XDG_RUNTIME_DIR");
  if (!runtime.empty()) {
    const std::string folder = runtime + "/" + kFolderName;
    if (usable_folder(folder, false)) return folder;
  }
  if (usable_folder(kSharedFolder, false)) return kSharedFolder;
  std::string temporary = absolute_environment("TMPDIR");
  if (temporary.empty()) temporary = kDefaultTemporaryFolder;
  const std::string folder = temporary + "/" + kFolderName + "-" + std::to_string(geteuid());
  if (usable_folder(folder, true)) return folder;
  reason = "no folder for lock files (" + folder + ": " + std::strerror(errno) + ")";
  return "";
}

int open_lock_file(const char* kind, const std::string& key, std::string& reason) {
  const std::string folder = lock_directory(reason);
  if (folder.empty()) return -1;
  char name[kDigestHexDigits + 1];
  std::snprintf(name, sizeof name, "%016" PRIx64,
                byte_digest(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
  const std::string path = folder + "/" + kind + "-" + name + ".lock";
  const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode);
  if (fd < 0) reason = path + ": " + std::strerror(errno);
  return fd;
}
