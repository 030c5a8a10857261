#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core.hpp"
#include "control/allow_list.hpp"
#include "control/control_settings.hpp"
#include "net/device_hub.hpp"
#include "net/discovery.hpp"
#include "net/http_server.hpp"
#include "net/osc_server.hpp"
#include "net/osc_tcp_server.hpp"
#include "net/refusal_log.hpp"

// This program as a station on the network, as set control runs it: its OSC and HTTP servers on
// the core and its DNS-SD services, started and stopped together. A server that cannot start
// (its port in use, no key) leaves the station running without it, and says why in one line; so
// does a missing avahi-daemon, which the station publishes to once it comes.
namespace quillora::net {

using control::ControlSettings;

class Station {
 public:
  Station(app::Core& core, ControlSettings settings);
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Starts each server not listening yet; gives one line per server that cannot start.
  std::vector<std::string> start();
  void stop();

  // What the page may show; never the key:
  //   {"on": b, "name": s, "osc": {"port": n, "listening": b, "error": s, "cause": s},
  //    "oscTcp": {…}, "multicast": {…, "group": s}, "http": {…}, "page": {"address": s, "qr": [s…]},
  //    "join": {"address": s, "code": s, "qr": [s…], "expires": s}, "devices": [{…}]}
  // "on" once started and not stopped; "multicast" only when a group is asked for; "port" is the one listened on, else the one asked
  // for; "error" only when that server could not start, "cause" when the socket said why in
  // short ("in use by another program"); "page" (the control page's address and its QR
  // rows, control::qr_rows), "join" (the devices' join address and code, DeviceHub::join) and
  // "devices" (DeviceHub::devices) only while HTTP listens.
  nlohmann::json status() const;
  // The same without "page": what the control page shows of this station (GET /plates, as
  // "control").
  nlohmann::json servers() const;

  // Where the shot-log lines of joined devices go, from the next start of HTTP on.
  void log_devices(record::ShotLog::Sink sink) { device_log_ = std::move(sink); }
  // The hub of joined devices while HTTP listens, else none.
  DeviceHub* hub() const { return hub_.get(); }

 private:
  std::optional<std::string> key(std::string& error) const;

  app::Core& core_;
  ControlSettings settings_;
  RefusalLog log_;
  bool on_ = false;
  // One of the OSC servers and why it is not listening.
  template <typename Server>
  struct Osc {
    std::unique_ptr<Server> server;
    ListenFailure failure;
  };
  template <typename Server, typename Settings>
  void start_osc(Osc<Server>& osc, Settings settings, std::string_view without, std::vector<std::string>& lines);

  // The devices' changes, relayed from whichever hub runs now to the OSC servers' subscribers.
  DeviceChanges device_changes_;
  app::Subscription relay_;
  Osc<OscServer> udp_;
  Osc<OscTcpServer> tcp_;
  Osc<OscServer> multicast_;
  record::ShotLog::Sink device_log_;
  // Made with the HTTP server, before it, and gone after it.
  std::unique_ptr<DeviceHub> hub_;
  std::unique_ptr<HttpServer> http_;
  std::unique_ptr<Discovery> discovery_;
  // The devices online, published beside the station while they are.
  std::vector<std::string> published_devices_;
  app::Subscription hub_published_;
  ListenFailure http_failure_;  // or why there is no key
};

}  // namespace quillora::net
