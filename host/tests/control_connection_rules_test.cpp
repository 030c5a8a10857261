#include "control/connection_rules.hpp"

#include <gtest/gtest.h>

#include <cerrno>

using namespace quillora::control;
using namespace std::chrono_literals;

namespace {

const ConnectionClock::time_point t0{};
const ConnectionLimits kLimits{4, 2, 10s, 30s, 20s, true};

}  // namespace

TEST(Connections, APeerAtItsCapMakesRoomFromItsOwnOldestWaitingConnection) {
  Connections connections(kLimits);
  const auto first = connections.admit("10.0.0.1", t0);
  const auto second = connections.admit("10.0.0.1", t0 + 1s);
  const auto other = connections.admit("10.0.0.2", t0 + 2s);
  ASSERT_TRUE(first.admitted && second.admitted && other.admitted);
  EXPECT_FALSE(first.make_room || second.make_room || other.make_room);

  // The third from one address closes that address's oldest, never another's.
  const auto third = connections.admit("10.0.0.1", t0 + 3s);
  ASSERT_TRUE(third.admitted);
  EXPECT_EQ(third.make_room, first.admitted);
  connections.closed(*first.admitted);

  // Once its connections all have requests under way, the peer is refused.
  connections.request_read(*second.admitted, t0 + 4s);
  connections.request_read(*third.admitted, t0 + 4s);
  const auto refused = connections.admit("10.0.0.1", t0 + 5s);
  EXPECT_FALSE(refused.admitted);
  EXPECT_FALSE(refused.make_room);
  EXPECT_EQ(refused.refusal, "too many connections from this address");
  EXPECT_EQ(connections.size(), 3u);
}

TEST(Connections, AtTheTotalOrOutOfDescriptorsTheOldestWithNothingUnderWayMakesRoom) {
  Connections connections(kLimits);
  const auto busy = connections.admit("10.0.0.1", t0);
  const auto held = connections.admit("10.0.0.2", t0 + 1s);
  const auto waiting = connections.admit("10.0.0.3", t0 + 2s);
  const auto idle = connections.admit("10.0.0.4", t0 + 3s);
  connections.request_read(*busy.admitted, t0 + 4s);
  connections.hold(*held.admitted);
  connections.request_read(*idle.admitted, t0 + 4s);
  connections.answered(*idle.admitted, t0 + 5s);

  auto fifth = connections.admit("10.0.0.5", t0 + 6s);
  ASSERT_TRUE(fifth.admitted);
  EXPECT_EQ(fifth.make_room, waiting.admitted);
  connections.closed(*waiting.admitted);
  // Out of descriptors, below the total: an idle keep-alive connection makes room too.
  connections.request_read(*fifth.admitted, t0 + 6s);
  const auto crowded = connections.admit("10.0.0.6", t0 + 7s, true);
  ASSERT_TRUE(crowded.admitted);
  EXPECT_EQ(crowded.make_room, idle.admitted);

  // Where an idle connection is a controller's, it keeps its place; out of descriptors, a
  // server still keeps a few connections.
  Connections osc({8, 8, 10s, 1h, 1h, false});
  std::vector<Connections::Id> controllers;
  for (std::size_t i = 0; i < Connections::kKeptWhenCrowded; ++i) {
    const auto admitted = osc.admit("10.0.0." + std::to_string(i), t0, true);
    ASSERT_TRUE(admitted.admitted);
    EXPECT_FALSE(admitted.make_room);
    osc.answered(*admitted.admitted, t0 + 1s);
  }
  const auto refused = osc.admit("10.0.0.9", t0 + 2s, true);
  EXPECT_FALSE(refused.admitted);
  EXPECT_EQ(refused.refusal, "no descriptor to spare");
  const auto silent = osc.admit("10.0.0.9", t0 + 2s);
  ASSERT_TRUE(silent.admitted);
  EXPECT_EQ(osc.admit("10.0.0.10", t0 + 3s, true).make_room, silent.admitted);

  Connections full({2, 2, 10s, 1h, 1h, false});
  for (const char* peer : {"10.0.0.1", "10.0.0.2"}) full.answered(*full.admit(peer, t0).admitted, t0);
  EXPECT_EQ(full.admit("10.0.0.3", t0).refusal, "too many connections");
}

TEST(Connections, EachPhaseHasItsDeadlineAndAnOverdueConnectionIsGivenOnce) {
  Connections connections(kLimits);
  const auto silent = connections.admit("10.0.0.1", t0);    // never finishes a request
  const auto slow = connections.admit("10.0.0.2", t0);      // its answer is never taken
  const auto idle = connections.admit("10.0.0.3", t0);      // answered, then quiet
  const auto stream = connections.admit("10.0.0.4", t0);    // a WebSocket
  connections.request_read(*slow.admitted, t0 + 5s);
  connections.request_read(*idle.admitted, t0 + 1s);
  connections.answered(*idle.admitted, t0 + 2s);
  connections.request_read(*stream.admitted, t0 + 1s);
  connections.hold(*stream.admitted);

  EXPECT_TRUE(connections.take_overdue(t0 + 9s).empty());
  EXPECT_EQ(connections.take_overdue(t0 + 10s), std::vector<Connections::Id>{*silent.admitted});
  EXPECT_TRUE(connections.take_overdue(t0 + 11s).empty());  // given once, counted until closed
  EXPECT_EQ(connections.size(), 4u);
  EXPECT_EQ(connections.take_overdue(t0 + 25s), std::vector<Connections::Id>{*slow.admitted});
  // Bytes heard start an idle connection's time again.
  connections.heard(*idle.admitted, t0 + 30s);
  EXPECT_TRUE(connections.take_overdue(t0 + 59s).empty());
  EXPECT_EQ(connections.take_overdue(t0 + 60s), std::vector<Connections::Id>{*idle.admitted});
  EXPECT_TRUE(connections.take_overdue(t0 + 24h).empty());
  // An ended connection neither makes room nor changes phase.
  connections.answered(*silent.admitted, t0 + 24h);
  EXPECT_TRUE(connections.take_overdue(t0 + 48h).empty());
}

TEST(Backoff, DoublesToItsMostAndStartsAgainOnceThingsWork) {
  Backoff pause(10ms, 50ms);
  EXPECT_EQ(pause.take(), 10ms);
  EXPECT_EQ(pause.take(), 20ms);
  EXPECT_EQ(pause.take(), 40ms);
  EXPECT_EQ(pause.take(), 50ms);
  EXPECT_EQ(pause.take(), 50ms);
  pause.reset();
  EXPECT_EQ(pause.take(), 10ms);
}

TEST(AcceptFailure, OutOfDescriptorsPausesAndABrokenSocketIsDead) {
  const struct {
    int error;
    AcceptFailure meaning;
  } cases[] = {
      {EAGAIN, AcceptFailure::drained},   {EWOULDBLOCK, AcceptFailure::drained}, {ECONNABORTED, AcceptFailure::again},
      {EINTR, AcceptFailure::again},      {EPROTO, AcceptFailure::again},        {EPERM, AcceptFailure::again},
      {EMFILE, AcceptFailure::crowded},   {ENFILE, AcceptFailure::crowded},      {ENOBUFS, AcceptFailure::crowded},
      {ENOMEM, AcceptFailure::crowded},   {EINVAL, AcceptFailure::dead},         {EBADF, AcceptFailure::dead},
      {ENOTSOCK, AcceptFailure::dead},
  };
  for (const auto& c : cases) EXPECT_EQ(accept_failure(c.error), c.meaning) << c.error;
}
