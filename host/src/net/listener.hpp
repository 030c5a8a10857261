#pragma once

#include <glib.h>
#include <sys/socket.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "control/connection_rules.hpp"
#include "net/bound_socket.hpp"
#include "net/listen_failure.hpp"
#include "net/refusal_log.hpp"

// The accepting side of a TCP server on the GLib main loop: its listening sockets (IPv4, and
// IPv6 beside it when asked), and each connection from accept until the server closes it,
// under control::Connections' caps and deadlines. Near the process's descriptor limit a new
// connection only takes an old one's place, so the rest of the program keeps descriptors of
// its own. Out of descriptors all the same, it takes the one it keeps in reserve to accept
// and refuse (or make room) rather than leave the connection waiting and the socket
// readable, then pauses; a listening socket that stops listening is noticed (its poll, an
// accept failure, or a check each tick) and opened again on its port.
namespace quillora::net {

struct ListenerSettings {
  std::string what;  // "HTTP port", in the failure line
  std::string from;  // "HTTP from", in refusal lines
  int port = 0;      // 0: any free port
  Reach reach = Reach::everywhere;
  bool ipv6 = true;  // also on IPv6, where this computer has it
  control::ConnectionLimits limits;
};

class Listener {
 public:
  using Id = control::Connections::Id;
  struct Hooks {
    // Why a sender may not connect at all (it is then closed at once), or nothing.
    std::function<std::optional<std::string>(const sockaddr_storage& peer, socklen_t length)> screen;
    // Takes an admitted connection's descriptor; the server tells closed(id) as it closes it.
    std::function<void(int fd, const sockaddr_storage& peer, socklen_t length, Id id)> take;
    // Ends a connection past its deadline or whose room is needed (the server then closes it).
    std::function<void(Id id)> end;
  };

  static std::variant<std::unique_ptr<Listener>, ListenFailure> start(ListenerSettings settings, Hooks hooks, RefusalLog& log);
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener();

  int port() const { return port_; }

  // What the server sees of a connection (control::Connections says what each means).
  void request_read(Id id);
  void answered(Id id);
  void heard(Id id);
  void hold(Id id);
  void closed(Id id);

 private:
  struct Socket {
    Socket(Listener* listener, int kind, Descriptor socket) : owner(listener), family(kind), fd(std::move(socket)) {}
    Listener* owner;
    int family;
    Descriptor fd;
    guint watch = 0;
    guint resume = 0;  // the timer that ends a pause
    control::Backoff pause{std::chrono::milliseconds(10), std::chrono::seconds(1)};
    control::Backoff reopen{std::chrono::milliseconds(250), std::chrono::seconds(5)};
    std::optional<control::ConnectionClock::time_point> reopen_at;  // dead: when to try again
  };

  Listener(ListenerSettings settings, Hooks hooks, RefusalLog& log);
  static gboolean readable(gint fd, GIOCondition condition, gpointer socket);
  static gboolean resume(gpointer socket);
  static gboolean tick(gpointer self);
  void watch(Socket& socket);
  void accept_from(Socket& socket);
  void admit(Descriptor connection, const sockaddr_storage& peer, socklen_t length, bool crowded);
  void pause(Socket& socket);
  void died(Socket& socket, const std::string& why);
  void check(Socket& socket, control::ConnectionClock::time_point now);

  ListenerSettings settings_;
  Hooks hooks_;
  RefusalLog& log_;
  int port_ = 0;
  control::Connections connections_;
  std::vector<std::unique_ptr<Socket>> sockets_;
  Descriptor reserve_;
  guint tick_ = 0;
};

}  // namespace quillora::net
