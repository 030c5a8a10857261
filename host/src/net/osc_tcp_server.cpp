#include "net/osc_tcp_server.hpp"

#include <glib-unix.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include "control/refusal_line.hpp"
#include "net/osc_packets.hpp"

namespace quillora::net {
namespace {

// As large as a UDP datagram may be; a bigger frame would be held whole in memory.
constexpr std::size_t kMaxFrame = 65536;
constexpr std::size_t kMaxSubscribers = 16;
// A sender that never pauses is read in slices of this long, so the window's own events
// still get their turn (as over UDP).
constexpr std::chrono::milliseconds kReadSlice{8};

}  // namespace

struct OscTcpServer::Connection {
  OscTcpServer* server;
  int fd;
  Listener::Id id;
  std::string peer;
  control::OscFrames frames{kMaxFrame};
  guint watch = 0;
  bool subscribed = false;
  std::vector<std::string> devices_followed;  // the devices subscribed to, by name
  bool following() const { return subscribed || !devices_followed.empty(); }
  bool finished = false;

  Connection(OscTcpServer* owner, int socket, Listener::Id taken, std::string from)
      : server(owner), fd(socket), id(taken), peer(std::move(from)) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (watch != 0) g_source_remove(watch);
    server->listener_->closed(id);
    close(fd);
  }
};

std::variant<std::unique_ptr<OscTcpServer>, ListenFailure> OscTcpServer::start(app::Core& core, OscTcpSettings settings,
                                                                               RefusalLog& log) {
  std::unique_ptr<OscTcpServer> server(new OscTcpServer(core, std::move(settings), log));
  OscTcpServer* self = server.get();
  Listener::Hooks hooks{[self](const sockaddr_storage& peer, socklen_t length) -> std::optional<std::string> {
                          const auto* address = reinterpret_cast<const sockaddr*>(&peer);
                          if (self->settings_.allowed.allows(address, length)) return std::nullopt;
                          return std::string(control::sender_refusal(address, length));
                        },
                        [self](int fd, const sockaddr_storage& peer, socklen_t, Listener::Id id) { self->take(fd, peer, id); },
                        [self](Listener::Id id) {
                          // The connection's reading sees it end and closes it.
                          for (const auto& connection : self->connections_) {
                            if (connection->id == id) shutdown(connection->fd, SHUT_RDWR);
                          }
                        }};
  const Reach reach = server->settings_.allowed.this_computer_only() ? Reach::this_computer : Reach::everywhere;
  auto listening = Listener::start({"OSC TCP port", "OSC over TCP from", server->settings_.port, reach, false, server->settings_.limits},
                                   std::move(hooks), log);
  if (auto* failure = std::get_if<ListenFailure>(&listening)) return std::move(*failure);
  server->listener_ = std::get<std::unique_ptr<Listener>>(std::move(listening));
  return server;
}

OscTcpServer::OscTcpServer(app::Core& core, OscTcpSettings settings, RefusalLog& log)
    : core_(core), settings_(std::move(settings)), log_(log) {
  subscription_ = core_.subscribe([this](const app::State&, app::Source) {
    // The state framed each way, made when a subscriber first needs it.
    std::array<std::vector<std::vector<std::uint8_t>>, 2> framed;
    for (const auto& connection : connections_) {
      if (!connection->subscribed || connection->finished) continue;
      const control::OscFraming framing = framing_of(*connection);
      auto& packets = framed[static_cast<std::size_t>(framing)];
      if (packets.empty()) packets = framed_state(framing);
      send_state(*connection, packets);
    }
    close_finished();
  });
  if (settings_.device_changes == nullptr || !settings_.devices) return;
  device_subscription_ = settings_.device_changes->subscribe([this](const std::string& name) {
    const auto follows = [&](const auto& c) {
      return !c->finished && std::find(c->devices_followed.begin(), c->devices_followed.end(), name) != c->devices_followed.end();
    };
    if (name.empty() || std::none_of(connections_.begin(), connections_.end(), follows)) return;
    for (const NamedCore& device : settings_.devices()) {
      if (device.name != name) continue;
      for (const auto& connection : connections_) {
        if (follows(connection)) send_state(*connection, framed_state(device, framing_of(*connection)));
      }
    }
    close_finished();
  });
}

OscTcpServer::~OscTcpServer() {
  subscription_.reset();
  device_subscription_.reset();
  connections_.clear();
}

int OscTcpServer::port() const { return listener_->port(); }

void OscTcpServer::refuse(const std::string& peer, std::string_view why) {
  log_.note(control::refusal_line("OSC over TCP from " + peer, why));
}

void OscTcpServer::take(int fd, const sockaddr_storage& peer, Listener::Id id) {
  auto& added = *connections_.emplace_back(std::make_unique<Connection>(this, fd, id, peer_text(peer)));
  added.watch = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), readable, &added);
}

gboolean OscTcpServer::readable(gint, GIOCondition, gpointer data) {
  auto& connection = *static_cast<Connection*>(data);
  OscTcpServer& server = *connection.server;
  server.reading_ = &connection;
  server.read(connection);
  server.reading_ = nullptr;
  if (!connection.finished) return G_SOURCE_CONTINUE;
  // Removes this source, which GLib allows while it runs.
  server.close_finished();
  return G_SOURCE_REMOVE;
}

void OscTcpServer::read(Connection& connection) {
  static std::array<std::uint8_t, 16384> buffer;
  const auto slice_end = std::chrono::steady_clock::now() + kReadSlice;
  while (!connection.finished && std::chrono::steady_clock::now() < slice_end) {
    const ssize_t size = recv(connection.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (size <= 0) {
      connection.finished = true;  // closed by the sender, or broken
      return;
    }
    listener_->heard(connection.id);
    const auto too_large = connection.frames.take(std::span(buffer).first(static_cast<std::size_t>(size)), [&](auto packet) {
      if (connection.finished) return;
      listener_->answered(connection.id);
      const auto taken = take_osc_packet(core_, settings_.station_name,
                                         settings_.devices ? settings_.devices() : std::vector<NamedCore>{}, packet,
                                         [&](std::string_view why) { refuse(connection.peer, why); });
      const OscAnswer answer = taken.answer;
      if (answer == OscAnswer::subscribe && !connection.following()) {
        const auto subscribers = std::count_if(connections_.begin(), connections_.end(), [](const auto& c) { return c->following(); });
        if (static_cast<std::size_t>(subscribers) == kMaxSubscribers) {
          refuse(connection.peer, "too many subscribers");
          return;
        }
      }
      auto& followed = connection.devices_followed;
      for (const NamedCore& device : taken.devices) {
        const bool known = std::find(followed.begin(), followed.end(), device.name) != followed.end();
        if (answer == OscAnswer::subscribe && !known) followed.push_back(device.name);
        if (answer == OscAnswer::unsubscribe) std::erase(followed, device.name);
      }
      if (taken.station && answer == OscAnswer::subscribe) connection.subscribed = true;
      if (taken.station && answer == OscAnswer::unsubscribe) connection.subscribed = false;
      if (answer != OscAnswer::state && answer != OscAnswer::subscribe) return;
      // Each plate the address named answers for itself.
      if (taken.station) send_state(connection, framed_state(framing_of(connection)));
      for (const NamedCore& device : taken.devices) send_state(connection, framed_state(device, framing_of(connection)));
    });
    if (too_large) {
      const std::string limit = std::to_string(kMaxFrame);
      refuse(connection.peer, too_large->framing == control::OscFraming::slip
                                  ? "a SLIP frame over the limit of " + limit + " bytes; connection closed"
                                  : "a frame of " + std::to_string(too_large->size) + " bytes, over the limit of " + limit +
                                        "; connection closed");
      connection.finished = true;
    }
  }
}

control::OscFraming OscTcpServer::framing_of(const Connection& connection) {
  return connection.frames.framing().value_or(control::OscFraming::length);
}

std::vector<std::vector<std::uint8_t>> OscTcpServer::framed_state(control::OscFraming framing) const {
  return framed_state(NamedCore{settings_.station_name, &core_}, framing);
}

std::vector<std::vector<std::uint8_t>> OscTcpServer::framed_state(const NamedCore& plate, control::OscFraming framing) {
  std::vector<std::vector<std::uint8_t>> framed;
  for (const auto& packet : state_packets(plate.core->state(), plate.name)) framed.push_back(control::osc_frame(packet, framing));
  return framed;
}

void OscTcpServer::send_state(Connection& to, const std::vector<std::vector<std::uint8_t>>& framed) {
  for (const auto& frame : framed) {
    // A whole frame or nothing: a controller that does not read its answers loses its
    // connection rather than get half a frame.
    const ssize_t sent = send(to.fd, frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent != static_cast<ssize_t>(frame.size())) {
      to.finished = true;
      return;
    }
  }
}

void OscTcpServer::close_finished() {
  std::erase_if(connections_, [this](const auto& connection) { return connection->finished && connection.get() != reading_; });
}

}  // namespace quillora::net
