/*
 * Waits for a GTK window to be mapped, then takes its portal name from the X11 window id at once
 * or from a Wayland export that answers later. The constructor probes the compositor and connects
 * the map signal before anything is exported; the shared State carries the callback between
 * signal, export and answer. The destructor ends the wait if no map came.
 */
#include "platform/gtk/portal_window.hpp"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/gobject.hpp"

namespace quillora::platform::gtk {
namespace {

// The exporter GTK 3 uses for gdk_wayland_window_export_handle.
constexpr const char* kExporter = "zxdg_exporter_v1";

// Whether the compositor offers the exporter. GTK warns on stderr when asked to export
// without one, so it is looked up first, on a queue of our own so that GDK's events stay
// GDK's.
bool offers_exporter(GdkDisplay* display) {
  wl_display* wayland = gdk_wayland_display_get_wl_display(display);
  wl_event_queue* queue = wl_display_create_queue(wayland);
  // The queue is set on a wrapper, and the registry made through it inherits that queue, so GDK's
  // own display proxy keeps its queue.
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(wayland));
  bool found = false;
  if (queue != nullptr && wrapper != nullptr) {
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    static const wl_registry_listener listener{
        +[](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
          if (std::strcmp(interface, kExporter) == 0) *static_cast<bool*>(data) = true;
        },
        +[](void*, wl_registry*, uint32_t) {}};
    wl_registry_add_listener(registry, &listener, &found);
    // Blocks until the compositor has answered, so the listener must be added before this and
    // found is settled after it.
    wl_display_roundtrip_queue(wayland, queue);
    wl_registry_destroy(registry);
  }
  if (wrapper != nullptr) wl_proxy_wrapper_destroy(wrapper);
  if (queue != nullptr) wl_event_queue_destroy(queue);
  return found;
}

}  // namespace

struct PortalWindow::State : std::enable_shared_from_this<State> {
  using Later = WeakData<State>;

  GtkWidget* window = nullptr;
  std::function<void(std::string)> named;
  bool exporter = false;
  gulong on_map = 0;

  static void mapped(State* self) {
    // Disconnecting here keeps a later map from asking again, and zero tells the destructor that
    // nothing is left to disconnect.
    g_signal_handler_disconnect(self->window, self->on_map);
    self->on_map = 0;
    GdkWindow* window = gtk_widget_get_window(self->window);
    if (window == nullptr) return;
    if (GDK_IS_X11_WINDOW(window)) {
      char name[32];
      // Hex without a prefix: window id 0x3a00007 becomes x11:3a00007.
      std::snprintf(name, sizeof name, "x11:%lx", static_cast<unsigned long>(gdk_x11_window_get_xid(window)));
      self->named(name);
    } else if (GDK_IS_WAYLAND_WINDOW(window) && self->exporter) {
      gdk_wayland_window_export_handle(
          window,
          +[](GdkWindow*, const char* handle, gpointer data) {
            if (auto later = Later::find(data); later && handle != nullptr) {
              later->named(std::string("wayland:") + handle);
            }
          },
          Later::make(self->shared_from_this()), &Later::release);
    }
  }
};

PortalWindow::PortalWindow(GtkWidget* window, std::function<void(std::string)> named)
    : state_(std::make_shared<State>()) {
  state_->window = window;
  state_->named = std::move(named);
  GdkDisplay* display = gtk_widget_get_display(window);
  state_->exporter = display != nullptr && GDK_IS_WAYLAND_DISPLAY(display) && offers_exporter(display);
  state_->on_map = g_signal_connect_swapped(window, "map", G_CALLBACK(&State::mapped), state_.get());
  // A window that is already mapped sends no map signal now, so the handler is called by hand,
  // after on_map is set because it disconnects that id.
  if (gtk_widget_get_mapped(window)) State::mapped(state_.get());
}

PortalWindow::~PortalWindow() {
  if (state_->on_map != 0) g_signal_handler_disconnect(state_->window, state_->on_map);
}

}  // namespace quillora::platform::gtk
