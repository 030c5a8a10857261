#include "net/osc_tcp_server.hpp"

#include <fcntl.h>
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
constexpr std::size_t kMaxConnections = 32;
constexpr std::size_t kMaxSubscribers = 16;
// A sender that never pauses is read in slices of this long, so the window's own events
// still get their turn (as over UDP).
constexpr std::chrono::milliseconds kReadSlice{8};

}  // namespace

struct OscTcpServer::Connection {
  OscTcpServer* server;
  int fd;
  std::string peer;
  control::OscFrames frames{kMaxFrame};
  guint watch = 0;
  bool subscribed = false;
  bool finished = false;

  Connection(OscTcpServer* owner, int socket, std::string from) : server(owner), fd(socket), peer(std::move(from)) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (watch != 0) g_source_remove(watch);
    close(fd);
  }
};

std::variant<std::unique_ptr<OscTcpServer>, ListenFailure> OscTcpServer::start(app::Core& core, OscTcpSettings settings,
                                                                               RefusalLog& log) {
  forget_liblo_error();
  const std::string port = std::to_string(settings.port);
  lo_server server = lo_server_new_with_proto(settings.port == 0 ? nullptr : port.c_str(), LO_TCP, note_liblo_error);
  if (server == nullptr) return liblo_failure("OSC TCP port " + port);
  const int fd = lo_server_get_socket_fd(server);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  // liblo leaves the socket to every child; the web view's processes must not hold the port.
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  return std::unique_ptr<OscTcpServer>(new OscTcpServer(core, std::move(settings), log, server));
}

OscTcpServer::OscTcpServer(app::Core& core, OscTcpSettings settings, RefusalLog& log, lo_server server)
    : core_(core), settings_(std::move(settings)), log_(log), server_(server, &lo_server_free) {
  watch_ = g_unix_fd_add(lo_server_get_socket_fd(server), G_IO_IN, accepting, this);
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
}

OscTcpServer::~OscTcpServer() {
  subscription_.reset();
  connections_.clear();
  if (watch_ != 0) g_source_remove(watch_);
}

int OscTcpServer::port() const { return lo_server_get_port(server_.get()); }

void OscTcpServer::refuse(const std::string& peer, std::string_view why) {
  log_.note(control::refusal_line("OSC over TCP from " + peer, why));
}

gboolean OscTcpServer::accepting(gint fd, GIOCondition, gpointer self) {
  auto& server = *static_cast<OscTcpServer*>(self);
  while (true) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int connection = accept4(fd, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection < 0) break;
    const std::string peer = peer_text(address);
    if (!server.settings_.allowed.allows(reinterpret_cast<const sockaddr*>(&address), length)) {
      close(connection);
      server.refuse(peer, "sender not in --control-from");
      continue;
    }
    if (server.connections_.size() == kMaxConnections) {
      close(connection);
      server.refuse(peer, "too many connections");
      continue;
    }
    auto& added = *server.connections_.emplace_back(std::make_unique<Connection>(&server, connection, peer));
    added.watch = g_unix_fd_add(connection, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), readable, &added);
  }
  return G_SOURCE_CONTINUE;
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
    const auto too_large = connection.frames.take(std::span(buffer).first(static_cast<std::size_t>(size)), [&](auto packet) {
      if (connection.finished) return;
      const auto answer = take_osc_packet(core_, settings_.plate_name, packet, [&](std::string_view why) { refuse(connection.peer, why); });
      if (answer == OscAnswer::subscribe && !connection.subscribed) {
        const auto subscribers = std::count_if(connections_.begin(), connections_.end(), [](const auto& c) { return c->subscribed; });
        if (static_cast<std::size_t>(subscribers) == kMaxSubscribers) {
          refuse(connection.peer, "too many subscribers");
          return;
        }
        connection.subscribed = true;
      }
      if (answer == OscAnswer::unsubscribe) connection.subscribed = false;
      if (answer == OscAnswer::state || answer == OscAnswer::subscribe) send_state(connection, framed_state(framing_of(connection)));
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
  std::vector<std::vector<std::uint8_t>> framed;
  for (const auto& packet : state_packets(core_.state(), settings_.plate_name)) framed.push_back(control::osc_frame(packet, framing));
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
