/*
 * Rewrites the caller's base name in place when stat finds a directory there.
 */
#include "output/series_base_name.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "base/run_settings.h"

bool place_series_in_folder(char* basename, size_t max_length) {
  struct stat status;
  if (stat(basename, &status) != 0 || !S_ISDIR(status.st_mode)) return true;
  std::string inside = basename;
  if (inside.back() != '/') inside += '/';
  inside += kDefaultBasename;
  if (inside.size() > max_length) return false;
  // The copy includes the terminating null, so the buffer must hold max_length + 1 bytes.
  std::memcpy(basename, inside.c_str(), inside.size() + 1);
  return true;
}
