// plugin_set.cpp - discovery, introduction and choice of the host's plug-ins.
//
// Load only lists the candidate files; they are tried one at a time, in order, when a question
// needs one more (a choice by name stops at the first that answers to it). Each candidate file
// is tried once, by its identity (device and inode), so a symlink or a second --pip to one
// file costs nothing. What fails is recorded, never thrown: the listing shows it, and only a
// plug-in the user asked for by name or path makes its failure theirs.
#include "plugins/plugin_set.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace mirravane {
namespace {

// Marks a source that produced no plug-in. As the largest size_t it is never a valid position in
// plugins_.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool SameName(std::string_view a, std::string_view b) {
  // The sizes are compared first, so std::equal cannot read past the end of b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for a negative char, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The mask keeps at most eight digits, so -1 gives 0xFFFFFFFF, which fits text with its
// terminator.
std::string Hex(long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02lX", static_cast<unsigned long>(value) & 0xFFFFFFFFul);
  return text;
}

}  // namespace

void PluginSet::Load(const std::vector<std::string>& pip, const std::string& folder,
                     PIP_SOCKET& socket) {
  intro_socket_ = socket;
  for (const std::string& entry : pip)
    if (entry.find('/') != std::string::npos) steps_.push_back({entry, ""});

  // Normalising is textual and follows no symlinks: "/opt/x/../pips/" becomes "/opt/pips/", and
  // the next line drops the last slash but leaves a bare "/" alone.
  folder_ = folder.empty() ? folder : std::filesystem::path(folder).lexically_normal().string();
  if (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  if (folder_.empty() || folder_[0] != '/') {
    // Queued as a step, not put in problems_ at once, so it is reported after the failures of the
    // --pip files ahead of it.
    steps_.push_back({folder_.empty() ? "the plug-in folder" : folder_,
                      "the plug-in folder is not an absolute path"});
    return;
  }
  std::error_code ec;
  std::vector<std::string> files;
  // The error_code overloads keep a bad folder from throwing. An error part way through discards
  // the names gathered so far and leaves only the folder's fault.
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().extension() == ".so") files.push_back(it->path().string());
  }
  if (ec) {
    steps_.push_back({folder_, ec.message()});
    return;
  }
  // Directory order is unspecified; sorting settles which of two modules with the same name wins.
  std::sort(files.begin(), files.end());
  for (std::string& file : files) steps_.push_back({std::move(file), ""});
}

// True means a step was taken, not that a plug-in was gained: the step may have ended in a refusal
// or a repeated file.
bool PluginSet::LoadNext() const {
  if (next_step_ >= steps_.size()) return false;
  // The position moves on before the attempt, so a step is never retried.
  const Step& step = steps_[next_step_++];
  if (step.problem.empty())
    Add(step.file);
  else
    problems_.push_back({step.file, step.problem});
  return true;
}

void PluginSet::LoadAll() const {
  while (LoadNext()) {
  }
}

void PluginSet::Add(const std::string& path) const {
  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  if (exists) {
    for (const Seen& seen : seen_) {
      if (seen.device == st.st_dev && seen.inode == st.st_ino) {
        // A repeat shares the first naming's outcome, kNone included, and adds no second problem.
        sources_.push_back({path, sources_[seen.source].index});
        return;
      }
    }
    // The size is read before the push below, so it is the position this source is about to take.
    seen_.push_back({st.st_dev, st.st_ino, sources_.size()});
  }
  sources_.push_back({path, kNone});
  auto refuse = [&](std::string reason) { problems_.push_back({path, std::move(reason)}); };
  // A missing file goes on to Plugin::Load, which supplies the system's error text.
  if (exists && !S_ISREG(st.st_mode)) return refuse("not a regular file");

  auto plugin = std::make_unique<Plugin>();
  std::string why;
  if (!plugin->Load(path, &why)) return refuse(why);
  // Checked before pipIntro, so a duplicate is never introduced; returning destroys plugin, which
  // frees its module.
  for (const auto& other : plugins_)
    if (SameName(other->module_name(), plugin->module_name()))
      return refuse("module " + plugin->module_name() + " is already loaded from " + other->file());
  PIP_PLUG& ppp = plugin->plug();
  // A fresh copy each time, so nothing one pipIntro changes in it reaches the next plug-in.
  PIP_SOCKET socket = intro_socket_;
  if (LONG rc = ppp.pipIntro(&socket, &ppp); rc != 0)
    return refuse("refused the host's interface version " + Hex(PIP_VERSION) +
                  " (pipIntro returned " + std::to_string(rc) + ")");
  if ((ppp.PlugPipVersion & PIP_VERSION_MASK) != PIP_VERSION)
    return refuse("serves interface version " + Hex(ppp.PlugPipVersion) + ", not the host's " +
                  Hex(PIP_VERSION));
  // Taken before the push, the size is the new plug-in's index.
  sources_.back().index = plugins_.size();
  plugins_.push_back(std::move(plugin));
}

bool PluginSet::Choose(const std::vector<std::string>& pip, const std::string& stored,
                       std::string* error) {
  if (!pip.empty()) {
    const std::string& asked = pip.back();
    if (asked.find('/') != std::string::npos) {
      // sources_ fills only as steps run, so a path can be looked up only after all of them.
      LoadAll();
      for (auto s = sources_.rbegin(); s != sources_.rend(); ++s) {
        if (s->given != asked) continue;
        if (s->index != kNone) return Switch(s->index);
        break;
      }
      // Matches the path as written, so another name for an already refused file finds nothing
      // here and gets "not loaded".
      for (const PluginProblem& problem : problems_) {
        if (problem.file == asked) {
          *error = "plug-in " + asked + ": " + problem.reason;
          return false;
        }
      }
      *error = "plug-in " + asked + ": not loaded";
      return false;
    }
    if (Plugin* named = Find(asked); named != nullptr) return Switch(IndexOf(*named));
    std::string have;
    for (const auto& p : plugins())
      have += (have.empty() ? "" : ", ") + p->protocol_name() + " (" + p->module_name() + ")";
    *error = "no plug-in named '" + asked + "' (" +
             (have.empty() ? "none could be loaded" : "there are " + have) +
             "; see mirravane plugins)";
    return false;
  }
  for (const std::string& name : {stored, std::string("PIPASCII")}) {
    // An empty name would match a plug-in whose own name is empty.
    if (name.empty()) continue;
    if (Plugin* p = Find(name); p != nullptr) return Switch(IndexOf(*p));
  }
  // The failed search for PIPASCII has already tried every file, so index 0 is the first that
  // loaded.
  if (!plugins().empty()) return Switch(0);
  if (problems_.empty()) {
    *error = "no plug-ins in " + folder_;
  } else {
    *error = "no plug-in could be loaded: " + problems_[0].file + ": " + problems_[0].reason;
    if (problems_.size() > 1)
      *error += " (and " + std::to_string(problems_.size() - 1) + " more; see mirravane plugins)";
  }
  return false;
}

bool PluginSet::Switch(std::size_t index) {
  // An index already loaded passes without loading more: with two of five loaded, 1 is accepted at
  // once, while 4 loads the rest first.
  if (index >= plugins_.size() && index >= plugins().size()) return false;
  current_ = index;
  return true;
}

// The set keeps ownership; the pointer survives later loads because plugins_ holds unique_ptrs,
// which move without moving the Plugin.
Plugin* PluginSet::Find(std::string_view name) const {
  auto answers = [&](const Plugin& p) {
    return SameName(p.module_name(), name) || SameName(p.protocol_name(), name);
  };
  for (const auto& p : plugins_)
    if (answers(*p)) return p.get();
  // The first one that answers among those not loaded yet, loading no further.
  for (std::size_t had = plugins_.size(); LoadNext(); had = plugins_.size())
    if (plugins_.size() > had && answers(*plugins_.back())) return plugins_.back().get();
  return nullptr;
}

std::size_t PluginSet::IndexOf(const Plugin& plugin) const {
  for (std::size_t i = 0; i < plugins_.size(); ++i)
    if (plugins_[i].get() == &plugin) return i;
  return kNone;
}

}  // namespace mirravane
