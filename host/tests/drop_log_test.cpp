#include "bridge/drop_log.hpp"

#include <gtest/gtest.h>

#include <chrono>

using quillora::bridge::DropLog;
using namespace std::chrono_literals;

TEST(DropLog, OneLineASecondAndTheCountOfTheRest) {
  DropLog log;
  const auto t0 = DropLog::Clock::time_point{} + 100s;
  EXPECT_EQ(log.note("bridge: request without a token dropped", t0), "bridge: request without a token dropped");
  for (int i = 1; i <= 500; ++i) EXPECT_FALSE(log.note("bridge: request without a token dropped", t0 + i * 1ms));
  ASSERT_TRUE(log.flush_due().has_value());
  EXPECT_EQ(*log.flush_due(), t0 + 1s);
  EXPECT_FALSE(log.flush(t0 + 999ms));
  EXPECT_EQ(log.flush(t0 + 1s), "bridge: 500 more requests dropped");
  EXPECT_FALSE(log.flush_due());
  EXPECT_FALSE(log.flush(t0 + 5s));

  // A held line is counted into the next line when one comes before the flush.
  EXPECT_FALSE(log.note("bridge: malformed request dropped", t0 + 1500ms));
  EXPECT_EQ(log.note("bridge: request with a wrong token dropped", t0 + 2s),
            "bridge: request with a wrong token dropped (and 1 more request dropped before it)");
  EXPECT_EQ(log.note("bridge: malformed request dropped", t0 + 10s), "bridge: malformed request dropped");
}

TEST(DropLog, NamesItsSource) {
  DropLog log("control", "refused");
  const auto t0 = DropLog::Clock::time_point{} + 100s;
  EXPECT_TRUE(log.note("control: refused OSC from 127.0.0.2", t0));
  EXPECT_FALSE(log.note("control: refused OSC from 127.0.0.2", t0 + 1ms));
  EXPECT_FALSE(log.note("control: refused OSC from 127.0.0.2", t0 + 2ms));
  EXPECT_EQ(log.flush(t0 + 1s), "control: 2 more requests refused");
}
