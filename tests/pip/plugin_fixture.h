// plugin_fixture.h - the built plug-in loaded as a host loads it, for tests of its entry points.
//
// The library is opened through the platform's module calls and every entry point is resolved
// by its ordinal, so these tests also prove the module's export table. Each test gets fresh
// records and its own profile file in a temporary folder (USER_INI), so settings never leak
// between tests or into the user's real profile.
#pragma once

#include <gtest/gtest.h>

#include <os2ext.h>
#include <pip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace piptest {

inline std::string PluginPath() { return std::string(MIRRAVANE_PLUGIN_DIR) + "/pipascii.so"; }

struct Entries {
  PFNPIPCALL pipIntro, pipInit, pipSetup, pipCleanup, pipCustom;
  PFNPIPXFER pipSend, pipReceive;
};

// The plug-in loaded as a host loads it, with fresh records and a profile of its own.
class LoadedPlugin {
 public:
  void Load() {
    char tmpl[] = "/tmp/piptest-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ini_ = dir_ + "/user.ini";
    setenv("USER_INI", ini_.c_str(), 1);

    CHAR failed[256] = "";
    ASSERT_EQ(DosLoadModule(failed, sizeof failed, PluginPath().c_str(), &hmod_), NO_ERROR)
        << failed;
    e_.pipCustom = Resolve<PFNPIPCALL>(1);
    e_.pipSend = Resolve<PFNPIPXFER>(2);
    e_.pipIntro = Resolve<PFNPIPCALL>(3);
    e_.pipSetup = Resolve<PFNPIPCALL>(4);
    e_.pipInit = Resolve<PFNPIPCALL>(5);
    e_.pipReceive = Resolve<PFNPIPXFER>(6);
    e_.pipCleanup = Resolve<PFNPIPCALL>(7);

    std::memset(&pps_, 0, sizeof pps_);
    pps_.PipVersion = PIP_VERSION;
    std::memset(&ppp_, 0, sizeof ppp_);
    ppp_.hmPlugDll = hmod_;
  }

  void Unload() {
    if (ppp_.PlugPrivate != nullptr) {
      pps_.PipVersion = PIP_VERSION;
      e_.pipCleanup(&pps_, &ppp_);
    }
    if (hmod_ != 0) DosFreeModule(hmod_);
    hmod_ = 0;
    unsetenv("USER_INI");
    std::filesystem::remove_all(dir_);
  }

  template <typename F>
  F Resolve(ULONG ordinal) {
    PFN pfn = nullptr;
    EXPECT_EQ(DosQueryProcAddr(hmod_, ordinal, nullptr, &pfn), NO_ERROR) << ordinal;
    return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(pfn));
  }

  HMODULE hmod_ = 0;
  Entries e_{};
  PIP_SOCKET pps_;
  PIP_PLUG ppp_;
  std::string dir_;
  std::string ini_;
};

class PluginTest : public ::testing::Test, protected LoadedPlugin {
 protected:
  void SetUp() override { Load(); }
  void TearDown() override { Unload(); }
};

}  // namespace piptest
