#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How many connections a TCP server keeps and for how long, before any of them has shown a
// key or an allowed address: caps per peer and in all, deadlines for a request (or frame)
// that never finishes and for a connection left idle, the pause after running out of
// descriptors, and which accept failures mean the listening socket is dead. Time is given,
// never read, so the rules run the same in tests.
namespace quillora::control {

using ConnectionClock = std::chrono::steady_clock;

struct ConnectionLimits {
  std::size_t total = 64;
  std::size_t per_peer = 8;
  // From the connection's start (or the end of its last answer) to a whole request or frame.
  std::chrono::milliseconds unfinished{10'000};
  // With nothing under way after a request or frame has finished.
  std::chrono::milliseconds idle{30'000};
  // From a whole request to its answer taken by the peer.
  std::chrono::milliseconds answer{30'000};
  // Whether an idle connection may be closed to make room for a new one (a keep-alive HTTP
  // connection may; a controller holding its OSC connection open may not).
  bool idle_makes_room = true;
};

// The connections of one server, each by an id of its own.
class Connections {
 public:
  using Id = std::uint64_t;

  explicit Connections(ConnectionLimits limits) : limits_(limits) {}

  struct Admission {
    std::optional<Id> admitted;
    // A connection to close first, to make room for the new one.
    std::optional<Id> make_room;  // given once, and counted until closed()
    std::string_view refusal;  // why not, when not admitted
  };
  // A new connection from `peer` (its address). At a cap, the oldest connection that has
  // nothing under way (of that peer at its cap) makes room; with none, the new one is
  // refused. `crowded`: the process has no descriptor to spare, as at the total cap once
  // the server holds kKeptWhenCrowded (below that a request could never come in at all).
  Admission admit(std::string_view peer, ConnectionClock::time_point now, bool crowded = false);
  static constexpr std::size_t kKeptWhenCrowded = 4;

  // A whole request came: its answer is under way.
  void request_read(Id id, ConnectionClock::time_point now);
  // An answer was taken by the peer, or a whole frame came: the connection waits for more.
  void answered(Id id, ConnectionClock::time_point now);
  // Bytes came: an idle connection's time starts again.
  void heard(Id id, ConnectionClock::time_point now);
  // The connection lives on its own terms from now on (a WebSocket): no deadline, never
  // closed to make room.
  void hold(Id id);
  void closed(Id id);

  // The connections past their deadline, oldest first, each given once: the caller ends
  // them, and each still counts until closed().
  std::vector<Id> take_overdue(ConnectionClock::time_point now);
  std::size_t size() const { return open_.size(); }
  const ConnectionLimits& limits() const { return limits_; }

 private:
  enum class Phase { unfinished, busy, idle, held, ending };
  struct Open {
    Id id;
    std::string peer;
    Phase phase;
    ConnectionClock::time_point since;
  };
  bool makes_room(const Open& open) const;
  std::optional<ConnectionClock::time_point> deadline(const Open& open) const;
  Open* find(Id id);

  ConnectionLimits limits_;
  std::vector<Open> open_;  // oldest first
  Id next_ = 1;
};

// A pause that doubles from `first` to `most` each time it is taken, and starts again from
// `first` once things work.
class Backoff {
 public:
  Backoff(std::chrono::milliseconds first, std::chrono::milliseconds most) : first_(first), most_(most), next_(first) {}
  std::chrono::milliseconds take();
  void reset() { next_ = first_; }

 private:
  std::chrono::milliseconds first_;
  std::chrono::milliseconds most_;
  std::chrono::milliseconds next_;
};

// What an accept failure (its errno) means for the listening socket.
enum class AcceptFailure {
  drained,  // nothing more waits
  again,    // one connection failed (the peer gave up, a signal): try the next at once
  crowded,  // out of descriptors or memory: pause, then try again
  dead,     // the socket no longer listens: open it again
};
AcceptFailure accept_failure(int error);

}  // namespace quillora::control
