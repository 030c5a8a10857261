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
  const std::string port = std::to_string(settings.port);
  lo_server group = nullptr;
  Descriptor socket;
  if (settings.multicast_group) {
    forget_liblo_error();
    group = lo_server_new_multicast(settings.multicast_group->c_str(), settings.port == 0 ? nullptr : port.c_str(), note_liblo_error);
    if (group == nullptr) return liblo_failure("OSC multicast group " + *settings.multicast_group + " port " + port);
    const int fd = lo_server_get_socket_fd(group);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // liblo leaves the socket to every child; the web view's processes must not hold the port.
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  } else {
    const Reach reach = settings.allowed.this_computer_only() ? Reach::this_computer : Reach::everywhere;
    auto bound = bound_socket(AF_INET, SOCK_DGRAM, reach, settings.port);
    if (const int* error = std::get_if<int>(&bound)) return socket_failure("OSC port " + port, *error);
    socket = std::get<Descriptor>(std::move(bound));
  }
  const int fd = group != nullptr ? lo_server_get_socket_fd(group) : socket.get();
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
  return std::unique_ptr<OscServer>(new OscServer(core, std::move(settings), log, std::move(socket), group));
}

OscServer::OscServer(app::Core& core, OscSettings settings, RefusalLog& log, Descriptor socket, lo_server group)
    : core_(core), settings_(std::move(settings)), log_(log), socket_(std::move(socket)), group_(group, &lo_server_free) {
  fd_ = group_ ? lo_server_get_socket_fd(group_.get()) : socket_.get();
  watch_ = g_unix_fd_add(fd_, G_IO_IN, readable, this);
  subscription_ = core_.subscribe([this](const app::State&, app::Source) {
    if (subscribers_.empty()) return;
    const auto packets = state();
    for (const Peer& subscriber : subscribers_) send_state(subscriber, packets);
  });
}

OscServer::~OscServer() {
  if (watch_ != 0) g_source_remove(watch_);
}

int OscServer::port() const { return group_ ? lo_server_get_port(group_.get()) : bound_port(fd_); }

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
    refuse(sender, control::sender_refusal(reinterpret_cast<const sockaddr*>(&sender.address), sender.length));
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
  for (const auto& packet : packets) {
    sendto(fd_, packet.data(), packet.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to.address), to.length);
  }
}

}  // namespace quillora::net
