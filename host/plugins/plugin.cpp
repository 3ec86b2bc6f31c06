// plugin.cpp - loading a PIP and resolving its entry points.
//
// The module is loaded by its absolute, symlink-free name, so one file is one module however
// it was named; its module table gives the module's name. Every entry point must answer by
// ordinal and by name alike before the record is filled.
#include "plugins/plugin.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <os2ext.h>

namespace mirravane {

namespace {

struct PluginEntry {
  const char* name;
  ULONG ordinal;
};

// The seven entry points of a PIP with the ordinals the interface gives them.
const PluginEntry kPluginEntries[7] = {
    {"pipCustom", 1}, {"pipSend", 2},    {"pipIntro", 3},   {"pipSetup", 4},
    {"pipInit", 5},   {"pipReceive", 6}, {"pipCleanup", 7},
};

std::string ProgramFolder() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::string path(self, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/'));
}

std::string LoadErrorText(APIRET rc) {
  switch (rc) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_MOD_NOT_FOUND:
      return "not found";
    case ERROR_INVALID_NAME:
      return "not an absolute path";
    case ERROR_BAD_EXE_FORMAT:
      return "not a whole plug-in module";
    default:
      return "cannot be loaded (error " + std::to_string(rc) + ")";
  }
}

// An entry point as the platform's generic PFN, turned into its real type. The detour over
// void(*)(void) is the sanctioned way to convert between unrelated function pointer types.
template <typename F>
F EntryCast(PFN pfn) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(pfn));
}

}  // namespace

std::string PluginFolder() {
  if (const char* chosen = std::getenv("MIRRAVANE_PLUGIN_DIR"); chosen != nullptr && *chosen)
    return chosen;
  std::string folder = ProgramFolder();
  return folder.empty() ? "" : folder + "/" MIRRAVANE_PLUGIN_RELDIR;
}

Plugin::~Plugin() {
  if (module_ != 0) DosFreeModule(module_);
}

std::string Plugin::protocol_name() const {
  return FieldText(plug_.PlugName, sizeof plug_.PlugName);
}

std::string Plugin::description() const {
  return FieldText(plug_.PlugDescription, sizeof plug_.PlugDescription);
}

bool Plugin::Load(const std::string& path, std::string* error) {
  char resolved[PATH_MAX];
  if (path.empty() || realpath(path.c_str(), resolved) == nullptr) {
    *error = std::strerror(path.empty() ? ENOENT : errno);
    return false;
  }
  std::string name = resolved;
  CHAR failed[512] = "";
  APIRET rc = DosLoadModule(failed, sizeof failed, name.c_str(), &module_);
  if (rc != NO_ERROR) {
    *error = LoadErrorText(rc);
    // What was missing, or what is wrong with the file ("cut short: a segment ends past the
    // file"), where the loader said.
    if ((rc == ERROR_MOD_NOT_FOUND && failed[0] != '\0' &&
         std::strcmp(failed, name.c_str()) != 0) ||
        (rc == ERROR_BAD_EXE_FORMAT && failed[0] != '\0'))
      *error += std::string(" (") + failed + ")";
    module_ = 0;
    return false;
  }
  CHAR file[PATH_MAX] = "";
  DosQueryModuleName(module_, sizeof file, file);
  char real[PATH_MAX];
  file_ = realpath(file, real) != nullptr ? real : file;
  if (const OS2MODULETABLE* table = Os2QueryModuleTable(module_); table != nullptr) {
    module_name_ = table->name != nullptr ? table->name : "";
    module_description_ = table->description != nullptr ? table->description : "";
  }

  PFN entries[7] = {};
  for (int i = 0; i < 7; ++i) {
    const PluginEntry& e = kPluginEntries[i];
    PFN by_ordinal = nullptr;
    PFN by_name = nullptr;
    if (DosQueryProcAddr(module_, e.ordinal, nullptr, &by_ordinal) != NO_ERROR ||
        DosQueryProcAddr(module_, 0, e.name, &by_name) != NO_ERROR) {
      *error =
          std::string("no entry point ") + e.name + " (ordinal " + std::to_string(e.ordinal) + ")";
      return false;
    }
    if (by_ordinal != by_name) {
      *error = "ordinal " + std::to_string(e.ordinal) + " is not " + e.name;
      return false;
    }
    entries[i] = by_ordinal;
  }
  plug_.hmPlugDll = module_;
  plug_.pipCustom = EntryCast<PFNPIPCALL>(entries[0]);
  plug_.pipSend = EntryCast<PFNPIPXFER>(entries[1]);
  plug_.pipIntro = EntryCast<PFNPIPCALL>(entries[2]);
  plug_.pipSetup = EntryCast<PFNPIPCALL>(entries[3]);
  plug_.pipInit = EntryCast<PFNPIPCALL>(entries[4]);
  plug_.pipReceive = EntryCast<PFNPIPXFER>(entries[5]);
  plug_.pipCleanup = EntryCast<PFNPIPCALL>(entries[6]);
  return true;
}

}  // namespace mirravane
