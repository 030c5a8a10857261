#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

// The desktop portal's Inhibit (idleness) on the session bus, where a portal runs: asked while
// wanted, let go by closing the Request object it answered with. Nothing is asked while no
// portal owns its name (watching never starts one); a portal that comes later is asked then,
// and a handle goes with the portal that gave it.
namespace quillora::platform::dbus {

class PortalInhibit {
 public:
  // bus may be null (no session bus): then nothing is ever asked.
  explicit PortalInhibit(GDBusConnection* bus);
  // On the session bus, where one is known.
  static std::shared_ptr<PortalInhibit> on_session_bus();
  ~PortalInhibit();
  PortalInhibit(const PortalInhibit&) = delete;
  PortalInhibit& operator=(const PortalInhibit&) = delete;

  void want(bool awake);
  // The window the hold is for, as portals name windows ("x11:…", "wayland:…"); asked for
  // from the next request on.
  void parent_window(std::string identifier);
  // Whether a portal owns its name on the session bus now.
  bool running() const;

  struct State;  // outlives this object while a call is on its way

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quillora::platform::dbus
