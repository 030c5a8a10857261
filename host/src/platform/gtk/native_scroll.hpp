#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "scroll/field_scroll.hpp"
#include "platform/gobject.hpp"

namespace quillora::platform::gtk {

struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const noexcept { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

// The native scroll: while the page's scrolling marker field rests with nothing over
// it, the view's wheel is taken and the view is drawn as a tile cut from its own snapshot,
// moved at the display's rate instead of the engine's picture; then the page is scrolled to
// the same offset and the engine draws again once it has painted that (scroll/field_scroll.hpp).
class NativeScroll {
 public:
  // `trace` writes each hand-over to stderr (automation starts only); `rest_ms` is how long
  // the native scroll stays still before it hands back.
  NativeScroll(WebKitWebView* view, bool trace, unsigned rest_ms);
  ~NativeScroll();
  NativeScroll(const NativeScroll&) = delete;
  NativeScroll& operator=(const NativeScroll&) = delete;

  // The page's report: its field at rest with nothing over it, or nothing.
  void report(std::optional<scroll::Field> field);
  // Whether the page is locked: then only the keys that act in a locked plate hand back.
  void set_locked(bool locked) { locked_ = locked; }

 private:
  static gboolean on_event(GtkWidget*, GdkEvent* event, gpointer data);
  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data);
  static gboolean on_tick(GtkWidget*, GdkFrameClock*, gpointer data);
  static void on_snapshot(GObject* source, GAsyncResult* result, gpointer data);
  static void on_painted(GObject* source, GAsyncResult* result, gpointer data);
  static void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static void on_allocate(GtkWidget*, GdkRectangle* allocation, gpointer data);

  void act(scroll::Handover::Do next);
  void begin_return();
  void hide();
  void stop_timers();
  // Forgets everything prepared or shown: the page is going away.
  void reset();
  void trace(const char* what, std::int64_t offset) const;

  WebKitWebView* view_;
  GtkWidget* widget_;  // the view as a widget
  bool shown_ = false;
  bool locked_ = false;
  scroll::Handover handover_;
  Surface tile_;
  Object<GCancellable> pending_;  // the snapshot or hand-back in flight
  guint tick_ = 0;
  guint rest_timer_ = 0;
  guint return_timer_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool trace_;
  unsigned rest_ms_;
};

}  // namespace quillora::platform::gtk
