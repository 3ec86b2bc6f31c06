// lock_dir_environment.cpp - every line test keeps its lock files in a folder of its own.
//
// The device lines take FHS lock files; pointed at a temporary folder through
// MIRRAVANE_LOCK_DIR for the whole run, the tests never touch the system's /var/lock. Tests
// about lock files point it at a folder of their own on top of this one.
#include "line_test_util.h"

#include <gtest/gtest.h>

#include <memory>

namespace mirravane::testing {
namespace {

class LockDirEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    setenv("MIRRAVANE_LOCK_DIR", dir_->path.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("MIRRAVANE_LOCK_DIR");
    dir_.reset();
  }

 private:
  std::unique_ptr<TempDir> dir_;
};

// gtest takes ownership of the environment.
[[maybe_unused]] ::testing::Environment* const kLockDir =
    ::testing::AddGlobalTestEnvironment(new LockDirEnvironment);

}  // namespace
}  // namespace mirravane::testing
