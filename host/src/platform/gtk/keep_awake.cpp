#include "platform/gtk/keep_awake.hpp"

#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "platform/gtk/gobject.hpp"
#include "platform/gtk/host.hpp"

namespace quillora::platform::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";
constexpr const char* kReason = "Showing a reference plate";
// Calls that may block (at exit) wait no longer than this.
constexpr int kExitWaitMs = 500;

void suspend_x_screen_saver(GdkDisplay* display, bool suspend) {
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
  Display* x = gdk_x11_display_get_xdisplay(display);
  XScreenSaverSuspend(x, suspend ? True : False);
  XFlush(x);
}

// Whether a session bus is there to ask; without one GLib would try to start one itself.
bool session_bus_known() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const std::string socket = std::string(g_get_user_runtime_dir()) + "/bus";
  return g_file_test(socket.c_str(), G_FILE_TEST_EXISTS);
}

}  // namespace

// Inhibit and UnInhibit on the session bus, one call at a time, always heading for what was
// last wanted. Lives in a shared pointer: a reply that comes after the KeepAwake has gone
// finds it through a weak one.
struct KeepAwake::Session {
  std::string application;
  Object<GDBusConnection> bus;
  bool tried_bus = false;
  bool wanted = false;
  bool calling = false;
  bool gave_up = false;  // no service: never asked again, and said once
  std::optional<guint32> cookie;

  void say_once(const std::string& why) {
    if (gave_up) return;
    gave_up = true;
    print_line("keep awake: no screen-saver service on the session bus (" + why +
               "); only the X screen saver is held off");
  }

  GDBusConnection* connection() {
    if (!tried_bus) {
      tried_bus = true;
      if (!session_bus_known()) {
        say_once("no session bus");
        return nullptr;
      }
      GError* raw = nullptr;
      bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
      if (!bus) {
        Error error(raw);
        say_once(error->message);
      }
    }
    return bus.get();
  }

  static void step(const std::shared_ptr<Session>& self) {
    if (self->calling || self->gave_up || self->wanted == self->cookie.has_value()) return;
    GDBusConnection* connection = self->connection();
    if (connection == nullptr) return;
    self->calling = true;
    auto* later = new std::weak_ptr<Session>(self);
    if (self->wanted) {
      g_dbus_connection_call(connection, kService, kPath, kInterface, "Inhibit",
                             g_variant_new("(ss)", self->application.c_str(), kReason), G_VARIANT_TYPE("(u)"),
                             G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &Session::inhibited, later);
    } else {
      g_dbus_connection_call(connection, kService, kPath, kInterface, "UnInhibit", g_variant_new("(u)", *self->cookie),
                             nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &Session::released, later);
      self->cookie.reset();
    }
  }

  static void inhibited(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::weak_ptr<Session>> later(static_cast<std::weak_ptr<Session>*>(data));
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
    Error error(raw);
    std::optional<guint32> cookie;
    if (reply != nullptr) {
      guint32 value = 0;
      g_variant_get(reply, "(u)", &value);
      g_variant_unref(reply);
      cookie = value;
    }
    auto self = later->lock();
    if (!self) {
      // Gone meanwhile: let go at once (the service also lets go when our connection closes).
      if (cookie) {
        g_dbus_connection_call(G_DBUS_CONNECTION(source), kService, kPath, kInterface, "UnInhibit",
                               g_variant_new("(u)", *cookie), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                               nullptr);
      }
      return;
    }
    self->calling = false;
    if (!cookie) {
      self->say_once(error ? error->message : "no answer");
      return;
    }
    self->cookie = cookie;
    step(self);
  }

  static void released(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::weak_ptr<Session>> later(static_cast<std::weak_ptr<Session>*>(data));
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
    Error error(raw);
    if (reply != nullptr) g_variant_unref(reply);
    if (auto self = later->lock()) {
      self->calling = false;
      step(self);
    }
  }

  // At exit: wait briefly for a call on its way, then let go for certain.
  void release_now() {
    const gint64 deadline = g_get_monotonic_time() + gint64{kExitWaitMs} * 1000;
    while (calling && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
    if (!cookie || !bus) return;
    GVariant* reply = g_dbus_connection_call_sync(bus.get(), kService, kPath, kInterface, "UnInhibit",
                                                  g_variant_new("(u)", *cookie), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  kExitWaitMs, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
    cookie.reset();
  }
};

KeepAwake::KeepAwake(GdkDisplay* display, std::string application)
    : display_(display), session_(std::make_shared<Session>()) {
  session_->application = std::move(application);
}

KeepAwake::~KeepAwake() {
  if (awake_) suspend_x_screen_saver(display_, false);
  session_->wanted = false;
  session_->release_now();
}

void KeepAwake::want(bool awake) {
  if (awake == awake_) return;
  awake_ = awake;
  suspend_x_screen_saver(display_, awake);
  session_->wanted = awake;
  Session::step(session_);
}


void keep_display_awake_as_needed(Host& host) {
  if (host.keep_awake) host.keep_awake->want(host.fullscreen.is_fullscreen() || host.page_locked);
}

}  // namespace quillora::platform::gtk
