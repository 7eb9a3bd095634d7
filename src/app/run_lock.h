#pragma once
// Lock files through which recorders that run at the same time see each other. A lock is held
// (flock) through an open file, so a recorder that is killed, even by SIGKILL, holds none: the
// system lets go of it, where a count in a file would stay counted.
#include <string>

// The folder of the lock files: $XDG_RUNTIME_DIR/quorix, else /run/quorix, else quorix-<uid> in
// the temporary directory ($TMPDIR, else /tmp), made where missing. Empty, with the reason, when
// none can be used.
std::string lock_directory(std::string& reason);

// The lock file of key (a host name, a path) of one kind ("receiver", "series"), opened for
// flock; -1 with the reason when it cannot be. The file's name is the kind and a digest of the
// key, so that no key (slashes, "..", any byte) reaches the file system as a name.
int open_lock_file(const char* kind, const std::string& key, std::string& reason);
