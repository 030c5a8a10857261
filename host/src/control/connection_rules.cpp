#include "control/connection_rules.hpp"

#include <algorithm>
#include <cerrno>

namespace quillora::control {

bool Connections::makes_room(const Open& open) const {
  return open.phase == Phase::unfinished || (open.phase == Phase::idle && limits_.idle_makes_room);
}

std::optional<ConnectionClock::time_point> Connections::deadline(const Open& open) const {
  switch (open.phase) {
    case Phase::unfinished:
      return open.since + limits_.unfinished;
    case Phase::busy:
      return open.since + limits_.answer;
    case Phase::idle:
      return open.since + limits_.idle;
    case Phase::held:
    case Phase::ending:
      break;
  }
  return std::nullopt;
}

Connections::Open* Connections::find(Id id) {
  const auto found = std::find_if(open_.begin(), open_.end(), [id](const Open& open) { return open.id == id; });
  return found == open_.end() ? nullptr : &*found;
}

Connections::Admission Connections::admit(std::string_view peer, ConnectionClock::time_point now, bool crowded) {
  Admission admission;
  const auto from_peer = [&](const Open& open) { return open.peer == peer; };
  const auto roomy = [&](const Open& open) { return makes_room(open); };
  const auto oldest = [&](auto&& which) { return std::find_if(open_.begin(), open_.end(), which); };
  if (static_cast<std::size_t>(std::count_if(open_.begin(), open_.end(), from_peer)) >= limits_.per_peer) {
    const auto room = oldest([&](const Open& open) { return from_peer(open) && roomy(open); });
    if (room == open_.end()) {
      admission.refusal = "too many connections from this address";
      return admission;
    }
    room->phase = Phase::ending;
    admission.make_room = room->id;
  } else if ((crowded && open_.size() >= kKeptWhenCrowded) || open_.size() >= limits_.total) {
    const auto room = oldest(roomy);
    if (room == open_.end()) {
      admission.refusal = crowded ? "no descriptor to spare" : "too many connections";
      return admission;
    }
    room->phase = Phase::ending;
    admission.make_room = room->id;
  }
  open_.push_back({next_, std::string(peer), Phase::unfinished, now});
  admission.admitted = next_++;
  return admission;
}

void Connections::request_read(Id id, ConnectionClock::time_point now) {
  if (Open* open = find(id); open != nullptr && open->phase != Phase::held && open->phase != Phase::ending) {
    open->phase = Phase::busy;
    open->since = now;
  }
}

void Connections::answered(Id id, ConnectionClock::time_point now) {
  if (Open* open = find(id); open != nullptr && open->phase != Phase::held && open->phase != Phase::ending) {
    open->phase = Phase::idle;
    open->since = now;
  }
}

void Connections::heard(Id id, ConnectionClock::time_point now) {
  if (Open* open = find(id); open != nullptr && open->phase == Phase::idle) open->since = now;
}

void Connections::hold(Id id) {
  if (Open* open = find(id); open != nullptr && open->phase != Phase::ending) open->phase = Phase::held;
}

void Connections::closed(Id id) {
  std::erase_if(open_, [id](const Open& open) { return open.id == id; });
}

std::vector<Connections::Id> Connections::take_overdue(ConnectionClock::time_point now) {
  std::vector<Id> overdue;
  for (Open& open : open_) {
    const auto due = deadline(open);
    if (!due || *due > now) continue;
    open.phase = Phase::ending;
    overdue.push_back(open.id);
  }
  return overdue;
}

std::chrono::milliseconds Backoff::take() {
  const auto pause = next_;
  next_ = std::min(next_ * 2, most_);
  return pause;
}

AcceptFailure accept_failure(int error) {
  switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return AcceptFailure::drained;
    // The peer reset or gave up before it was taken, a signal, a firewall's refusal, or one
    // of the network errors Linux passes on from a connection not yet taken.
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case EPERM:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
      return AcceptFailure::again;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      return AcceptFailure::crowded;
    default:
      return AcceptFailure::dead;
  }
}

}  // namespace quillora::control
