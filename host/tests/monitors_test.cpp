/*
 * Checks how a monitor number given by the user becomes an index into the monitor list, how the
 * list is printed, and which monitor is used at start. Numbers shown to the user count from 1
 * while the code's indices count from 0, so the printed list and the choice must agree on the
 * order.
 */
#include "startup/monitors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillora::startup;

namespace {

// The first monitor has no millimetre size, so its line in the list reads "size unknown"; the
// second has a negative y and a scale of 2.
const std::vector<Monitor> kTwo = {
    {.name = "DUMMY0", .x = 0, .y = 0, .width = 1920, .height = 1080, .scale = 1, .primary = true},
    {.name = "Dell U2720Q",
     .x = 1920,
     .y = -200,
     .width = 1280,
     .height = 720,
     .scale = 2,
     .primary = false,
     .width_mm = 597,
     .height_mm = 336},
};

// Flattens the three outcomes into one string so that a table can compare them: an error, a
// zero-based index, or "system" when no index was chosen.
std::string choice(const std::vector<Monitor>& monitors, std::optional<int> requested) {
  const auto chosen = choose_monitor(monitors, requested);
  if (const auto* error = std::get_if<NoSuchMonitor>(&chosen)) return "error: " + error->message;
  const auto& index = std::get<std::optional<std::size_t>>(chosen);
  return index ? std::to_string(*index) : "system";
}

}  // namespace

TEST(Monitors, ChoosesTheNumberedMonitor) {
  struct Case {
    std::vector<Monitor> monitors;
    std::optional<int> requested;
    std::string expected;
  };
  const std::vector<Monitor> one(kTwo.begin(), kTwo.begin() + 1);
  // With two monitors, 2 gives index 1, while 0 and 3 fall outside 1 to 2. An empty list has its
  // own message, as there is no range to name.
  const Case cases[] = {
      {kTwo, std::nullopt, "system"},
      {{}, std::nullopt, "system"},
      {kTwo, 1, "0"},
      {kTwo, 2, "1"},
      {one, 1, "0"},
      {kTwo, 3,
       "error: --monitor accepts a monitor number from 1 to 2 (this display has 2 monitors, see --list-monitors), "
       "not '3'"},
      {one, 2,
       "error: --monitor accepts a monitor number from 1 to 1 (this display has 1 monitor, see --list-monitors), "
       "not '2'"},
      {kTwo, 0,
       "error: --monitor accepts a monitor number from 1 to 2 (this display has 2 monitors, see --list-monitors), "
       "not '0'"},
      {{}, 1, "error: --monitor: this display reports no monitors"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choice(c.monitors, c.requested), c.expected)
        << c.monitors.size() << " monitors, asked " << c.requested.value_or(-1);
  }
}

TEST(Monitors, ListsOneLinePerMonitorInOrder) {
  std::vector<Monitor> monitors = kTwo;
  // An empty name prints as "unnamed", a negative x keeps its own sign in place of the plus, and
  // 160 by 100 mm is still listed as unknown.
  monitors.push_back({.name = "", .x = -1280, .y = 0, .width = 1280, .height = 1024, .scale = 1, .primary = false,
                      .width_mm = 160, .height_mm = 100});
  EXPECT_EQ(list_monitors(monitors),
            "1: DUMMY0 1920x1080+0+0 scale 1 size unknown primary\n"
            "2: Dell U2720Q 1280x720+1920-200 scale 2 597x336mm\n"
            "3: unnamed 1280x1024-1280+0 scale 1 size unknown\n");
  EXPECT_EQ(list_monitors({}), "");
}

TEST(Monitors, TheStartMonitorIsTheChosenOneElseThePrimaryElseTheFirst) {
  std::vector<Monitor> none_primary = kTwo;
  none_primary[0].primary = false;
  // The second argument is an index, not the user's number: 1 picks the second monitor although
  // the first is primary.
  EXPECT_EQ(start_monitor(kTwo, 1), 1u);
  EXPECT_EQ(start_monitor(kTwo, std::nullopt), 0u);
  std::vector<Monitor> second_primary = none_primary;
  second_primary[1].primary = true;
  EXPECT_EQ(start_monitor(second_primary, std::nullopt), 1u);
  EXPECT_EQ(start_monitor(none_primary, std::nullopt), 0u);
  EXPECT_EQ(start_monitor({}, std::nullopt), std::nullopt);
}
