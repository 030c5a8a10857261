#include "platform/gtk/idle_inhibit.hpp"

#include <gdk/gdkwayland.h>
#include <wayland-client.h>

#include <cstring>

#include "idle-inhibit-unstable-v1-client-protocol.h"

namespace quillora::platform::gtk {
namespace {

template <typename T, void (*Destroy)(T*)>
struct Releaser {
  void operator()(T* proxy) const {
    if (proxy != nullptr) Destroy(proxy);
  }
};
template <typename T, void (*Destroy)(T*)>
using Proxy = std::unique_ptr<T, Releaser<T, Destroy>>;

void destroy_queue(wl_event_queue* queue) { wl_event_queue_destroy(queue); }
void destroy_wrapper(wl_display* wrapper) { wl_proxy_wrapper_destroy(wrapper); }

}  // namespace

struct IdleInhibit::Protocol {
  wl_display* display = nullptr;
  Proxy<zwp_idle_inhibit_manager_v1, zwp_idle_inhibit_manager_v1_destroy> manager;
  Proxy<zwp_idle_inhibitor_v1, zwp_idle_inhibitor_v1_destroy> inhibitor;

  static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* self = static_cast<Protocol*>(data);
    if (std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) != 0 || self->manager) return;
    self->manager.reset(static_cast<zwp_idle_inhibit_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1)));
  }
  static void global_remove(void*, wl_registry*, uint32_t) {}
};

IdleInhibit::IdleInhibit(GtkWidget* window) : window_(window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  if (display == nullptr || !GDK_IS_WAYLAND_DISPLAY(display)) return;
  auto protocol = std::make_unique<Protocol>();
  protocol->display = gdk_wayland_display_get_wl_display(display);
  // A queue of our own for the registry's answer, so that GDK's events are not dispatched here.
  Proxy<wl_event_queue, destroy_queue> queue(wl_display_create_queue(protocol->display));
  Proxy<wl_display, destroy_wrapper> wrapper(static_cast<wl_display*>(wl_proxy_create_wrapper(protocol->display)));
  if (!queue || !wrapper) return;
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper.get()), queue.get());
  Proxy<wl_registry, wl_registry_destroy> registry(wl_display_get_registry(wrapper.get()));
  static const wl_registry_listener listener{&Protocol::global, &Protocol::global_remove};
  wl_registry_add_listener(registry.get(), &listener, protocol.get());
  wl_display_roundtrip_queue(protocol->display, queue.get());
  if (!protocol->manager) return;
  // The manager sends no events; GDK's queue is where it belongs from now on.
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(protocol->manager.get()), nullptr);
  protocol_ = std::move(protocol);
  // The surface comes with the window's realization and goes with its unrealization; the
  // inhibitor must not outlive it.
  g_signal_connect_swapped(window, "realize", G_CALLBACK(+[](IdleInhibit* self) { self->apply(); }), this);
  g_signal_connect_swapped(window, "unrealize", G_CALLBACK(+[](IdleInhibit* self) { self->release(); }), this);
}

IdleInhibit::~IdleInhibit() {
  if (!protocol_) return;
  g_signal_handlers_disconnect_by_data(window_, this);
  protocol_->inhibitor.reset();
  protocol_->manager.reset();
  wl_display_flush(protocol_->display);
}

bool IdleInhibit::available() const { return protocol_ != nullptr; }

void IdleInhibit::want(bool awake) {
  wanted_ = awake;
  if (wanted_) {
    apply();
  } else {
    release();
  }
}

void IdleInhibit::apply() {
  if (!protocol_ || !wanted_ || protocol_->inhibitor) return;
  GdkWindow* window = gtk_widget_get_window(window_);
  wl_surface* surface = window != nullptr ? gdk_wayland_window_get_wl_surface(window) : nullptr;
  if (surface == nullptr) return;
  protocol_->inhibitor.reset(zwp_idle_inhibit_manager_v1_create_inhibitor(protocol_->manager.get(), surface));
  wl_display_flush(protocol_->display);
}

void IdleInhibit::release() {
  if (!protocol_ || !protocol_->inhibitor) return;
  protocol_->inhibitor.reset();
  wl_display_flush(protocol_->display);
}

}  // namespace quillora::platform::gtk
