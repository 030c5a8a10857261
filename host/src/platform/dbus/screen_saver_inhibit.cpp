#include "platform/dbus/screen_saver_inhibit.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "app/print_line.hpp"
#include "platform/dbus/session_bus.hpp"
#include "platform/gobject.hpp"

namespace quillora::platform::dbus {
namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";

}  // namespace

// Inhibit and UnInhibit on the session bus, one call at a time, always heading for what was
// last wanted. The service's name owner is watched: a cookie belongs to the owner that gave it
// and is forgotten (never sent to another) when that owner goes; a new owner is asked again.
// A request that fails is tried again after a delay that grows. Lives in a shared pointer: a
// reply or timer that comes after the KeepAwake has gone finds it through a weak one.
struct ScreenSaverInhibit::Session {
  using Later = WeakData<Session>;

  std::string application;
  app::DisplayKind display = app::DisplayKind::other;
  bool idle_inhibitor = false;
  std::weak_ptr<PortalInhibit> portal;
  Object<GDBusConnection> bus;
  bool tried_bus = false;
  bool wanted = false;
  bool calling = false;
  bool said = false;     // the missing service is told once
  guint watch = 0;       // the name-owner watch
  std::string owner;     // the service's unique name, empty while it has none (or not yet known)
  std::optional<guint32> cookie;
  std::string cookie_owner;  // who gave the cookie
  guint retry = 0;           // the timer of the next try after a failure
  guint retry_ms = kFirstRetryMs;

  static constexpr guint kFirstRetryMs = 1000;
  static constexpr guint kLastRetryMs = 60000;


  void say_once(const std::string& why) {
    if (said) return;
    said = true;
    const auto running = portal.lock();
    const bool by_portal = running && running->running();
    app::print_line("keep awake: no screen-saver service on the session bus (" + why + "); " +
               app::what_else_keeps_awake({display, idle_inhibitor, by_portal}));
  }

  GDBusConnection* connection(const std::shared_ptr<Session>& self) {
    if (!tried_bus) {
      tried_bus = true;
      auto found = session_bus();
      if (const auto* why = std::get_if<std::string>(&found)) {
        say_once(*why);
        return nullptr;
      }
      bus = std::move(std::get<Object<GDBusConnection>>(found));
      watch = g_bus_watch_name_on_connection(bus.get(), kService, G_BUS_NAME_WATCHER_FLAGS_NONE, &Session::appeared,
                                             &Session::vanished, Later::make(self), &Later::release);
    }
    return bus.get();
  }

  // The cookie is no good once its owner is gone: that owner's holds went with it.
  void owner_is(std::string now) {
    owner = std::move(now);
    if (cookie && cookie_owner != owner) cookie.reset();
  }

  static void appeared(GDBusConnection*, const gchar*, const gchar* name_owner, gpointer data) {
    auto self = Later::find(data);
    if (!self) return;
    self->owner_is(name_owner);
    // A new owner is asked at once, whatever the delay reached.
    self->retry_ms = kFirstRetryMs;
    if (self->retry != 0) g_source_remove(self->retry);
    self->retry = 0;
    step(self);
  }

  static void vanished(GDBusConnection*, const gchar*, gpointer data) {
    if (auto self = Later::find(data)) self->owner_is({});
  }

  static void step(const std::shared_ptr<Session>& self) {
    if (self->calling || self->retry != 0 || self->wanted == self->cookie.has_value()) return;
    GDBusConnection* connection = self->connection(self);
    if (connection == nullptr) return;
    self->calling = true;
    if (self->wanted) {
      // To the owner seen, or by the well-known name, which may start the service; the reply's
      // sender says whose cookie it is.
      const std::string destination = self->owner.empty() ? kService : self->owner;
      auto message = adopt(g_dbus_message_new_method_call(destination.c_str(), kPath, kInterface, "Inhibit"));
      g_dbus_message_set_body(message.get(), g_variant_new("(ss)", self->application.c_str(), kHoldReason));
      g_dbus_connection_send_message_with_reply(connection, message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, -1, nullptr,
                                                nullptr, &Session::inhibited, Later::make(self));
    } else {
      g_dbus_connection_call(connection, self->cookie_owner.c_str(), kPath, kInterface, "UnInhibit",
                             g_variant_new("(u)", *self->cookie), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                             &Session::released, Later::make(self));
      self->cookie.reset();
    }
  }

  static void inhibited(GObject* source, GAsyncResult* result, gpointer data) {
    auto* connection = G_DBUS_CONNECTION(source);
    GError* raw = nullptr;
    auto reply = adopt(g_dbus_connection_send_message_with_reply_finish(connection, result, &raw));
    if (reply && g_dbus_message_to_gerror(reply.get(), &raw)) reply.reset();
    Error error(raw);
    std::optional<guint32> cookie;
    std::string sender;
    if (reply) {
      GVariant* body = g_dbus_message_get_body(reply.get());
      if (body != nullptr && g_variant_is_of_type(body, G_VARIANT_TYPE("(u)"))) {
        guint32 value = 0;
        g_variant_get(body, "(u)", &value);
        cookie = value;
        const char* from = g_dbus_message_get_sender(reply.get());
        sender = from != nullptr ? from : "";
      }
    }
    auto self = Later::take(data);
    if (!self) {
      // Gone meanwhile: let go at once (the service also lets go when our connection closes).
      if (cookie) {
        g_dbus_connection_call(connection, sender.c_str(), kPath, kInterface, "UnInhibit", g_variant_new("(u)", *cookie),
                               nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
      }
      return;
    }
    self->calling = false;
    if (!cookie) {
      self->say_once(error ? error->message : "an answer without a cookie");
      try_again_later(self);
      return;
    }
    self->retry_ms = kFirstRetryMs;
    // An owner that went while the call was on its way took the hold with it.
    if (self->owner.empty() || self->owner == sender) {
      self->cookie = cookie;
      self->cookie_owner = sender;
    }
    step(self);
  }

  static void released(GObject* source, GAsyncResult* result, gpointer data) {
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
    Error error(raw);
    if (reply != nullptr) g_variant_unref(reply);
    auto self = Later::take(data);
    if (self) {
      self->calling = false;
      step(self);
    }
  }

  static void try_again_later(const std::shared_ptr<Session>& self) {
    const guint wait = self->retry_ms;
    self->retry_ms = std::min(self->retry_ms * 2, kLastRetryMs);
    self->retry = g_timeout_add_full(G_PRIORITY_DEFAULT, wait, +[](gpointer data) -> gboolean {
      if (auto later = Later::find(data)) {
        later->retry = 0;
        step(later);
      }
      return G_SOURCE_REMOVE;
    }, Later::make(self), &Later::release);
  }

  // At exit: stop watching and waiting, wait briefly for a call on its way, then let go for certain.
  void release_now() {
    if (retry != 0) g_source_remove(retry);
    retry = 0;
    if (watch != 0) g_bus_unwatch_name(watch);
    watch = 0;
    const gint64 deadline = g_get_monotonic_time() + gint64{kExitWaitMs} * 1000;
    while (calling && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
    if (!cookie || !bus) return;
    GVariant* reply = g_dbus_connection_call_sync(bus.get(), cookie_owner.c_str(), kPath, kInterface, "UnInhibit",
                                                  g_variant_new("(u)", *cookie), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  kExitWaitMs, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
    cookie.reset();
  }
};

ScreenSaverInhibit::ScreenSaverInhibit(std::string application, app::DisplayKind display, bool idle_inhibitor,
                                       std::weak_ptr<PortalInhibit> portal)
    : session_(std::make_shared<Session>()) {
  session_->application = std::move(application);
  session_->display = display;
  session_->idle_inhibitor = idle_inhibitor;
  session_->portal = std::move(portal);
}

ScreenSaverInhibit::~ScreenSaverInhibit() {
  session_->wanted = false;
  session_->release_now();
}

void ScreenSaverInhibit::want(bool awake) {
  session_->wanted = awake;
  Session::step(session_);
}

}  // namespace quillora::platform::dbus
