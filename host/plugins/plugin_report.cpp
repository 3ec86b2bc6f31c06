// plugin_report.cpp - the plug-in listing and the version lines.
//
// The listing's first column is the mark and the protocol name, the second the module name,
// so a script (the bash completion among them) can take both from the lines that begin with
// "* " or "  " followed by a name. Columns are as wide as the longest name.
#include "plugins/plugin_report.h"

#include <algorithm>
#include <cstdio>

namespace mirravane {
namespace {

std::string Pad(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

}  // namespace

void PrintPluginList(std::ostream& out, const PluginSet& plugins, const std::string& choice_error) {
  out << "plug-in folder: " << plugins.folder() << "\n";
  if (plugins.plugins().empty()) out << "no plug-ins could be loaded\n";
  std::size_t name_width = 4, module_width = 6;
  for (const auto& p : plugins.plugins()) {
    name_width = std::max(name_width, p->protocol_name().size() + 2);
    module_width = std::max(module_width, p->module_name().size() + 2);
  }
  for (std::size_t i = 0; i < plugins.plugins().size(); ++i) {
    const Plugin& p = *plugins.plugins()[i];
    out << (i == plugins.current_index() ? "* " : "  ") << Pad(p.protocol_name(), name_width)
        << Pad(p.module_name(), module_width) << p.description() << "\n";
    out << std::string(2 + name_width, ' ') << p.file() << "\n";
  }
  if (!plugins.problems().empty()) {
    out << "not loaded:\n";
    for (const PluginProblem& problem : plugins.problems())
      out << "  " << problem.file << ": " << problem.reason << "\n";
  }
  if (plugins.current() != nullptr)
    out << "The plug-in in use is marked *; --pip NAME or Ctrl-A p picks another.\n";
  else if (!choice_error.empty())
    out << "None is in use: " << choice_error << "\n";
}

void PrintVersion(std::ostream& out, const PluginSet& plugins) {
  out << "mirravane " MIRRAVANE_VERSION "\n";
  for (const auto& p : plugins.plugins()) {
    char version[16];
    std::snprintf(version, sizeof version, "0x%02X",
                  static_cast<unsigned>(p->plug().PlugPipVersion) & 0xFFu);
    out << "plug-in " << p->protocol_name() << " (module " << p->module_name() << ", interface "
        << version << ")\n";
  }
}

}  // namespace mirravane
