#include "net/device_hub.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "control/page_address.hpp"
#include "control/refusal_line.hpp"
#include "control/state_update.hpp"
#include "devices/rejoin.hpp"
#include "platform/loop_timer.hpp"
#include "net/http_server.hpp"

namespace quillora::net {
namespace {

using nlohmann::json;

// Close codes of the protocol: a refused code or token, a removed device, a full set.
constexpr unsigned short kRefused = 4401;
constexpr unsigned short kRemoved = 4403;
constexpr unsigned short kFull = 4409;
// While a device's state keeps changing, the registry's file is written once in each such spell.
constexpr std::chrono::seconds kSaveWait{1};

// One request's answer, as a "reply" message on the device's socket.
class SocketReply final : public platform::Reply {
 public:
  SocketReply(std::function<void(std::string)> send, std::uint64_t id) : send_(std::move(send)), id_(id) {}
  void resolve_null() override { answer({{"value", nullptr}}); }
  void resolve(bool value) override { answer({{"value", value}}); }
  void resolve_json(std::string_view text) override { answer({{"value", json::parse(text, nullptr, false)}}); }
  void reject(std::string_view message) override { answer({{"error", message}}); }

 private:
  void answer(json body) {
    body["type"] = "reply";
    body["id"] = id_;
    send_(body.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  std::function<void(std::string)> send_;
  std::uint64_t id_;
};

}  // namespace

struct DeviceHub::Session {
  DeviceHub* hub;
  SoupWebsocketConnection* connection;  // held
  std::string peer;
  // How it was admitted: a join code, or a device's token (kept only until hello).
  std::optional<std::string> code;
  std::optional<std::string> token;
  std::string name;  // the device's, once it has said hello
  std::unique_ptr<app::Timer> hello_wait;
  std::unique_ptr<SocketWindow> window;
  std::unique_ptr<app::Core> core;
  std::unique_ptr<bridge::Dispatcher> dispatcher;
  std::unique_ptr<record::ShotLog> log;
  app::Subscription changes;

  void send(const std::string& text) const {
    if (soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN) {
      soup_websocket_connection_send_text(connection, text.c_str());
    }
  }
};

std::unique_ptr<DeviceHub> DeviceHub::make(Settings settings, RefusalLog& log) {
  auto code = devices::JoinCode::make(devices::JoinCode::Clock::now());
  if (!code) return nullptr;
  return std::unique_ptr<DeviceHub>(new DeviceHub(std::move(settings), log, std::move(*code)));
}

DeviceHub::DeviceHub(Settings settings, RefusalLog& log, devices::JoinCode code)
    : settings_(std::move(settings)),
      log_(log),
      code_(std::move(code)),
      registry_(settings_.registry_file, settings_.print ? settings_.print : [](std::string_view) {}) {}

DeviceHub::~DeviceHub() {
  save_timer_.reset();
  for (const auto& session : sessions_) {
    g_signal_handlers_disconnect_by_data(session->connection, session.get());
    session->changes.reset();
    session->log.reset();
    session->dispatcher.reset();
    if (soup_websocket_connection_get_state(session->connection) == SOUP_WEBSOCKET_STATE_OPEN) {
      soup_websocket_connection_close(session->connection, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, "the hub stopped");
    }
    g_object_unref(session->connection);
  }
  if (const auto error = registry_.save(); error && settings_.print) settings_.print("quillora: cannot keep the joined devices: " + *error);
}

bool DeviceHub::code_in_force(std::string_view code) const { return code_ && code_->admits(code, devices::JoinCode::Clock::now()); }

bool DeviceHub::new_code() {
  auto code = devices::JoinCode::make(devices::JoinCode::Clock::now());
  if (!code) return false;
  code_ = std::move(*code);
  tell();
  return true;
}

bool DeviceHub::admits(const devices::OfferedProtocol& offer) const {
  if (offer.kind == devices::OfferedProtocol::Kind::code) return code_in_force(offer.credential);
  return registry_.by_token(offer.credential) != nullptr;
}

void DeviceHub::take(SoupWebsocketConnection* connection, const devices::OfferedProtocol& offer, std::string peer) {
  // Past the registry's size, only devices it knows could be taking the places.
  if (sessions_.size() >= devices::kDevicesMax * 2) {
    close_unkept(connection, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, "too many devices");
    return;
  }
  auto session = std::make_unique<Session>();
  session->hub = this;
  session->connection = static_cast<SoupWebsocketConnection*>(g_object_ref(connection));
  session->peer = std::move(peer);
  const bool by_code = offer.kind == devices::OfferedProtocol::Kind::code;
  soup_websocket_connection_set_max_incoming_payload_size(connection, devices::kStillMessageMax);
  Session* raw = session.get();
  g_signal_connect(connection, "message", G_CALLBACK(on_message), raw);
  g_signal_connect(connection, "closed", G_CALLBACK(on_closed), raw);
  if (!admits(offer)) {
    // The session holds the socket until its close is done, and takes no message meanwhile.
    sessions_.push_back(std::move(session));
    refuse(*raw, by_code ? "join code refused" : "device token refused");
    return end(*raw, kRefused, by_code ? "join code refused" : "device token refused");
  }
  (by_code ? session->code : session->token) = std::string(offer.credential);
  session->hello_wait = platform::loop_after(kHelloWait, [this, raw] {
    refuse(*raw, "no hello within 10 s");
    end(*raw, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, "no hello");
  });
  sessions_.push_back(std::move(session));
}

void DeviceHub::on_message(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
  auto& session = *static_cast<Session*>(data);
  if (type != SOUP_WEBSOCKET_DATA_TEXT) {
    session.hub->refuse(session, "binary message");
    return;
  }
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(message, &size));
  session.hub->receive(session, std::string_view(bytes != nullptr ? bytes : "", size));
}

void DeviceHub::on_closed(SoupWebsocketConnection* connection, gpointer data) {
  auto& session = *static_cast<Session*>(data);
  DeviceHub& hub = *session.hub;
  hub.end(session, SOUP_WEBSOCKET_CLOSE_NORMAL, "");
  const auto found = std::find_if(hub.sessions_.begin(), hub.sessions_.end(), [&](const auto& s) { return s.get() == &session; });
  g_signal_handlers_disconnect_by_data(connection, &session);
  g_object_unref(connection);
  if (found != hub.sessions_.end()) hub.sessions_.erase(found);
}

void DeviceHub::refuse(const Session& session, std::string_view why) {
  log_.note(control::refusal_line("device socket from " + session.peer, why));
}

void DeviceHub::receive(Session& session, std::string_view text) {
  if (session.name.empty() && !session.hello_wait) return;  // ending
  auto message = devices::read_device_message(text);
  if (const auto* bad = std::get_if<devices::Malformed>(&message)) {
    refuse(session, bad->why);
    if (bad->too_large) end(session, SOUP_WEBSOCKET_CLOSE_TOO_BIG, "message too large");
    return;
  }
  if (const auto* hello_message = std::get_if<devices::Hello>(&message)) {
    if (!session.name.empty()) return refuse(session, "a second hello");
    return hello(session, *hello_message);
  }
  if (session.name.empty()) {
    refuse(session, "a message before hello");
    return end(session, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, "hello first");
  }
  if (auto* invoke = std::get_if<devices::Invoke>(&message)) {
    const Session* from = &session;
    session.dispatcher->carry_out(invoke->decision,
                                  std::make_unique<SocketReply>([from](std::string text) { from->send(text); }, invoke->id));
  } else if (const auto* screen = std::get_if<devices::ScreenChanged>(&message)) {
    if (devices::Device* device = registry_.by_name(session.name)) device->screen = screen->screen;
    describe(session, screen->screen);
    save_soon();
    tell();
  } else {
    const bool on = std::get<devices::FullscreenChanged>(message).fullscreen;
    session.window->page_fullscreen(on);
    session.dispatcher->window_fullscreen(on);
  }
}

void DeviceHub::hello(Session& session, const devices::Hello& hello) {
  session.hello_wait.reset();
  devices::Device* device = nullptr;
  std::optional<std::string> new_token;
  if (session.code) {
    if (!code_in_force(*session.code)) {
      refuse(session, "join code not in force");
      return end(session, kRefused, "join code refused");
    }
    auto joined = registry_.join(hello.name, settings_.station_name, hello.screen);
    if (const auto* refused = std::get_if<devices::JoinRefused>(&joined)) {
      refuse(session, refused->message);
      return end(session, kFull, refused->message);
    }
    auto& made = std::get<devices::Joined>(joined);
    device = registry_.by_name(made.name);
    new_token = std::move(made.token);
  } else {
    device = session.token ? registry_.by_token(*session.token) : nullptr;
    session.token.reset();
    if (device == nullptr) {
      refuse(session, "device token refused");
      return end(session, kRefused, "device token refused");
    }
    device->screen = hello.screen;
  }
  const std::string name = device->name;
  // The same device on a socket it has left behind (a phone that lost its Wi-Fi): the new
  // socket takes its place.
  for (const auto& other : sessions_) {
    if (other.get() != &session && other->name == name) end(*other, SOUP_WEBSOCKET_CLOSE_NORMAL, "replaced by a new connection");
  }
  session.name = name;
  json welcome = {{"type", "welcome"}, {"name", name}, {"hub", settings_.station_name}};
  if (new_token) welcome["token"] = *new_token;
  session.send(welcome.dump());

  const Session* from = &session;
  session.window = std::make_unique<SocketWindow>([from](std::string text) { from->send(text); });
  session.core = std::make_unique<app::Core>(*session.window);
  bridge::Dispatcher::Collaborators with;
  if (settings_.shot_log) {
    // Before the core starts, so that the device's first picture is in the log.
    session.log = std::make_unique<record::ShotLog>(*session.core, record::Screen{}, settings_.shot_log);
    describe(session, hello.screen);
    record::ShotLog& log = *session.log;
    with.drawn = [&log](const record::Drawn& drawn) { log.drawn(drawn); };
    with.still = [&log](const std::optional<std::string>& png) { log.still(png); };
  }
  session.dispatcher = std::make_unique<bridge::Dispatcher>(*session.window, *session.core, std::string(), std::move(with),
                                                            settings_.print ? settings_.print : [](std::string_view) {});
  app::Core& core = *session.core;
  session.changes = core.subscribe([this, name](const app::State& state, app::Source) {
    if (devices::Device* known = registry_.by_name(name)) {
      known->plate = app::to_json(app::as_change(state.plate));
      known->locked = state.locked;
    }
    save_soon();
    tell(name);
  });

  session.window->page_fullscreen(hello.fullscreen);
  if (devices::rejoin_winner(new_token.has_value(), hello.changed_away) == devices::Winner::hub) {
    // The hub's record, as a reload of the page would bring it.
    const json record = {{"plate", device->plate}, {"locked", device->locked}, {"fullscreen", hello.fullscreen}};
    core.start(record.dump());
    core.page_reported(app::read_plate_change(device->plate), device->locked, 0);
  } else {
    session.window->skip_next_load();
    core.start();
    core.page_reported(hello.plate, hello.locked, 0);
  }
  core.fullscreen_changed(hello.fullscreen);
  if (const auto error = registry_.save(); error && settings_.print) settings_.print("quillora: cannot keep the joined devices: " + *error);
  tell();
}

void DeviceHub::describe(Session& session, const devices::Screen& screen) {
  if (!session.log) return;
  // The device's screen is its monitor: its device pixels, at the ratio as a whole scale.
  const record::Screen monitor{screen.model.value_or(session.name), screen.device_width(), screen.device_height(),
                               std::max(1, static_cast<int>(std::lround(screen.ratio)))};
  const json mm = screen.mm ? json{{"width", screen.mm->width}, {"height", screen.mm->height}} : json(nullptr);
  const json shown = devices::to_json(screen);
  session.log->describe_device(monitor, {{"name", session.name},
                                         {"hub", settings_.station_name},
                                         {"screen",
                                          {{"cssWidth", screen.css_width},
                                           {"cssHeight", screen.css_height},
                                           {"devicePixels", {{"width", screen.device_width()}, {"height", screen.device_height()}}},
                                           {"ratio", screen.ratio},
                                           {"mm", mm},
                                           {"mmSource", shown["mmSource"]}}}});
}

void DeviceHub::end(Session& session, unsigned short code, std::string_view reason) {
  session.hello_wait.reset();
  const bool was_online = !session.name.empty();
  session.changes.reset();
  session.log.reset();
  session.dispatcher.reset();
  session.core.reset();
  session.window.reset();
  session.name.clear();
  session.code.reset();
  session.token.reset();
  if (soup_websocket_connection_get_state(session.connection) == SOUP_WEBSOCKET_STATE_OPEN) {
    soup_websocket_connection_close(session.connection, code, std::string(reason).c_str());
  }
  if (was_online) {
    // What it showed last is what it gets back when it rejoins, even after a restart.
    save_timer_.reset();
    if (const auto error = registry_.save(); error && settings_.print) settings_.print("quillora: cannot keep the joined devices: " + *error);
    tell();
  }
}

std::vector<NamedCore> DeviceHub::online() const {
  std::vector<NamedCore> cores;
  for (const auto& session : sessions_) {
    if (session->core) cores.push_back({session->name, session->core.get()});
  }
  return cores;
}

app::Core* DeviceHub::core(std::string_view name) const {
  for (const auto& session : sessions_) {
    if (session->core && session->name == name) return session->core.get();
  }
  return nullptr;
}

bool DeviceHub::remove(std::string_view name) {
  if (!registry_.remove(name)) return false;
  for (const auto& session : sessions_) {
    if (session->name == name) {
      session->send(json{{"type", "removed"}}.dump());
      end(*session, kRemoved, "removed from the set");
    }
  }
  if (const auto error = registry_.save(); error && settings_.print) settings_.print("quillora: cannot keep the joined devices: " + *error);
  tell();
  return true;
}

json DeviceHub::known_state(std::string_view name) const {
  if (const app::Core* live = core(name)) return control::state_json(live->state());
  const devices::Device* device = registry_.by_name(name);
  if (device == nullptr) return nullptr;
  app::State known;
  app::apply(known.plate, app::read_plate_change(device->plate));
  known.locked = device->locked;
  return control::state_json(known);
}

json DeviceHub::devices() const {
  json list = json::array();
  for (const devices::Device& device : registry_.devices()) {
    list.push_back({{"name", device.name},
                    {"online", core(device.name) != nullptr},
                    {"screen", devices::to_json(device.screen)},
                    {"state", known_state(device.name)}});
  }
  return list;
}

namespace {

// This station's address as the sheet gives it, without the scheme and path.
std::string own_address(unsigned http_port) {
  std::string address = control::page_address(local_addresses(), http_port);
  address = address.substr(address.find("//") + 2);
  address = address.substr(0, address.rfind(':'));
  return address;
}

}  // namespace

json DeviceHub::listing(unsigned http_port) const {
  json list = json::array();
  const std::string address = own_address(http_port);
  for (const devices::Device& device : registry_.devices()) {
    list.push_back({{"name", device.name},
                    {"via", settings_.station_name},
                    {"address", address},
                    {"http-port", http_port},
                    {"osc-port", settings_.osc_port},
                    {"online", core(device.name) != nullptr}});
  }
  return list;
}

json DeviceHub::join(unsigned http_port) const {
  std::string address = control::page_address(local_addresses(), http_port);
  if (address.ends_with('/')) address.pop_back();
  address += "/join/" + code_->text();
  return {{"address", address}, {"code", code_->text()}, {"qr", control::qr_rows(address)}, {"expires", devices::utc_text(code_->expires())}};
}

json DeviceHub::online_states() const {
  json states = json::object();
  for (const auto& [name, core] : online()) states[name] = control::state_json(core->state());
  return states;
}

void DeviceHub::save_soon() {
  // A change after a quiet spell is written at once, so a hub killed right after a cue gives
  // its phones back what they show; within the spell, changes wait for its end.
  if (save_timer_) {
    unsaved_ = true;
    return;
  }
  unsaved_ = false;
  if (const auto error = registry_.save(); error && settings_.print) settings_.print("quillora: cannot keep the joined devices: " + *error);
  save_timer_ = platform::loop_after(kSaveWait, [this] {
    save_timer_.reset();
    if (unsaved_) save_soon();
  });
}

}  // namespace quillora::net
