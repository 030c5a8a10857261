#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/dbus/portal_inhibit.hpp"
#include "platform/dbus/screen_saver_inhibit.hpp"

// Keeps the display from blanking, dimming or locking while the plate is on show: the X
// screen saver is suspended for the program's own connection (the X server ends that by
// itself if the program dies), and the session's screen-saver service and the desktop
// portal, where there are, are asked to inhibit idleness. The user's own screen-saver and power settings are never
// changed. Let go when no longer wanted, and always when this object goes.
namespace quillora::platform::gtk {

class KeepAwake {
 public:
  // idle_inhibitor: whether the Wayland idle inhibitor holds beside it (said when the service is missing).
  KeepAwake(GdkDisplay* display, std::string application, bool idle_inhibitor);
  ~KeepAwake();
  KeepAwake(const KeepAwake&) = delete;
  KeepAwake& operator=(const KeepAwake&) = delete;

  void want(bool awake);
  // The window's identifier for the desktop portal (see PortalWindow).
  void parent_window(std::string identifier);

 private:
  GdkDisplay* display_;
  bool awake_ = false;
  std::shared_ptr<dbus::PortalInhibit> portal_;  // shared with the screen saver's, which names it in its line
  std::unique_ptr<dbus::ScreenSaverInhibit> screen_saver_;
};

}  // namespace quillora::platform::gtk
