// hermetic_home.cpp - the per-process test world behind every test program.
//
// The user's own home is known from the password database and from HOME as it was at start;
// both are remembered so that a later setenv cannot smuggle either back unnoticed. The folder
// is removed at exit unless MIRRAVANE_TEST_KEEP is set (to look at what a test left).
#include "hermetic_home.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace testsupport {
namespace {

std::string g_root;
pid_t g_owner = 0;  // a forked child that exits must not take the world with it
std::string g_real_home;
std::string g_start_home;

std::string Canonical(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : p.string();
}

bool Under(const std::string& path, const std::string& folder) {
  if (folder.empty() || folder == "/") return false;
  const std::string p = Canonical(path), f = Canonical(folder);
  return p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/');
}

void RemoveRoot() {
  if (g_root.empty() || getpid() != g_owner || std::getenv("MIRRAVANE_TEST_KEEP") != nullptr)
    return;
  std::error_code ec;
  std::filesystem::remove_all(g_root, ec);
}

[[noreturn]] void Refuse(const char* what) {
  std::fprintf(stderr, "test support: %s; refusing to run the program against it\n", what);
  std::_Exit(3);
}

}  // namespace

void EnterHermeticHome() {
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr)
    g_real_home = pw->pw_dir;
  if (const char* home = std::getenv("HOME")) g_start_home = home;

  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/mirravane-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("test support: mkdtemp");
    std::exit(3);
  }
  g_root = pattern;
  g_owner = getpid();
  const std::string home = g_root + "/home";
  for (const char* sub : {"/home/.config", "/home/.cache", "/home/.local/share",
                          "/home/.local/state", "/locks", "/work"})
    std::filesystem::create_directories(g_root + sub);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
  setenv("MIRRAVANE_LOCK_DIR", (g_root + "/locks").c_str(), 1);
  for (const char* name : {"USER_INI", "MIRRAVANE_CONFIG", "OS2_DRIVES", "TMUX", "TMUX_PANE"})
    unsetenv(name);
  // Files a test names without a folder land in the test world too.
  if (chdir((g_root + "/work").c_str()) != 0) {
    std::perror("test support: chdir");
    std::exit(3);
  }
  std::atexit(RemoveRoot);
}

const std::string& HermeticRoot() { return g_root; }

void RequireHermeticHome() {
  const char* home = std::getenv("HOME");
  if (g_root.empty()) Refuse("the test world was never made (EnterHermeticHome)");
  if (home == nullptr || home[0] == '\0') Refuse("HOME is not set");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  for (const std::string& real : {g_real_home, g_start_home}) {
    if (real.empty()) continue;
    if (Under(home, real) && !Under(home, g_root)) Refuse("HOME is the user's own home");
    if (xdg != nullptr && Under(xdg, real) && !Under(xdg, g_root))
      Refuse("XDG_CONFIG_HOME is in the user's own home");
  }
}

}  // namespace testsupport
