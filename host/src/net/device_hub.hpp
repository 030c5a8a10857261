#pragma once

#include <libsoup/soup.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core.hpp"
#include "bridge/dispatcher.hpp"
#include "devices/device_message.hpp"
#include "devices/join_code.hpp"
#include "devices/offered_protocol.hpp"
#include "devices/registry.hpp"
#include "net/device_changes.hpp"
#include "net/named_core.hpp"
#include "net/refusal_log.hpp"
#include "net/socket_window.hpp"
#include "record/shot_log.hpp"

// The station as a hub of joined devices: its join code, the devices it knows
// (devices::Registry) and, for each device online, the socket it came on with a core of its
// own on a window over that socket (SocketWindow), so that every command, refusal and answer
// is the desktop's. The HTTP server checks a socket's Host, Origin and the shape of its offered
// protocol (devices::read_offered_protocol) and hands it here.
namespace quillora::net {

class DeviceHub {
 public:
  struct Settings {
    std::string station_name;
    // devices::kRegistryFile in the data folder; none: devices are known until the hub stops.
    std::optional<std::filesystem::path> registry_file = {};
    // The OSC port others reach this station on, as it publishes it (0: none).
    unsigned osc_port = 0;
    // Where the devices' shot-log lines go, as the station's do; none: no log.
    record::ShotLog::Sink shot_log = {};
    std::function<void(std::string_view)> print = {};
  };

  // A hub with a fresh join code, or nothing when the random source cannot be read.
  static std::unique_ptr<DeviceHub> make(Settings settings, RefusalLog& log);
  DeviceHub(const DeviceHub&) = delete;
  DeviceHub& operator=(const DeviceHub&) = delete;
  ~DeviceHub();

  // Whether this offer admits a device: a join code in force or a known token.
  bool admits(const devices::OfferedProtocol& offer) const;
  // The socket opened with a well-formed offer, from `peer`; held from here on. An offer not
  // admitted is closed at once with 4401, which a browser can read where it cannot read a
  // refused handshake's status.
  void take(SoupWebsocketConnection* connection, const devices::OfferedProtocol& offer, std::string peer);

  bool code_in_force(std::string_view code) const;
  const devices::JoinCode& code() const { return *code_; }
  // A new join code in place of the old one (false: no random source, the old one stays).
  bool new_code();

  // The devices online, by name.
  std::vector<NamedCore> online() const;
  app::Core* core(std::string_view name) const;
  bool knows(std::string_view name) const { return registry_.by_name(name) != nullptr; }
  // Forgets a device: its socket closes at once and its token never works again.
  bool remove(std::string_view name);

  // [{"name", "online", "screen", "state"}] of every known device (state: as last known).
  nlohmann::json devices() const;
  // GET /plates' entries of the devices: {"name", "via", "address", "http-port", "osc-port", "online"}.
  nlohmann::json listing(unsigned http_port) const;
  // The status's "join": {"address", "code", "qr", "expires"}.
  nlohmann::json join(unsigned http_port) const;
  // A known device's state as last known (online or not), as control::state_json gives it;
  // null for an unknown name.
  nlohmann::json known_state(std::string_view name) const;
  // {"<name>": <state>} of the devices online.
  nlohmann::json online_states() const;
  // Told after every change of a device's state (with its name), and when one comes or goes.
  app::Subscription subscribe(DeviceChanges::Listener listener) { return changes_.subscribe(std::move(listener)); }

  // How long a socket may take to say hello before it is closed.
  static constexpr std::chrono::seconds kHelloWait{10};

 private:
  struct Session;
  DeviceHub(Settings settings, RefusalLog& log, devices::JoinCode code);
  void receive(Session& session, std::string_view text);
  void hello(Session& session, const devices::Hello& hello);
  // Ends a session: its device goes offline, its socket closes with `code` unless it has.
  void end(Session& session, unsigned short code, std::string_view reason);
  static void on_message(SoupWebsocketConnection*, gint type, GBytes* message, gpointer session);
  static void on_closed(SoupWebsocketConnection*, gpointer session);
  void refuse(const Session& session, std::string_view why);
  // The device's screen on its shot-log lines.
  void describe(Session& session, const devices::Screen& screen);
  void save_soon();
  void tell(const std::string& device = {}) const { changes_.tell(device); }

  Settings settings_;
  RefusalLog& log_;
  std::optional<devices::JoinCode> code_;
  devices::Registry registry_;
  std::vector<std::unique_ptr<Session>> sessions_;
  std::unique_ptr<app::Timer> save_timer_;
  // A change came while save_timer_ ran: written when it ends.
  bool unsaved_ = false;
  DeviceChanges changes_;
};

}  // namespace quillora::net
