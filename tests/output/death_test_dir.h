#pragma once
// A directory for death tests. They run the test again in a child process ("threadsafe"), SetUp
// included: the child finds the parent's directory in the environment, so both expect the same
// names; only the parent removes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/temp_dir.h"

class DeathTestDir : public testing::Test {
 protected:
  static constexpr const char* kDirVariable = "QUORIX_OUTPUT_DEATH_DIR";
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (const char* inherited = std::getenv(kDirVariable)) {
      dir_ = inherited;
      return;
    }
    owner_.emplace();
    dir_ = owner_->path();
    setenv(kDirVariable, dir_.c_str(), 1);
  }
  void TearDown() override {
    if (!owner_) return;
    unsetenv(kDirVariable);
    owner_.reset();
  }

  std::string dir_;
  std::optional<qtest::TempDir> owner_;  // the parent's; a child has none
};
