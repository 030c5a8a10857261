#pragma once

#include <gtk/gtk.h>

#include <memory>

// The Wayland side of keeping the display awake: an idle inhibitor (idle-inhibit-unstable-v1)
// on the window's surface while wanted, which Wayland compositors honour while the surface
// is visible. Does nothing on X11 or where the compositor does not offer the protocol.
namespace quillora::platform::gtk {

class IdleInhibit {
 public:
  explicit IdleInhibit(GtkWidget* window);
  ~IdleInhibit();
  IdleInhibit(const IdleInhibit&) = delete;
  IdleInhibit& operator=(const IdleInhibit&) = delete;

  // Whether the compositor offers the protocol.
  bool available() const;
  void want(bool awake);

  struct Protocol;  // the Wayland objects

 private:
  void apply();
  void release();

  GtkWidget* window_;
  bool wanted_ = false;
  std::unique_ptr<Protocol> protocol_;
};

}  // namespace quillora::platform::gtk
