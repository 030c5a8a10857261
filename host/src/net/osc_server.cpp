#include "net/osc_server.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "control/refusal_line.hpp"
#include "net/osc_packets.hpp"

namespace quillora::net {
namespace {

constexpr std::size_t kMaxDatagram = 65536;
// Each wake reads the queue empty, so a burst ends on the message sent last; a flood that
// never lets up is read in slices of this long, so the window's own events still get their
// turn.
constexpr std::chrono::milliseconds kReadSlice{8};
// Room for a burst of small datagrams while the page draws (the kernel caps it at
// net.core.rmem_max); what overflows the queue is dropped, never seen.
constexpr int kReceiveBuffer = 4 * 1024 * 1024;
constexpr std::size_t kMaxSubscribers = 16;

}  // namespace

bool OscServer::Peer::operator==(const Peer& other) const {
  return length == other.length && std::memcmp(&address, &other.address, length) == 0;
}

std::variant<std::unique_ptr<OscServer>, ListenFailure> OscServer::start(app::Core& core, OscSettings settings, RefusalLog& log) {
  forget_liblo_error();
  const std::string port = std::to_string(settings.port);
  const char* asked = settings.port == 0 ? nullptr : port.c_str();
  lo_server server = settings.multicast_group ? lo_server_new_multicast(settings.multicast_group->c_str(), asked, note_liblo_error)
                                              : lo_server_new_with_proto(asked, LO_UDP, note_liblo_error);
  if (server == nullptr) {
    const std::string what = settings.multicast_group ? "OSC multicast group " + *settings.multicast_group + " port " : "OSC port ";
    return liblo_failure(what + port);
  }
  const int fd = lo_server_get_socket_fd(server);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
  // liblo leaves the socket to every child; the web view's processes must not hold the port.
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  return std::unique_ptr<OscServer>(new OscServer(core, std::move(settings), log, server));
}

OscServer::OscServer(app::Core& core, OscSettings settings, RefusalLog& log, lo_server server)
    : core_(core), settings_(std::move(settings)), log_(log), server_(server, &lo_server_free) {
  watch_ = g_unix_fd_add(lo_server_get_socket_fd(server), G_IO_IN, readable, this);
  subscription_ = core_.subscribe([this](const app::State&, app::Source) {
    if (subscribers_.empty()) return;
    const auto packets = state();
    for (const Peer& subscriber : subscribers_) send_state(subscriber, packets);
  });
}

OscServer::~OscServer() {
  if (watch_ != 0) g_source_remove(watch_);
}

int OscServer::port() const { return lo_server_get_port(server_.get()); }

gboolean OscServer::readable(gint fd, GIOCondition, gpointer self) {
  auto& server = *static_cast<OscServer*>(self);
  static std::array<std::uint8_t, kMaxDatagram> buffer;
  const auto slice_end = std::chrono::steady_clock::now() + kReadSlice;
  while (std::chrono::steady_clock::now() < slice_end) {
    Peer sender{};
    sender.length = sizeof sender.address;
    const ssize_t size = recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender.address), &sender.length);
    if (size < 0) break;
    server.receive(std::span(buffer).first(static_cast<std::size_t>(size)), sender);
  }
  return G_SOURCE_CONTINUE;
}

void OscServer::refuse(const Peer& sender, std::string_view why) {
  log_.note(control::refusal_line("OSC from " + peer_text(sender.address), why));
}

void OscServer::receive(std::span<const std::uint8_t> packet, const Peer& sender) {
  if (!settings_.allowed.allows(reinterpret_cast<const sockaddr*>(&sender.address), sender.length)) {
    refuse(sender, "sender not in --control-from");
    return;
  }
  switch (take_osc_packet(core_, settings_.plate_name, packet, [&](std::string_view why) { refuse(sender, why); })) {
    case OscAnswer::none:
      break;
    case OscAnswer::state:
      send_state(sender, state());
      break;
    case OscAnswer::subscribe:
      if (std::find(subscribers_.begin(), subscribers_.end(), sender) == subscribers_.end()) {
        if (subscribers_.size() == kMaxSubscribers) {
          refuse(sender, "too many subscribers");
          return;
        }
        subscribers_.push_back(sender);
      }
      send_state(sender, state());
      break;
    case OscAnswer::unsubscribe:
      std::erase(subscribers_, sender);
      break;
  }
}

std::vector<std::vector<std::uint8_t>> OscServer::state() const { return state_packets(core_.state(), settings_.plate_name); }

void OscServer::send_state(const Peer& to, const std::vector<std::vector<std::uint8_t>>& packets) const {
  const int fd = lo_server_get_socket_fd(server_.get());
  for (const auto& packet : packets) {
    sendto(fd, packet.data(), packet.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to.address), to.length);
  }
}

}  // namespace quillora::net
