#include "platform/gtk/native_scroll.hpp"

#include <string>

#include "app/print_line.hpp"

namespace quillora::platform::gtk {
namespace {

using Do = scroll::Handover::Do;

// Longest wait for the page to paint the offset it was handed back; a page that never answers
// (hung or gone) gets the window back anyway.
constexpr guint kReturnWaitMs = 1000;

scroll::Key key_of(const GdkEventKey& event) {
  switch (event.keyval) {
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return scroll::Key::control;
    case GDK_KEY_Escape:
      return scroll::Key::escape;
    default:
      return event.is_modifier ? scroll::Key::modifier : scroll::Key::other;
  }
}

double now_ms() { return static_cast<double>(g_get_monotonic_time()) / 1000.0; }

// Scrolls the page's field to `offset` and answers once a frame with it has been painted.
constexpr const char* kScrollTo =
    "dispatchEvent(new CustomEvent('quillora:scroll-to', { detail: { offset } }));\n"
    "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));\n"
    "return true;";

}  // namespace

NativeScroll::NativeScroll(WebKitWebView* view, bool trace, unsigned rest_ms)
    : view_(view), widget_(GTK_WIDGET(view)), trace_(trace), rest_ms_(rest_ms) {
  // Before the engine's own handlers: the native scroll draws in its place, and the wheel is taken
  // before the engine sees it.
  g_signal_connect(view_, "draw", G_CALLBACK(on_draw), this);
  g_signal_connect(view_, "event", G_CALLBACK(on_event), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load), this);
  g_signal_connect(view_, "size-allocate", G_CALLBACK(on_allocate), this);
}

NativeScroll::~NativeScroll() {
  stop_timers();
  if (pending_) g_cancellable_cancel(pending_.get());
  if (tick_ != 0) gtk_widget_remove_tick_callback(widget_, tick_);
  g_signal_handlers_disconnect_by_data(view_, this);
}

void NativeScroll::report(std::optional<scroll::Field> field) { act(handover_.field(field, now_ms())); }

void NativeScroll::trace(const char* what, std::int64_t offset) const {
  if (trace_) app::print_line("scroll: " + std::string(what) + " at " + std::to_string(offset));
}

void NativeScroll::act(Do next) {
  switch (next) {
    case Do::nothing:
      return;
    case Do::snapshot: {
      if (pending_) g_cancellable_cancel(pending_.get());
      pending_ = adopt(g_cancellable_new());
      webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, pending_.get(),
                                   on_snapshot, this);
      return;
    }
    case Do::show:
      trace("shown", handover_.current_field().offset);
      shown_ = true;
      gtk_widget_queue_draw(widget_);
      if (tick_ == 0) tick_ = gtk_widget_add_tick_callback(widget_, on_tick, this, nullptr);
      return;
    case Do::hand_back:
      begin_return();
      return;
    case Do::hide:
      trace("handed back", handover_.returned());
      hide();
      return;
  }
}

void NativeScroll::begin_return() {
  stop_timers();
  if (tick_ != 0) {
    gtk_widget_remove_tick_callback(widget_, tick_);
    tick_ = 0;
  }
  gtk_widget_queue_draw(widget_);
  const auto& field = handover_.current_field();
  const int offset = scroll::view_offset(handover_.returned(), field.spacing);
  trace("resting", handover_.returned());
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "offset", "i", offset);
  if (pending_) g_cancellable_cancel(pending_.get());
  pending_ = adopt(g_cancellable_new());
  // Sent before the input that caused it reaches the page, so the page sees them in order.
  webkit_web_view_call_async_javascript_function(view_, kScrollTo, -1, g_variant_dict_end(&arguments), nullptr,
                                                 nullptr, pending_.get(), on_painted, this);
  return_timer_ = g_timeout_add(kReturnWaitMs, +[](gpointer data) -> gboolean {
    auto& self = *static_cast<NativeScroll*>(data);
    self.return_timer_ = 0;
    self.act(self.handover_.painted());
    return G_SOURCE_REMOVE;
  }, this);
}

void NativeScroll::hide() {
  stop_timers();
  if (tick_ != 0) {
    gtk_widget_remove_tick_callback(widget_, tick_);
    tick_ = 0;
  }
  if (shown_) gtk_widget_queue_draw(widget_);
  shown_ = false;
  tile_.reset();
}

void NativeScroll::stop_timers() {
  for (guint* timer : {&rest_timer_, &return_timer_}) {
    if (*timer != 0) g_source_remove(*timer);
    *timer = 0;
  }
}

void NativeScroll::reset() {
  if (pending_) g_cancellable_cancel(pending_.get());
  pending_.reset();
  handover_ = scroll::Handover();
  hide();
}

gboolean NativeScroll::on_event(GtkWidget*, GdkEvent* event, gpointer data) {
  auto& self = *static_cast<NativeScroll*>(data);
  switch (event->type) {
    case GDK_SCROLL: {
      double dx = 0, dy = 0;
      switch (event->scroll.direction) {
        case GDK_SCROLL_SMOOTH:
          gdk_event_get_scroll_deltas(event, &dx, &dy);
          break;
        case GDK_SCROLL_UP:
          dy = -1;
          break;
        case GDK_SCROLL_DOWN:
          dy = 1;
          break;
        case GDK_SCROLL_LEFT:
          dx = -1;
          break;
        case GDK_SCROLL_RIGHT:
          dx = 1;
          break;
      }
      const auto& field = self.handover_.current_field();
      const bool shift = (event->scroll.state & GDK_SHIFT_MASK) != 0;
      const double distance = scroll::wheel_distance(field.axis, dx, dy, shift, self.width_, self.height_);
      const auto wheel = self.handover_.wheel(distance, now_ms());
      if (wheel.consumed && self.rest_timer_ != 0) {
        g_source_remove(self.rest_timer_);
        self.rest_timer_ = 0;
      }
      if (wheel.consumed && self.tick_ == 0 && wheel.next == Do::nothing) {
        self.tick_ = gtk_widget_add_tick_callback(self.widget_, on_tick, &self, nullptr);
      }
      self.act(wheel.next);
      return wheel.consumed;
    }
    case GDK_KEY_PRESS:
      self.act(self.handover_.key(key_of(event->key), self.locked_, now_ms()));
      return FALSE;
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
      self.act(self.handover_.input(now_ms()));
      return FALSE;
    default:
      return FALSE;
  }
}

gboolean NativeScroll::on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto& self = *static_cast<NativeScroll*>(data);
  if (!self.shown_ || !self.tile_) return FALSE;
  // While the page is scrolled to the native scroll's offset the engine draws first, so the frame
  // it owes is completed, and the native scroll stays over it until the page has painted.
  if (self.handover_.state() == scroll::Handover::State::returning) {
    GTK_WIDGET_GET_CLASS(self.widget_)->draw(self.widget_, cr);
  }
  const auto& field = self.handover_.current_field();
  const double shift = self.handover_.shift_at(now_ms());
  // The period from the shift on, then whole periods after it until the view is covered.
  const bool vertical = field.axis == scroll::Axis::vertical;
  const int extent = vertical ? self.height_ : self.width_;
  for (double at = -shift; at < extent; at += field.spacing) {
    cairo_set_source_surface(cr, self.tile_.get(), vertical ? 0 : at, vertical ? at : 0);
    cairo_paint(cr);
  }
  return TRUE;
}

gboolean NativeScroll::on_tick(GtkWidget* widget, GdkFrameClock*, gpointer data) {
  auto& self = *static_cast<NativeScroll*>(data);
  gtk_widget_queue_draw(widget);
  if (self.handover_.moving(now_ms())) return G_SOURCE_CONTINUE;
  self.tick_ = 0;
  if (self.rest_timer_ == 0 && self.handover_.state() == scroll::Handover::State::showing) {
    self.rest_timer_ = g_timeout_add(self.rest_ms_, +[](gpointer data) -> gboolean {
      auto& later = *static_cast<NativeScroll*>(data);
      later.rest_timer_ = 0;
      later.act(later.handover_.rest(now_ms()));
      return G_SOURCE_REMOVE;
    }, &self);
  }
  return G_SOURCE_REMOVE;
}

void NativeScroll::on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  GError* raw = nullptr;
  cairo_surface_t* snapshot = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &raw);
  Error error(raw);
  // A cancelled snapshot's native scroll may be gone.
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto& self = *static_cast<NativeScroll*>(data);
  Surface picture(snapshot);
  self.pending_.reset();
  const auto generation = self.handover_.generation();
  const auto& field = self.handover_.current_field();
  bool usable = false;
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(self.view_));
  if (picture && window != nullptr) {
    double scale_x = 1, scale_y = 1;
    cairo_surface_get_device_scale(picture.get(), &scale_x, &scale_y);
    const int width = static_cast<int>(cairo_image_surface_get_width(picture.get()) / scale_x);
    const int height = static_cast<int>(cairo_image_surface_get_height(picture.get()) / scale_y);
    // At least one whole period of the picture (a window that has grown since the page
    // loaded shows more than one); the tile is the first period.
    const bool vertical = field.axis == scroll::Axis::vertical;
    usable = width == self.width_ && height == self.height_ && (vertical ? height : width) >= field.spacing;
    if (usable) {
      // Kept on the X server, so each frame is a copy there.
      self.tile_ = Surface(gdk_window_create_similar_surface(window, CAIRO_CONTENT_COLOR, vertical ? width : field.spacing,
                                                             vertical ? field.spacing : height));
      cairo_t* cr = cairo_create(self.tile_.get());
      cairo_set_source_surface(cr, picture.get(), 0, 0);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_paint(cr);
      cairo_destroy(cr);
    }
  }
  self.act(self.handover_.tile(generation, usable));
  if (usable && self.handover_.state() == scroll::Handover::State::ready) self.trace("ready", field.offset);
}

void NativeScroll::on_painted(GObject* source, GAsyncResult* result, gpointer data) {
  GError* raw = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw);
  if (value != nullptr) g_object_unref(value);
  Error error(raw);
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto& self = *static_cast<NativeScroll*>(data);
  self.pending_.reset();
  self.act(self.handover_.painted());
}

void NativeScroll::on_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_STARTED) static_cast<NativeScroll*>(data)->reset();
}

void NativeScroll::on_allocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto& self = *static_cast<NativeScroll*>(data);
  if (allocation->width == self.width_ && allocation->height == self.height_) return;
  self.width_ = allocation->width;
  self.height_ = allocation->height;
  // The tile no longer fits: the view takes the picture back.
  self.act(self.handover_.input(now_ms()));
}

}  // namespace quillora::platform::gtk
