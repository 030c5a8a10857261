#include "platform/dbus/portal_inhibit.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "app/print_line.hpp"
#include "platform/dbus/session_bus.hpp"
#include "platform/gobject.hpp"

namespace quillora::platform::dbus {
namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Inhibit";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr guint32 kIdle = 8;

// Where the portal puts the Request object for a token: the caller's unique name without
// its colon and with its dots as underscores.
std::string request_path(const char* unique_name, const std::string& token) {
  std::string sender = unique_name != nullptr ? unique_name : "";
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  std::replace(sender.begin(), sender.end(), '.', '_');
  return std::string(kPath) + "/request/" + sender + "/" + token;
}

}  // namespace

// One call at a time, always heading for what was last wanted; a refusal is said once and not
// asked again until the hold is let go and wanted anew. Found by callbacks through a weak
// pointer, like the screen-saver side.
struct PortalInhibit::State {
  using Later = WeakData<State>;
  // An Inhibit call's user data: the state, and the portal that was asked.
  using Asked = std::pair<std::weak_ptr<State>, std::string>;

  Object<GDBusConnection> bus;
  guint watch = 0;
  std::string owner;  // the portal's unique name, empty while none runs
  bool wanted = false;
  bool calling = false;
  bool refused = false;
  bool said = false;
  std::string handle;  // the Request object of the hold, empty while none
  std::string handle_owner;
  guint response = 0;  // the subscription to the Request's Response
  unsigned next_token = 1;
  std::string window;  // the parent window's identifier, empty while unknown


  void say_once(const std::string& why) {
    if (said) return;
    said = true;
    app::print_line("keep awake: the desktop portal did not inhibit idleness (" + why + ")");
  }

  void stop_listening() {
    if (response != 0) g_dbus_connection_signal_unsubscribe(bus.get(), response);
    response = 0;
  }

  // The hold is no good once its portal is gone: it went with it.
  void owner_is(std::string now) {
    owner = std::move(now);
    if (!handle.empty() && handle_owner != owner) {
      stop_listening();
      handle.clear();
    }
  }

  static void appeared(GDBusConnection*, const gchar*, const gchar* name_owner, gpointer data) {
    if (auto self = Later::find(data)) {
      self->owner_is(name_owner);
      self->refused = false;
      step(self);
    }
  }

  static void vanished(GDBusConnection*, const gchar*, gpointer data) {
    if (auto self = Later::find(data)) self->owner_is({});
  }

  // The portal may answer the request itself: anything but success means no hold.
  static void answered(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                       gpointer data) {
    auto self = Later::find(data);
    if (!self || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    guint32 code = 0;
    g_variant_get_child(parameters, 0, "u", &code);
    if (code == 0) return;
    self->stop_listening();
    self->handle.clear();
    self->refused = true;
    self->say_once("its request ended with response " + std::to_string(code));
  }

  static void step(const std::shared_ptr<State>& self) {
    if (!self->bus || self->calling || self->wanted == !self->handle.empty()) return;
    if (self->wanted && (self->owner.empty() || self->refused)) return;
    self->calling = true;
    if (self->wanted) {
      const std::string token = "quillora" + std::to_string(self->next_token++);
      // Listened for before asking, so that an answer sent at once is not missed.
      const std::string path = request_path(g_dbus_connection_get_unique_name(self->bus.get()), token);
      self->stop_listening();
      self->response = g_dbus_connection_signal_subscribe(self->bus.get(), self->owner.c_str(), kRequest, "Response",
                                                          path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                          &State::answered, Later::make(self), &Later::release);
      GVariantBuilder options;
      g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
      g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(kHoldReason));
      g_dbus_connection_call(self->bus.get(), self->owner.c_str(), kPath, kInterface, "Inhibit",
                             g_variant_new("(sua{sv})", self->window.c_str(), kIdle, &options), G_VARIANT_TYPE("(o)"),
                             G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &State::inhibited,
                             std::make_unique<Asked>(self, self->owner).release());
    } else {
      self->stop_listening();
      g_dbus_connection_call(self->bus.get(), self->handle_owner.c_str(), self->handle.c_str(), kRequest, "Close",
                             nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &State::closed, Later::make(self));
      self->handle.clear();
    }
  }

  static void inhibited(GObject* source, GAsyncResult* result, gpointer data) {
    auto* connection = G_DBUS_CONNECTION(source);
    std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(connection, result, &raw);
    Error error(raw);
    std::string handle;
    if (reply != nullptr) {
      const gchar* path = nullptr;
      g_variant_get(reply, "(&o)", &path);
      handle = path;
      g_variant_unref(reply);
    }
    auto self = asked->first.lock();
    if (!self) {
      // Gone meanwhile: let go at once (the portal also lets go when our connection closes).
      if (!handle.empty()) {
        g_dbus_connection_call(connection, asked->second.c_str(), handle.c_str(), kRequest, "Close", nullptr, nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
      }
      return;
    }
    self->calling = false;
    if (handle.empty()) {
      self->stop_listening();
      self->refused = true;
      self->say_once(error ? error->message : "no handle");
      return;
    }
    // Kept unless its portal went meanwhile or its Response already refused it.
    if (self->owner == asked->second && !self->refused) {
      self->handle = handle;
      self->handle_owner = asked->second;
    }
    step(self);
  }

  static void closed(GObject* source, GAsyncResult* result, gpointer data) {
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
    auto self = Later::take(data);
    if (self) {
      self->calling = false;
      step(self);
    }
  }

  // At exit: stop watching, wait briefly for a call on its way, then let go for certain.
  void release_now() {
    if (!bus) return;
    stop_listening();
    if (watch != 0) g_bus_unwatch_name(watch);
    watch = 0;
    const gint64 deadline = g_get_monotonic_time() + gint64{kExitWaitMs} * 1000;
    while (calling && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
    if (handle.empty()) return;
    GVariant* reply = g_dbus_connection_call_sync(bus.get(), handle_owner.c_str(), handle.c_str(), kRequest, "Close",
                                                  nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, kExitWaitMs, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
    handle.clear();
  }
};

PortalInhibit::PortalInhibit(GDBusConnection* bus) : state_(std::make_shared<State>()) {
  if (bus == nullptr) return;
  state_->bus = adopt(static_cast<GDBusConnection*>(g_object_ref(bus)));
  state_->watch = g_bus_watch_name_on_connection(bus, kService, G_BUS_NAME_WATCHER_FLAGS_NONE, &State::appeared,
                                                 &State::vanished, State::Later::make(state_), &State::Later::release);
}

std::shared_ptr<PortalInhibit> PortalInhibit::on_session_bus() {
  auto bus = session_bus();
  const auto* found = std::get_if<Object<GDBusConnection>>(&bus);
  return std::make_shared<PortalInhibit>(found != nullptr ? found->get() : nullptr);
}

PortalInhibit::~PortalInhibit() {
  state_->wanted = false;
  state_->release_now();
}

void PortalInhibit::want(bool awake) {
  if (!awake) state_->refused = false;
  state_->wanted = awake;
  State::step(state_);
}

void PortalInhibit::parent_window(std::string identifier) { state_->window = std::move(identifier); }

bool PortalInhibit::running() const { return !state_->owner.empty(); }

}  // namespace quillora::platform::dbus
