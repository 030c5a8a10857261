#include "net/osc_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>

#include "control/osc_address.hpp"
#include "control/osc_request.hpp"
#include "control/plate_update.hpp"
#include "control/refusal_line.hpp"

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

// liblo reports why it could not listen through a callback; it runs inside start().
thread_local std::string last_error;
void note_error(int, const char* message, const char*) { last_error = message != nullptr ? message : "unknown error"; }

std::string address_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
  }
  return text;
}

using Message = std::unique_ptr<std::remove_pointer_t<lo_message>, decltype(&lo_message_free)>;

}  // namespace

bool OscServer::Peer::operator==(const Peer& other) const {
  return length == other.length && std::memcmp(&address, &other.address, length) == 0;
}

std::variant<std::unique_ptr<OscServer>, std::string> OscServer::start(app::Core& core, OscSettings settings, RefusalLog& log) {
  last_error.clear();
  const std::string port = std::to_string(settings.port);
  lo_server server = lo_server_new_with_proto(settings.port == 0 ? nullptr : port.c_str(), LO_UDP, note_error);
  if (server == nullptr) return "OSC port " + port + " cannot be used (" + (last_error.empty() ? "in use" : last_error) + ")";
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
    for (const Peer& subscriber : subscribers_) send_state(subscriber);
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
    server.receive(buffer.data(), static_cast<std::size_t>(size), sender);
  }
  return G_SOURCE_CONTINUE;
}

void OscServer::refuse(const Peer& sender, std::string_view why) {
  log_.note(control::refusal_line("OSC from " + address_text(sender.address), why));
}

void OscServer::receive(const std::uint8_t* data, std::size_t size, const Peer& sender) {
  if (!settings_.allowed.allows(reinterpret_cast<const sockaddr*>(&sender.address), sender.length)) {
    refuse(sender, "sender not in --control-from");
    return;
  }
  // Bundles carry time tags that liblo would hold back for later; controllers send messages.
  if (size >= 8 && std::memcmp(data, "#bundle", 8) == 0) {
    refuse(sender, "bundles are not taken");
    return;
  }
  std::vector<std::uint8_t> packet(data, data + size);
  int result = 0;
  const Message message(lo_message_deserialise(packet.data(), packet.size(), &result), &lo_message_free);
  const char* path = message ? lo_get_path(packet.data(), static_cast<ssize_t>(packet.size())) : nullptr;
  if (!message || path == nullptr) {
    refuse(sender, "malformed OSC message");
    return;
  }
  const auto command = control::addressed_command(path, settings_.plate_name);
  if (!command) return;  // for other plates
  const auto request = control::read_osc(*command, lo_message_get_types(message.get()), lo_message_get_argv(message.get()));
  if (const auto* refusal = std::get_if<control::OscRefusal>(&request)) {
    refuse(sender, refusal->message);
    return;
  }
  std::visit(
      [&](const auto& asked) {
        using Asked = std::decay_t<decltype(asked)>;
        if constexpr (std::is_same_v<Asked, app::Command>) {
          if (const auto refusal = core_.submit(asked, app::Source::network)) refuse(sender, refusal->message);
        } else if constexpr (std::is_same_v<Asked, control::StateQuery>) {
          send_state(sender);
        } else if constexpr (std::is_same_v<Asked, control::Subscribe>) {
          if (std::find(subscribers_.begin(), subscribers_.end(), sender) == subscribers_.end()) {
            if (subscribers_.size() == kMaxSubscribers) {
              refuse(sender, "too many subscribers");
              return;
            }
            subscribers_.push_back(sender);
          }
          send_state(sender);
        } else {
          std::erase(subscribers_, sender);
        }
      },
      std::get<control::OscRequest>(request));
}

void OscServer::send_state(const Peer& to) const {
  const int fd = lo_server_get_socket_fd(server_.get());
  const std::string prefix = "/quillora/" + settings_.plate_name + "/";
  const nlohmann::json state = control::state_json(core_.state());
  for (const auto& [name, value] : state.items()) {
    const Message message(lo_message_new(), &lo_message_free);
    if (value.is_string()) {
      lo_message_add_string(message.get(), value.get_ref<const std::string&>().c_str());
    } else if (value.is_boolean()) {
      lo_message_add_int32(message.get(), value.get<bool>() ? 1 : 0);
    } else if (value.is_number()) {
      lo_message_add_float(message.get(), value.get<float>());
    } else {
      lo_message_add_string(message.get(), "none");
    }
    const std::string path = prefix + name;
    std::size_t size = 0;
    void* bytes = lo_message_serialise(message.get(), path.c_str(), nullptr, &size);
    if (bytes == nullptr) continue;
    sendto(fd, bytes, size, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to.address), to.length);
    std::free(bytes);
  }
}

}  // namespace quillora::net
