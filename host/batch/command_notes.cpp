// command_notes.cpp - the words a batch transfer says besides its outcome.
#include "batch/command_notes.h"

#include <iostream>

#include "batch/batch_output.h"
#include "pipcall/plugin_run.h"
#include "plugins/held_profile_writes.h"
#include "text/message_lines.h"
#include "text/printable.h"
#include "ui/presentation.h"

namespace mirravane {

// Carries a batch command's remarks to stderr and its transfer figures to the progress line. Note
// either queues a text in host.notes or passes it to Say, which prefers BatchOutput because that
// clears the progress line first.
void Say(HostContext& host, const std::string& text) {
  if (host.output != nullptr)
    host.output->Message(text);
  else
    std::cerr << "mirravane: " << text << "\n";
}

void Note(HostContext& host, const std::string& text) {
  if (host.windows_on_terminal)
    host.notes.push_back(text);
  else
    Say(host, text);
}

std::string UnreadableProfileText(const std::string& error, std::string_view nothing) {
  return WrapAfterName(Printable(error) + "; " + std::string(nothing));
}

void SayStoredPlugin(HostContext& host) {
  if (!host.plugin_from_profile) return;
  Note(host, "using " + ShownText(host.plugin.protocol_name(), 20) + " (" +
                 ShownText(host.plugin.module_name(), 20) +
                 "), the plug-in last chosen in the terminal");
}

std::string ApplyRunSettings(HostContext& host, const PluginRun& run, HeldProfileWrites* held) {
  const std::vector<std::string>& set = host.options.set;
  if (set.empty()) return "";
  if (host.presentation == nullptr) return "--set needs the options dialog, which cannot show";
  // Held before the dialog runs, since its OK stores the settings; held is the caller's, so the
  // hold outlasts this call.
  held->Hold();
  host.presentation->SetPluginName(host.plugin.module_name());
  std::string unmade = host.presentation->AnswerSettings(set, [&] { return run.Setup() == 0; });
  if (!unmade.empty()) return unmade;
  constexpr std::string_view kHead = "for this run, not stored: ";
  std::string list;
  for (const std::string& s : set) list += (list.empty() ? "" : ", ") + s;
  // The list gets 80 - 11 - 26 = 43 columns, so prefix, head and list fit one line.
  Note(host, std::string(kHead) +
                 ShownText(list, 80 - std::string_view("mirravane: ").size() - kHead.size()));
  return "";
}

bool TransferProgress::Show(ULONG action, const PIP_XFER* x) {
  if (out_ == nullptr) return true;
  if (action == PIP_TW_CLOSE || x == nullptr) {
    out_->EndProgress();
    // Forgetting the name lets the same file start a new progress line after a close.
    file_.clear();
    return true;
  }
  std::string file = x->szFile;
  // The number is compared too, so two files of the same name in a row each start afresh.
  if (!file.empty() && (file != file_ || x->ulFile != number_)) {
    std::string name = Printable(file);
    if (x->ulFiles > 1)
      name += " (" + std::to_string(x->ulFile) + " of " + std::to_string(x->ulFiles) + ")";
    out_->StartProgress(name, x->ulTotal);
    file_ = file;
    number_ = x->ulFile;
  }
  // Must follow StartProgress, which sets the count back to 0.
  out_->UpdateProgress(x->ulBytes);
  return true;
}

}  // namespace mirravane
