// terminal_log.cpp - the session log from the terminal's keys: started with a name asked for in
// a dialog, stopped at once, and a write error shown on the status line.
//
// The log is --log's when it was given (opened before the terminal started), else one of the
// terminal's own; either way every byte read from the line reaches it, whoever read it (the
// loop, or the session during an upload). A write that fails (a full disk) closes the log and
// keeps the reason; the terminal says so once and goes on without it.
#include <unistd.h>

#include <ctime>

#include "text/printable.h"
#include "terminal/terminal.h"
#include "terminal/terminal_dialogs.h"

namespace mirravane {
namespace {

constexpr int kLogFailureSeconds = 15;

// mirravane-20261218-140307.log, for the time now.
std::string DefaultLogName() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[64];
  std::strftime(name, sizeof name, "mirravane-%Y%m%d-%H%M%S.log", &local);
  return name;
}

std::string CurrentFolder() {
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
}

}  // namespace

void Terminal::ToggleLog() {
  message_.clear();
  if (log_->is_open()) {
    std::string name = log_->path();
    if (log_->Close()) return Status({PathPart("log stopped: " + name, 0, "")}, 4);
    log_failure_shown_ = true;
    return Status("the log stopped: " + log_->error(), kLogFailureSeconds);
  }
  std::string folder = CurrentFolder();
  std::string shown_folder = folder.empty() ? ""
                                            : "in " + ShortenMiddle(Printable(folder), 52, true) +
                                                  " unless named otherwise";
  // The field shows the name as it is, to be edited; one that would not show as it is (a
  // control or an override in it) is not offered again.
  std::string start =
      log_name_.empty() || Printable(log_name_) != log_name_ ? DefaultLogName() : log_name_;
  std::string error;
  std::optional<std::string> chosen = AskLogName(
      host_.windows.frame(), start, shown_folder,
      [this](const std::string& name) {
        std::string why;
        return log_->Open(name, host_.options.log_timestamps, &why) ? std::string()
                                                                    : Printable(why);
      },
      &error);
  BackFromWindow();
  if (!chosen) {
    if (!error.empty()) Status(error);
    return;
  }
  log_name_ = *chosen;
  log_failure_shown_ = false;
  Status({PathPart("logging to " + *chosen, 0, "")}, 4);
}

void Terminal::LogReceived(std::span<const std::uint8_t> bytes) {
  if (!log_->is_open()) return;
  log_->Write(bytes);
  CheckLog();
}

void Terminal::ServeLog() {
  if (!log_->is_open()) return;
  log_->Tick();
  CheckLog();
}

void Terminal::CheckLog() {
  if (!log_->failed() || log_failure_shown_) return;
  log_failure_shown_ = true;
  Status("the log stopped: " + log_->error(), kLogFailureSeconds);
}

}  // namespace mirravane
