// presentation.h - who stands in for the person at the screen: a terminal, a script, or nobody.
//
// With a --script or --set the headless backend acts out the steps (the script's, then each
// --set as a person would make it, then the default button); on a terminal the tty backend
// draws the windows and takes keys and clicks; with neither, dialogs cannot be answered, so
// the host says so instead of waiting, and messages go to standard output.
// Keys the terminal delivered that nothing read are discarded on every way out (Stop, signals).
#pragma once

#include <os2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace os2::tty {
class TtyBackend;
}

namespace mirravane {

struct ScreenModule;

class Presentation {
 public:
  Presentation();
  ~Presentation();
  Presentation(const Presentation&) = delete;
  Presentation& operator=(const Presentation&) = delete;

  // Chooses and starts the backend for the command in options; false with a message. A step
  // that fails (a label no control has, a value the dialog refuses) ends the program with one
  // line naming it, before anything is stored.
  bool Start(const Options& options, std::string* error);
  // After setup: "" when every --set was made and the default button pressed, else the line
  // that says which was not (the dialog closed before it, as when a script pressed Cancel).
  std::string UnmadeSettings() const;
  // The module whose dialog the --set steps answer, for their messages ("PIPLINE").
  void SetPluginName(std::string name);
  // send --set: runs dialog (the plug-in's options dialog, returning false when it did not
  // show) with a headless person of its own answering it with each of set and then its
  // default button, whoever else stands at the screen. "" when every one was made, else the
  // line that says which was not; a value the dialog refuses ends the program as in setup.
  std::string AnswerSettings(const std::vector<std::string>& set,
                             const std::function<bool()>& dialog);
  void Stop();

  // Whether a person (or a script) can answer a dialog.
  // The terminal backend when the windows are drawn on a terminal, else null.
  os2::tty::TtyBackend* tty();
  // The screen module the terminal backend came from, when there is one (else null).
  const ScreenModule* screen();
  // Whether the terminal backend runs and draws the windows.
  bool drawing();
  // The host's own frame, which the terminal backend leaves to the host's painter.
  void SetHostWindow(HWND frame);

  // The terminal's input while the tty backend runs (a wait polls it to serve keys); else -1.
  int InputFd();

  void InfoMessage(HWND owner, const char* text);
  void ErrorMessage(HWND owner, const char* text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool interactive_ = false;
};

// A labelled control of a dialog and what it holds, in the words `--set LABEL=VALUE` takes:
// an entry field's text, a check box's on or off, the chosen radio button's text.
struct DialogValue {
  std::string label;
  std::string value;
};

// Runs dialog (which shows a modal dialog and returns once it has closed; false when it did
// not show) with a headless person of its own at the screen who reads every labelled control
// of the dialog and cancels it. The values in the dialog's order; nullopt with *why when no
// dialog showed or it could not be read.
std::optional<std::vector<DialogValue>> ReadDialogValues(const std::function<bool()>& dialog,
                                                         std::string* why);

// The errno of the first write of a message to standard output that failed (a full disk, a
// closed pipe), else 0; main reports it as the command's failure.
int StandardOutputError();

// Restores the terminal if a drawing backend changed it, and throws away the keys typed and
// not yet read, so they never reach the shell after the program. Async-signal-safe.
void RestorePresentation() noexcept;

}  // namespace mirravane
