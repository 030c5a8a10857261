#include "app/crash_limit.hpp"

#include <gtest/gtest.h>

#include <vector>

using quillora::app::CrashLimit;
using namespace std::chrono_literals;

namespace {

struct Case {
  const char* name;
  std::vector<CrashLimit::Clock::duration> deaths;  // since the start
  bool last_may_reload;
};

TEST(CrashLimit, ThreeDeathsWithinAMinuteStopTheReloads) {
  const std::vector<Case> cases = {
      {"first death", {0s}, true},
      {"second death", {0s, 1s}, true},
      {"third within a minute", {0s, 1s, 59s}, false},
      {"third a minute after the first", {0s, 30s, 60s}, true},
      {"old deaths forgotten", {0s, 1s, 70s, 80s}, true},
      {"three recent after old ones", {0s, 70s, 71s, 72s}, false},
  };
  for (const auto& c : cases) {
    CrashLimit limit;
    const auto start = CrashLimit::Clock::time_point{} + 1h;
    bool last = true;
    for (auto at : c.deaths) last = limit.may_reload(start + at);
    EXPECT_EQ(last, c.last_may_reload) << c.name;
  }
}

}  // namespace
