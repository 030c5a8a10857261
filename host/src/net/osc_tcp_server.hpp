#pragma once

#include <glib.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "net/listen_failure.hpp"
#include "net/listener.hpp"
#include "app/core.hpp"
#include "control/allow_list.hpp"
#include "control/osc_frames.hpp"
#include "net/device_changes.hpp"
#include "net/named_core.hpp"
#include "net/refusal_log.hpp"

// The station's OSC server over TCP, with OSC 1.0's length-prefixed frames or OSC 1.1's SLIP,
// as each connection's first byte shows (control/osc_frames.hpp). A Listener takes each
// connection under its caps and deadlines, on loopback alone when only this computer may
// send; the GLib main loop watches each connection (no thread of its own). A sender outside
// the allowed networks is closed at once; each frame is taken as osc_packets.hpp says,
// answers and a subscriber's changes go back on its connection in the framing it speaks,
// and a frame over the size limit closes the connection.
namespace quillora::net {

// A connection must bring a whole frame within seconds of opening, but a controller may hold
// one open and send nothing between cues for a long time: only an hour's silence ends it,
// and it is never closed to make room.
inline constexpr control::ConnectionLimits kOscTcpLimits{.total = 32,
                                                         .per_peer = 8,
                                                         .unfinished = std::chrono::seconds(10),
                                                         .idle = std::chrono::hours(1),
                                                         .answer = std::chrono::hours(1),
                                                         .idle_makes_room = false};

struct OscTcpSettings {
  int port = 9000;  // 0: any free port (tests)
  std::string station_name;
  control::AllowList allowed = control::AllowList::loopback();
  control::ConnectionLimits limits = kOscTcpLimits;
  DeviceCores devices = {};
  DeviceChanges* device_changes = nullptr;
};

class OscTcpServer {
 public:
  // Listens, or says why it cannot.
  static std::variant<std::unique_ptr<OscTcpServer>, ListenFailure> start(app::Core& core, OscTcpSettings settings,
                                                                        RefusalLog& log);
  OscTcpServer(const OscTcpServer&) = delete;
  OscTcpServer& operator=(const OscTcpServer&) = delete;
  ~OscTcpServer();

  int port() const;

 private:
  struct Connection;

  OscTcpServer(app::Core& core, OscTcpSettings settings, RefusalLog& log);
  void take(int fd, const sockaddr_storage& peer, Listener::Id id);
  static gboolean readable(gint fd, GIOCondition condition, gpointer connection);
  void read(Connection& connection);
  void refuse(const std::string& peer, std::string_view why);
  // The framing a connection speaks: its answers go back in it.
  static control::OscFraming framing_of(const Connection& connection);
  // The state's packets, each framed, made once for every connection that is sent them.
  std::vector<std::vector<std::uint8_t>> framed_state(control::OscFraming framing) const;
  static std::vector<std::vector<std::uint8_t>> framed_state(const NamedCore& plate, control::OscFraming framing);
  // Sends them on the connection; one that cannot take them is closed.
  void send_state(Connection& to, const std::vector<std::vector<std::uint8_t>>& framed);
  // Closes the connections marked for it, but not the one being read: its reading closes it.
  void close_finished();

  app::Core& core_;
  OscTcpSettings settings_;
  RefusalLog& log_;
  std::unique_ptr<Listener> listener_;
  std::vector<std::unique_ptr<Connection>> connections_;
  Connection* reading_ = nullptr;
  app::Subscription subscription_;
  app::Subscription device_subscription_;
};

}  // namespace quillora::net
