#pragma once

#include <glib.h>
#include <lo/lo.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "net/listen_failure.hpp"
#include "app/core.hpp"
#include "control/allow_list.hpp"
#include "control/osc_frames.hpp"
#include "net/refusal_log.hpp"

// The plate's OSC server over TCP, with OSC 1.0's length-prefixed frames or OSC 1.1's SLIP,
// as each connection's first byte shows (control/osc_frames.hpp). liblo makes the listening
// socket; the GLib main loop watches it and each connection (no thread of its own). A
// sender outside the allowed networks is closed at once; each frame is taken as
// osc_packets.hpp says, answers and a subscriber's changes go back on its connection in the
// framing it speaks, and a frame over the size limit closes the connection.
namespace quillora::net {

struct OscTcpSettings {
  int port = 9000;  // 0: any free port (tests)
  std::string plate_name;
  control::AllowList allowed = control::AllowList::loopback();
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

  OscTcpServer(app::Core& core, OscTcpSettings settings, RefusalLog& log, lo_server server);
  static gboolean accepting(gint fd, GIOCondition condition, gpointer self);
  static gboolean readable(gint fd, GIOCondition condition, gpointer connection);
  void read(Connection& connection);
  void refuse(const std::string& peer, std::string_view why);
  // The framing a connection speaks: its answers go back in it.
  static control::OscFraming framing_of(const Connection& connection);
  // The state's packets, each framed, made once for every connection that is sent them.
  std::vector<std::vector<std::uint8_t>> framed_state(control::OscFraming framing) const;
  // Sends them on the connection; one that cannot take them is closed.
  void send_state(Connection& to, const std::vector<std::vector<std::uint8_t>>& framed);
  // Closes the connections marked for it, but not the one being read: its reading closes it.
  void close_finished();

  app::Core& core_;
  OscTcpSettings settings_;
  RefusalLog& log_;
  std::unique_ptr<std::remove_pointer_t<lo_server>, decltype(&lo_server_free)> server_;
  guint watch_ = 0;
  std::vector<std::unique_ptr<Connection>> connections_;
  Connection* reading_ = nullptr;
  app::Subscription subscription_;
};

}  // namespace quillora::net
