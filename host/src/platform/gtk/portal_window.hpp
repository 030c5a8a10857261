#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

// The window's name for desktop portals, so that what a portal shows or holds belongs to it:
// "x11:<XID in hex>" on X, "wayland:<handle>" from the compositor's xdg-foreign exporter on
// Wayland. Handed to `named` once the window is mapped; where neither can be had (a compositor
// without xdg-foreign) `named` is never called and portals are asked without a parent window.
namespace quillora::platform::gtk {

class PortalWindow {
 public:
  PortalWindow(GtkWidget* window, std::function<void(std::string)> named);
  ~PortalWindow();
  PortalWindow(const PortalWindow&) = delete;
  PortalWindow& operator=(const PortalWindow&) = delete;

  struct State;  // outlives this object while the compositor's answer is on its way

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quillora::platform::gtk
