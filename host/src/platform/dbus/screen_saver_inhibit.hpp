#pragma once

#include <memory>
#include <string>

#include "app/keep_awake_note.hpp"
#include "platform/dbus/portal_inhibit.hpp"

// The session's screen-saver service (org.freedesktop.ScreenSaver), where there is one, asked
// to inhibit idleness while wanted, and let go when no longer wanted and always when this
// object goes. The session bus is looked for when first wanted.
namespace quillora::platform::dbus {

class ScreenSaverInhibit {
 public:
  // display, idle_inhibitor and portal say what else holds the display, in the line said once
  // when the service is missing.
  ScreenSaverInhibit(std::string application, app::DisplayKind display, bool idle_inhibitor,
                     std::weak_ptr<PortalInhibit> portal);
  ~ScreenSaverInhibit();
  ScreenSaverInhibit(const ScreenSaverInhibit&) = delete;
  ScreenSaverInhibit& operator=(const ScreenSaverInhibit&) = delete;

  void want(bool awake);

  struct Session;  // outlives this object while a call is on its way

 private:
  std::shared_ptr<Session> session_;
};

}  // namespace quillora::platform::dbus
