// screen_entry.cpp - the screen module's one entry: the table the program calls through.
#include <tty_backend.h>

#include "terminal/terminal_mode.h"
#include "ui/screen_module.h"

// Its own namespace: in a unity batch these short names meet the terminal's.
namespace mirravane::screen_entry {

namespace {

using os2::tty::TtyBackend;

TtyBackend* CreateBackend() { return new TtyBackend(); }
void DestroyBackend(TtyBackend* tty) { delete tty; }
os2::present::Backend* AsBackend(TtyBackend* tty) { return tty; }
APIRET Start(TtyBackend* tty, std::string* error) { return tty->Start(error); }
void Stop(TtyBackend* tty) { tty->Stop(); }
bool Started(const TtyBackend* tty) { return tty->started(); }
int InputFd(const TtyBackend* tty) { return tty->InputFd(); }
void SetHostWindow(TtyBackend* tty, HWND frame) { tty->SetHostWindow(frame); }
void RestoreTerminal(const TtyBackend* tty) noexcept { tty->RestoreTerminal(); }

constexpr ScreenModule kScreenModule = {
    sizeof(ScreenModule),
    CreateBackend,
    DestroyBackend,
    AsBackend,
    Start,
    Stop,
    Started,
    InputFd,
    SetHostWindow,
    RestoreTerminal,
    mirravane::RunTerminal,
};

}  // namespace

}  // namespace mirravane::screen_entry

extern "C" __attribute__((visibility("default"))) const mirravane::ScreenModule*
mirravane_screen_module() {
  return &mirravane::screen_entry::kScreenModule;
}
