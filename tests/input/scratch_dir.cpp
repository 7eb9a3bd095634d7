/*
 * Enters the temporary directory on construction and leaves it on destruction; a failed chdir
 * marks the test failed without throwing.
 */
#include "scratch_dir.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace rx {

ScratchDir::ScratchDir() : previous_(std::filesystem::current_path().string()) {
  if (chdir(path().c_str()) != 0) ADD_FAILURE() << "cannot change to " << path();
}

ScratchDir::~ScratchDir() {
  if (chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot change back to " << previous_;
}

}  // namespace rx
