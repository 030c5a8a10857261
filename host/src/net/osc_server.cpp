#include "net/osc_server.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <linux/errqueue.h>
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

// The errors an ICMP answer gives when a peer's port, host or network cannot be reached.
bool unreachable_errno(int error) { return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH; }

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
  // An unconnected UDP socket hears of no ICMP error without this: a subscriber whose port
  // has closed would be sent every change for as long as it stayed subscribed.
  const int on = 1;
  setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);
  return std::unique_ptr<OscServer>(new OscServer(core, std::move(settings), log, std::move(socket), group));
}

OscServer::OscServer(app::Core& core, OscSettings settings, RefusalLog& log, Descriptor socket, lo_server group)
    : core_(core), settings_(std::move(settings)), log_(log), socket_(std::move(socket)), group_(group, &lo_server_free) {
  fd_ = group_ ? lo_server_get_socket_fd(group_.get()) : socket_.get();
  watch_ = g_unix_fd_add(fd_, static_cast<GIOCondition>(G_IO_IN | G_IO_ERR), readable, this);
  subscription_ = core_.subscribe([this](const app::State&, app::Source) {
    drop_subscribers();
    if (subscribers_.empty()) return;
    const auto packets = state();
    for (const Subscriber& subscriber : subscribers_) {
      if (subscriber.plate.empty() && !send_state(subscriber.peer, packets)) unreachable_.push_back(subscriber.peer);
    }
    drop_subscribers();
  });
  if (settings_.device_changes == nullptr || !settings_.devices) return;
  device_subscription_ = settings_.device_changes->subscribe([this](const std::string& name) {
    drop_subscribers();
    if (name.empty() || std::none_of(subscribers_.begin(), subscribers_.end(), [&](const Subscriber& s) { return s.plate == name; })) return;
    for (const NamedCore& device : settings_.devices()) {
      if (device.name != name) continue;
      const auto packets = state_packets(device.core->state(), device.name);
      for (const Subscriber& subscriber : subscribers_) {
        if (subscriber.plate == name && !send_state(subscriber.peer, packets)) unreachable_.push_back(subscriber.peer);
      }
    }
    drop_subscribers();
  });
}

OscServer::~OscServer() {
  if (watch_ != 0) g_source_remove(watch_);
}

int OscServer::port() const { return group_ ? lo_server_get_port(group_.get()) : bound_port(fd_); }

gboolean OscServer::readable(gint fd, GIOCondition condition, gpointer self) {
  auto& server = *static_cast<OscServer*>(self);
  // Errors first, so that a place an unreachable subscriber held is free for a `subscribe`
  // read in this same wake.
  if ((condition & G_IO_ERR) != 0) server.take_errors();
  server.drop_subscribers();
  static std::array<std::uint8_t, kMaxDatagram> buffer;
  const auto slice_end = std::chrono::steady_clock::now() + kReadSlice;
  while (std::chrono::steady_clock::now() < slice_end) {
    Peer sender{};
    sender.length = sizeof sender.address;
    const ssize_t size = recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender.address), &sender.length);
    if (size < 0) {
      if (!unreachable_errno(errno)) break;
      // An ICMP error that arrived meanwhile: the datagrams behind it are still to be read.
      server.take_errors();
      server.drop_subscribers();
      continue;
    }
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
  const auto taken = take_osc_packet(core_, settings_.station_name, settings_.devices ? settings_.devices() : std::vector<NamedCore>{},
                                     packet, [&](std::string_view why) { refuse(sender, why); });
  // Each plate the address named answers for itself: the station, and each device by name.
  std::vector<std::pair<std::string, std::vector<std::vector<std::uint8_t>>>> plates;
  if (taken.answer == OscAnswer::state || taken.answer == OscAnswer::subscribe) {
    if (taken.station) plates.emplace_back(std::string(), state());
    for (const NamedCore& device : taken.devices) plates.emplace_back(device.name, state_packets(device.core->state(), device.name));
  }
  switch (taken.answer) {
    case OscAnswer::none:
      break;
    case OscAnswer::state:
      for (const auto& [plate, packets] : plates) send_state(sender, packets);
      break;
    case OscAnswer::subscribe:
      for (const auto& [plate, packets] : plates) subscribe(sender, plate, packets);
      break;
    case OscAnswer::unsubscribe:
      std::erase_if(subscribers_, [&](const Subscriber& subscriber) {
        const bool named = subscriber.plate.empty() ? taken.station
                                                    : std::any_of(taken.devices.begin(), taken.devices.end(),
                                                                  [&](const NamedCore& device) { return device.name == subscriber.plate; });
        return subscriber.peer == sender && named;
      });
      break;
  }
}

std::size_t OscServer::subscriber_count() const {
  std::vector<Peer> peers;
  for (const Subscriber& subscriber : subscribers_) {
    if (std::find(peers.begin(), peers.end(), subscriber.peer) == peers.end()) peers.push_back(subscriber.peer);
  }
  return peers.size();
}

void OscServer::subscribe(const Peer& sender, const std::string& plate, const std::vector<std::vector<std::uint8_t>>& packets) {
  drop_subscribers();
  const auto until = settings_.clock() + kOscSubscription;
  const auto known =
      std::find_if(subscribers_.begin(), subscribers_.end(), [&](const Subscriber& s) { return s.peer == sender && s.plate == plate; });
  if (known != subscribers_.end()) {
    known->until = until;
  } else if (std::none_of(subscribers_.begin(), subscribers_.end(), [&](const Subscriber& s) { return s.peer == sender; }) &&
             subscriber_count() == kMaxSubscribers) {
    // A subscriber is a sender, however many of the plates it follows.
    refuse(sender, "too many subscribers");
    return;
  } else {
    subscribers_.push_back({sender, until, plate});
  }
  if (!send_state(sender, packets)) unreachable_.push_back(sender);
  drop_subscribers();
}

std::vector<std::vector<std::uint8_t>> OscServer::state() const { return state_packets(core_.state(), settings_.station_name); }

bool OscServer::send_state(const Peer& to, const std::vector<std::vector<std::uint8_t>>& packets) {
  const auto named = [&] { return std::find(unreachable_.begin(), unreachable_.end(), to) != unreachable_.end(); };
  for (const auto& packet : packets) {
    // An ICMP error also fails the socket's next send, whoever that goes to: the errors are
    // read (naming whom they were for), and the packet is sent once more unless they name
    // this peer.
    bool sent = false;
    for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
      sent = sendto(fd_, packet.data(), packet.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to.address), to.length) >= 0 ||
             errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS;  // our own queue is full: a packet is lost, not the peer
      if (sent) break;
      take_errors();
      if (named()) return false;
    }
    if (!sent) return false;
  }
  return true;
}

void OscServer::take_errors() {
  while (true) {
    Peer to{};
    std::array<std::uint8_t, 64> head;  // the start of the datagram that failed, unused
    iovec part{head.data(), head.size()};
    alignas(cmsghdr) std::array<char, 256> control;
    msghdr message{};
    message.msg_name = &to.address;
    message.msg_namelen = sizeof to.address;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    if (recvmsg(fd_, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return;
    to.length = message.msg_namelen;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level != SOL_IP || header->cmsg_type != IP_RECVERR) continue;
      sock_extended_err error{};
      std::memcpy(&error, CMSG_DATA(header), sizeof error);
      if (error.ee_origin == SO_EE_ORIGIN_ICMP && unreachable_errno(static_cast<int>(error.ee_errno))) unreachable_.push_back(to);
    }
  }
}

void OscServer::drop_subscribers() {
  const auto now = settings_.clock();
  std::erase_if(subscribers_, [&](const Subscriber& subscriber) {
    return subscriber.until <= now || std::find(unreachable_.begin(), unreachable_.end(), subscriber.peer) != unreachable_.end();
  });
  unreachable_.clear();
}

}  // namespace quillora::net
