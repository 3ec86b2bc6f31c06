// screen_module.h - the full-screen parts of the program (the interactive terminal and the tty
// presentation backend, with ncurses and libvterm behind them) in a module of their own.
//
// A batch command that draws nothing never maps the module or its libraries: the program loads
// it with dlopen the first time something is shown on a terminal, from its private library
// folder (lib/mirravane/ beside bin/, in the build tree and installed). The module's functions
// call back into the program, which exports its own symbols for them. The program and the
// module are built together; the table's size tells a module from another build.
#pragma once

#include <os2.h>

#include <cstddef>
#include <memory>
#include <string>

#include "line/line.h"

namespace os2::present {
class Backend;
}
namespace os2::tty {
class TtyBackend;
}

namespace mirravane {

// The terminal's run is the application's (app/host_context.h): known here by name only, since
// this layer loads the module and calls it, nothing more.
struct CommandResult;
struct HostContext;

// What the program calls in the module: the tty backend's life and the terminal's run.
struct ScreenModule {
  std::size_t size;  // sizeof(ScreenModule) as the module was built
  os2::tty::TtyBackend* (*create_backend)();
  void (*destroy_backend)(os2::tty::TtyBackend* tty);
  os2::present::Backend* (*as_backend)(os2::tty::TtyBackend* tty);
  // TtyBackend::Start, Stop, started, InputFd and SetHostWindow.
  APIRET (*start)(os2::tty::TtyBackend* tty, std::string* error);
  void (*stop)(os2::tty::TtyBackend* tty);
  bool (*started)(const os2::tty::TtyBackend* tty);
  int (*input_fd)(const os2::tty::TtyBackend* tty);
  void (*set_host_window)(os2::tty::TtyBackend* tty, HWND frame);
  // TtyBackend::RestoreTerminal: async-signal-safe, for the fatal-signal handlers.
  void (*restore_terminal)(const os2::tty::TtyBackend* tty) noexcept;
  // RunTerminal (terminal/terminal_mode.h).
  CommandResult (*run_terminal)(HostContext& host, os2::tty::TtyBackend& tty,
                                std::unique_ptr<Line>& line, const LineChoice& choice,
                                int escape_key);
};

// The module's file name, and the one symbol it exports.
inline constexpr const char kScreenModuleFile[] = "libmirravane_screen.so";
inline constexpr const char kScreenModuleEntry[] = "mirravane_screen_module";
using ScreenModuleEntry = const ScreenModule* (*)();

// The loaded module (loaded on the first call, then kept for the process's life); null with a
// one-line reason in *error when the module is missing, broken or from another build.
const ScreenModule* LoadScreenModule(std::string* error);

// Where the program looks for the module: its library folder, found from its own path.
std::string ScreenModulePath();

}  // namespace mirravane
