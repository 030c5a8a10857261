#include "net/listener.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/print_line.hpp"
#include "control/refusal_line.hpp"

namespace quillora::net {
namespace {

using control::ConnectionClock;

// A wake takes at most this many connections, so that a flood of them leaves the window's
// own events their turn; the rest wait in the kernel's queue for the next wake.
constexpr int kAcceptsPerWake = 64;

// Descriptors the servers leave to the rest of the program: without them the web view can no
// longer share its frames with the window, and the screen stops changing.
constexpr rlim_t kHeadroom = 32;

Descriptor spare() { return Descriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }

// Whether a new descriptor is within the headroom of the process's limit: each one lower is
// taken, as the kernel gives the lowest free number.
bool near_limit(int fd) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  return static_cast<rlim_t>(fd) + kHeadroom >= limit.rlim_cur;
}

// The tick that ends overdue connections and checks the sockets: often enough for the
// shortest deadline, at most once a second.
guint tick_milliseconds(const control::ConnectionLimits& limits) {
  const auto shortest = std::min({limits.unfinished, limits.idle, limits.answer}) / 4;
  return static_cast<guint>(std::clamp<std::chrono::milliseconds::rep>(shortest.count(), 10, 1000));
}

}  // namespace

Listener::Listener(ListenerSettings settings, Hooks hooks, RefusalLog& log)
    : settings_(std::move(settings)), hooks_(std::move(hooks)), log_(log), connections_(settings_.limits), reserve_(spare()) {}

std::variant<std::unique_ptr<Listener>, ListenFailure> Listener::start(ListenerSettings settings, Hooks hooks, RefusalLog& log) {
  std::unique_ptr<Listener> listener(new Listener(std::move(settings), std::move(hooks), log));
  const ListenerSettings& asked = listener->settings_;
  const std::string what = asked.what + " " + std::to_string(asked.port);
  // Any free port: IPv4 picks it, and IPv6 takes the same number, or both try again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    listener->sockets_.clear();
    auto v4 = bound_socket(AF_INET, SOCK_STREAM, asked.reach, asked.port);
    if (const int* error = std::get_if<int>(&v4)) return socket_failure(what, *error);
    const int port = bound_port(std::get<Descriptor>(v4).get());
    listener->sockets_.push_back(std::make_unique<Socket>(listener.get(), AF_INET, std::get<Descriptor>(std::move(v4))));
    listener->port_ = port;
    if (!asked.ipv6) break;
    auto v6 = bound_socket(AF_INET6, SOCK_STREAM, asked.reach, port);
    if (auto* fd = std::get_if<Descriptor>(&v6)) {
      listener->sockets_.push_back(std::make_unique<Socket>(listener.get(), AF_INET6, std::move(*fd)));
      break;
    }
    const int error = std::get<int>(v6);
    // A computer without IPv6 (or without it on loopback) listens on IPv4 alone.
    if (error == EAFNOSUPPORT || error == EADDRNOTAVAIL) break;
    if (error != EADDRINUSE || asked.port != 0) return socket_failure(what + " (IPv6)", error);
  }
  for (auto& socket : listener->sockets_) listener->watch(*socket);
  listener->tick_ = g_timeout_add(tick_milliseconds(asked.limits), tick, listener.get());
  return listener;
}

Listener::~Listener() {
  if (tick_ != 0) g_source_remove(tick_);
  for (auto& socket : sockets_) {
    if (socket->watch != 0) g_source_remove(socket->watch);
    if (socket->resume != 0) g_source_remove(socket->resume);
  }
}

void Listener::watch(Socket& socket) {
  const auto condition = static_cast<GIOCondition>(G_IO_IN | G_IO_ERR | G_IO_HUP | G_IO_NVAL);
  socket.watch = g_unix_fd_add(socket.fd.get(), condition, readable, &socket);
}

gboolean Listener::readable(gint, GIOCondition condition, gpointer data) {
  auto& socket = *static_cast<Socket*>(data);
  if ((condition & (G_IO_ERR | G_IO_HUP | G_IO_NVAL)) != 0) {
    socket.watch = 0;
    socket.owner->died(socket, "its socket reported an error");
    return G_SOURCE_REMOVE;
  }
  socket.owner->accept_from(socket);
  // A pause or a death has removed the watch already.
  return socket.watch != 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void Listener::accept_from(Socket& socket) {
  for (int taken = 0; taken < kAcceptsPerWake; ++taken) {
    if (!reserve_) reserve_ = spare();
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    Descriptor connection(accept4(socket.fd.get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
    bool crowded = false;
    if (!connection) {
      const int error = errno;
      switch (control::accept_failure(error)) {
        case control::AcceptFailure::drained:
          return;
        case control::AcceptFailure::again:
          continue;
        case control::AcceptFailure::dead:
          died(socket, std::string("accepting failed: ") + std::strerror(error));
          return;
        case control::AcceptFailure::crowded:
          // The reserve's descriptor lets the waiting connection be taken and dealt with,
          // where leaving it queued would wake this socket again at once.
          if (!reserve_) {
            pause(socket);
            return;
          }
          reserve_.reset();
          length = sizeof peer;
          connection = Descriptor(accept4(socket.fd.get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
          if (!connection) {
            pause(socket);
            return;
          }
          crowded = true;
          break;
      }
    }
    socket.pause.reset();
    crowded = crowded || near_limit(connection.get());
    admit(std::move(connection), peer, length, crowded);
  }
}

void Listener::admit(Descriptor connection, const sockaddr_storage& peer, socklen_t length, bool crowded) {
  const std::string address = peer_text(peer);
  if (const auto refusal = hooks_.screen ? hooks_.screen(peer, length) : std::nullopt) {
    log_.note(control::refusal_line(settings_.from + " " + address, *refusal));
    return;
  }
  const auto admission = connections_.admit(address, ConnectionClock::now(), crowded);
  if (admission.make_room) hooks_.end(*admission.make_room);
  if (!admission.admitted) {
    log_.note(control::refusal_line(settings_.from + " " + address, admission.refusal));
    return;
  }
  hooks_.take(connection.release(), peer, length, *admission.admitted);
}

void Listener::pause(Socket& socket) {
  if (socket.watch != 0) g_source_remove(socket.watch);
  socket.watch = 0;
  const auto wait = socket.pause.take();
  socket.resume = g_timeout_add(static_cast<guint>(wait.count()), resume, &socket);
}

gboolean Listener::resume(gpointer data) {
  auto& socket = *static_cast<Socket*>(data);
  socket.resume = 0;
  socket.owner->watch(socket);
  return G_SOURCE_REMOVE;
}

void Listener::died(Socket& socket, const std::string& why) {
  if (socket.watch != 0) g_source_remove(socket.watch);
  if (socket.resume != 0) g_source_remove(socket.resume);
  socket.watch = socket.resume = 0;
  socket.fd.reset();
  socket.reopen.reset();
  socket.reopen_at = ConnectionClock::now();
  app::print_line("control: " + settings_.what + " " + std::to_string(port_) + (socket.family == AF_INET6 ? " (IPv6)" : "") +
                  " stopped listening (" + why + "); opening it again");
}

void Listener::check(Socket& socket, ConnectionClock::time_point now) {
  if (socket.fd) {
    int listening = 0;
    socklen_t size = sizeof listening;
    if (getsockopt(socket.fd.get(), SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening == 0) {
      died(socket, "it no longer takes connections");
    }
    return;
  }
  if (!socket.reopen_at || now < *socket.reopen_at) return;
  auto opened = bound_socket(socket.family, SOCK_STREAM, settings_.reach, port_);
  if (auto* fd = std::get_if<Descriptor>(&opened)) {
    socket.fd = std::move(*fd);
    socket.reopen_at.reset();
    watch(socket);
    app::print_line("control: " + settings_.what + " " + std::to_string(port_) + (socket.family == AF_INET6 ? " (IPv6)" : "") +
                    " listens again");
  } else {
    socket.reopen_at = now + socket.reopen.take();
  }
}

gboolean Listener::tick(gpointer data) {
  auto& listener = *static_cast<Listener*>(data);
  const auto now = ConnectionClock::now();
  for (const Id id : listener.connections_.take_overdue(now)) listener.hooks_.end(id);
  for (auto& socket : listener.sockets_) listener.check(*socket, now);
  return G_SOURCE_CONTINUE;
}

void Listener::request_read(Id id) { connections_.request_read(id, ConnectionClock::now()); }
void Listener::answered(Id id) { connections_.answered(id, ConnectionClock::now()); }
void Listener::heard(Id id) { connections_.heard(id, ConnectionClock::now()); }
void Listener::hold(Id id) { connections_.hold(id); }
void Listener::closed(Id id) { connections_.closed(id); }

}  // namespace quillora::net
