#include "platform/gtk/keep_awake.hpp"

#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <memory>
#include <string>
#include <utility>

#include "app/keep_awake_note.hpp"

namespace quillora::platform::gtk {
namespace {

void suspend_x_screen_saver(GdkDisplay* display, bool suspend) {
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
  Display* x = gdk_x11_display_get_xdisplay(display);
  XScreenSaverSuspend(x, suspend ? True : False);
  XFlush(x);
}

// What the line about a missing screen-saver service names as holding the display instead.
app::DisplayKind kind_of(GdkDisplay* display) {
  if (display != nullptr && GDK_IS_X11_DISPLAY(display)) return app::DisplayKind::x11;
  if (display != nullptr && GDK_IS_WAYLAND_DISPLAY(display)) return app::DisplayKind::wayland;
  return app::DisplayKind::other;
}

}  // namespace

KeepAwake::KeepAwake(GdkDisplay* display, std::string application, bool idle_inhibitor) : display_(display) {
  // The portal is watched first, so that whether one runs is known when the screen saver's
  // answer comes.
  portal_ = dbus::PortalInhibit::on_session_bus();
  screen_saver_ = std::make_unique<dbus::ScreenSaverInhibit>(std::move(application), kind_of(display), idle_inhibitor, portal_);
}

KeepAwake::~KeepAwake() {
  if (awake_) suspend_x_screen_saver(display_, false);
  screen_saver_.reset();
  portal_.reset();
}

void KeepAwake::want(bool awake) {
  if (awake == awake_) return;
  awake_ = awake;
  suspend_x_screen_saver(display_, awake);
  portal_->want(awake);
  screen_saver_->want(awake);
}

void KeepAwake::parent_window(std::string identifier) { portal_->parent_window(std::move(identifier)); }

}  // namespace quillora::platform::gtk
