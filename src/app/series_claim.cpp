/*
 * Keeps two recorders from writing the same output series, through an flock on a lock file keyed
 * by the series' absolute pattern. claim_output_series builds that pattern, opens the lock file
 * and tries the lock. A lock held elsewhere ends the process, while other failures print a warning
 * and let the recording go on unprotected.
 */
#include "app/series_claim.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/run_lock.h"
#include "base/status_line.h"

namespace {
constexpr const char* kSeriesKind = "series";
constexpr const char* kStandardOutputName = "-";

std::string current_folder() {
  char folder[PATH_MAX];
  return getcwd(folder, sizeof folder) != nullptr ? folder : ".";
}

// The folder part of a path made absolute: resolved where it exists, else written out from the
// working directory.
std::string absolute_folder(const std::string& folder) {
  // Resolving links and ".." gives two spellings of one existing folder the same key, and so the
  // same lock.
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) != nullptr) return resolved;
  return folder[0] == '/' ? folder : current_folder() + "/" + folder;
}
}  // namespace

std::string series_pattern(const char* basename, const char* extension) {
  const std::string path = basename;
  const size_t slash = path.rfind('/');
  // In /rec, "film" with extension "ts" becomes /rec/film*.ts; "/film" needs its own case, as the
  // part before its slash is empty.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string absolute = absolute_folder(folder);
  if (absolute.back() != '/') absolute += '/';
  return absolute + name + "*." + extension;
}

void claim_output_series(const char* basename, const char* extension) {
  if (std::strcmp(basename, kStandardOutputName) == 0) return;
  const std::string series = series_pattern(basename, extension);
  std::string reason;
  // Held until the process ends: the descriptor is never closed.
  const int fd = open_lock_file(kSeriesKind, series, reason);
  if (fd < 0) {
    print_line("WARNING: %s: a second recorder into %s would not be refused", reason.c_str(), series.c_str());
    return;
  }
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for the other
  // recorder to end.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return;
  if (errno == EWOULDBLOCK) {
    print_line("another recorder is writing the series %s", series.c_str());
    std::exit(EXIT_FAILURE);
  }
  print_line("WARNING: %s: flock: %s: a second recorder into it would not be refused", series.c_str(),
             std::strerror(errno));
}
