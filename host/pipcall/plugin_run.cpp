// plugin_run.cpp - the pipInit and pipCleanup bracket, and the entry points behind it.
#include "pipcall/plugin_run.h"

#include <utility>

namespace mirravane {

PluginRun::PluginRun(Plugin& plugin, PIP_SOCKET& socket) : plugin_(&plugin), socket_(&socket) {
  PIP_PLUG& ppp = plugin.plug();
  // A nonzero result leaves live_ false, so End() will not call pipCleanup for a plug-in that
  // refused.
  live_ = ppp.pipInit(&socket, &ppp) == 0;
}

// Taking live_ from other leaves its destructor nothing to end, so pipCleanup runs once, from the
// new owner.
PluginRun::PluginRun(PluginRun&& other) noexcept
    : plugin_(other.plugin_), socket_(other.socket_), live_(std::exchange(other.live_, false)) {}

PluginRun& PluginRun::operator=(PluginRun&& other) noexcept {
  if (this != &other) {
    // The run held here must end before the pointers change, because End() reaches its plug-in and
    // socket through them.
    End();
    plugin_ = other.plugin_;
    socket_ = other.socket_;
    live_ = std::exchange(other.live_, false);
  }
  return *this;
}

void PluginRun::End() {
  if (!live_) return;
  // Cleared before the call, so an End() reached from inside pipCleanup returns at once.
  live_ = false;
  PIP_PLUG& ppp = plugin_->plug();
  ppp.pipCleanup(socket_, &ppp);
}

LONG PluginRun::Setup() const {
  if (!live_) return 1;
  return plug().pipSetup(socket_, &plug());
}

LONG PluginRun::Custom() const {
  if (!live_) return 1;
  return plug().pipCustom(socket_, &plug());
}

LONG PluginRun::Send(const char* platform_name, char** multipath) const {
  if (!live_) return 1;
  // The cast only fits the entry point's non-const parameter.
  return plug().pipSend(socket_, &plug(), const_cast<char*>(platform_name), multipath);
}

LONG PluginRun::Receive(const char* platform_name) const {
  if (!live_) return 1;
  return plug().pipReceive(socket_, &plug(), const_cast<char*>(platform_name), nullptr);
}

}  // namespace mirravane
