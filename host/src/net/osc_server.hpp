#pragma once

#include <glib.h>
#include <lo/lo.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "net/bound_socket.hpp"
#include "net/listen_failure.hpp"
#include "app/core.hpp"
#include "control/allow_list.hpp"
#include "net/device_changes.hpp"
#include "net/named_core.hpp"
#include "net/refusal_log.hpp"

// The station's OSC server over UDP, on its port (loopback alone when only this computer may
// send) or as a member of a multicast group (liblo makes that socket); the GLib main loop
// watches it (no thread of its own), and each datagram from an allowed sender is taken as
// osc_packets.hpp says. A state query is answered to its sender, and a subscriber gets the
// whole state after every change, whatever made it, until its subscription expires
// (kOscSubscription after its last `subscribe`) or a send to it fails: the socket asks for
// ICMP errors (IP_RECVERR), so a port that no longer listens shows as ECONNREFUSED on the
// socket's error queue, naming the peer it was sent to.
namespace quillora::net {

// How long a UDP subscription lasts unless `subscribe` comes again.
inline constexpr std::chrono::seconds kOscSubscription{60};

struct OscSettings {
  int port = 9000;  // 0: any free port (tests)
  std::string station_name;
  control::AllowList allowed = control::AllowList::loopback();
  // Join this IPv4 multicast group (checked: control::valid_multicast_group) on `port`, so
  // one packet reaches every station; several programs on one computer may share the port.
  std::optional<std::string> multicast_group;
  // What subscriptions expire by (tests move it on).
  std::function<std::chrono::steady_clock::time_point()> clock = std::chrono::steady_clock::now;
  // The station's devices online, reached by name as the station is, and their changes for
  // their subscribers (none: no devices).
  DeviceCores devices = {};
  DeviceChanges* device_changes = nullptr;
};

class OscServer {
 public:
  // Listens, or says why it cannot.
  static std::variant<std::unique_ptr<OscServer>, ListenFailure> start(app::Core& core, OscSettings settings, RefusalLog& log);
  OscServer(const OscServer&) = delete;
  OscServer& operator=(const OscServer&) = delete;
  ~OscServer();

  int port() const;

 private:
  struct Peer {
    sockaddr_storage address;
    socklen_t length;
    bool operator==(const Peer& other) const;
  };

  struct Subscriber {
    Peer peer;
    std::chrono::steady_clock::time_point until;
    std::string plate;  // a device's name; empty: the station's own state
  };

  OscServer(app::Core& core, OscSettings settings, RefusalLog& log, Descriptor socket, lo_server group);
  static gboolean readable(gint fd, GIOCondition condition, gpointer self);
  void receive(std::span<const std::uint8_t> packet, const Peer& sender);
  void subscribe(const Peer& sender, const std::string& plate, const std::vector<std::vector<std::uint8_t>>& packets);
  // The senders subscribed, to the station or its devices.
  std::size_t subscriber_count() const;
  void refuse(const Peer& sender, std::string_view why);
  // The state's packets, made once for every peer that is sent them.
  std::vector<std::vector<std::uint8_t>> state() const;
  // Sends them to one peer; false when it cannot be reached.
  bool send_state(const Peer& to, const std::vector<std::vector<std::uint8_t>>& packets);
  // Reads the ICMP errors queued on the socket into `unreachable_`.
  void take_errors();
  // Forgets the subscribers whose time is up or that cannot be reached.
  void drop_subscribers();

  app::Core& core_;
  OscSettings settings_;
  RefusalLog& log_;
  Descriptor socket_;  // the port's own, or none in a group
  std::unique_ptr<std::remove_pointer_t<lo_server>, decltype(&lo_server_free)> group_;
  int fd_ = -1;  // the one of the two read from
  guint watch_ = 0;
  std::vector<Subscriber> subscribers_;
  // Peers that errors named, dropped from the subscribers once nothing walks their list.
  std::vector<Peer> unreachable_;
  app::Subscription subscription_;
  app::Subscription device_subscription_;
};

}  // namespace quillora::net
