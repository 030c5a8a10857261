/*
 * Checks which start record a page gets when it loads, reloads by itself or is reloaded after its
 * process died. The window stands in for the web view: the core hands it a record through
 * `load_page`, and `started` then takes the record from PageLoads as the page would. Each scenario
 * is a list of steps played against a fresh core, and the colours the loads began with are
 * compared in order. Time is passed in as a number, so nothing sleeps.
 */
#include "app/page_loads.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "app/core.hpp"

namespace quillora::app {
namespace {

using nlohmann::json;

// Plays the web view: each load runs with the record given for it, as the page's start
// script would, and the page's own reloads run with whatever record is given at that moment.
class PageWindow : public Window {
 public:
  PageLoads loads;
  std::vector<std::string> ran;  // the background colour each load started with, or what happened

  // Called by the core for the first load and after a death. The record has to be stored before
  // `started` asks for it.
  void load_page(std::string_view record) override {
    loads.load(record);
    started();
  }
  void started() {
    // Asks anew at each start, so a reload sees the record that is current then and not the one
    // from the last `load_page`.
    const json record = json::parse(loads.next());
    ran.push_back(record.contains("plate") ? record["plate"].value("backgroundColor", "-") : "-");
  }
  void send_to_page(std::string_view) override {}
  void hold_display(bool) override {}
  // Notes the event without starting a load, so "given up" with no colour after it means that the
  // page stayed down.
  void give_up_on_page() override {
    loads.give_up();
    ran.push_back("given up");
  }
  void set_fullscreen(bool) override {}
  bool is_fullscreen() const override { return false; }
  // Drops the callback: nothing the core schedules runs in these tests.
  std::unique_ptr<Timer> after(std::chrono::milliseconds, std::function<void()>) override {
    return std::make_unique<Timer>();
  }
};

struct Choose {
  const char* colour;  // the user's background, through the core
};
// Seconds on an invented clock, counted from its epoch; the distances between deaths are what
// counts.
struct Died {
  int at_seconds;
};
// The page reports that its load is done, which ends the use of a recovery record.
struct Finished {};
struct Reload {};  // the page reloads by itself (the user pressed F5)
using Step = std::variant<Choose, Died, Finished, Reload>;

TEST(PageLoads, RecoveryRecordServesOneLoadAfterEachDeath) {
  // The command line asked for red; the user's choices come later.
  const struct {
    const char* name;
    std::vector<Step> steps;
    // One entry per load, the first from `core.start`. In the second case the death brings back
    // blue, the user's choice by then; once that load is done, own reloads go back to red, and the
    // white chosen in between is never loaded.
    std::vector<std::string> ran;
  } cases[] = {
      {"own reloads get this start's record",
       {Finished{}, Choose{"#0000ff"}, Reload{}, Finished{}, Reload{}},
       {"#ff0000", "#ff0000", "#ff0000"}},
      {"a death reloads as the screen was, the next own reload starts from this start's record",
       {Finished{}, Choose{"#0000ff"}, Died{0}, Finished{}, Choose{"#ffffff"}, Reload{}, Finished{}, Reload{}},
       {"#ff0000", "#0000ff", "#ff0000", "#ff0000"}},
      {"an own reload before the recovery load is done still gets the recovery record",
       {Finished{}, Choose{"#0000ff"}, Died{0}, Reload{}, Finished{}, Reload{}},
       {"#ff0000", "#0000ff", "#0000ff", "#ff0000"}},
      {"a death during the recovery load gets a fresh recovery record",
       {Finished{}, Choose{"#0000ff"}, Died{0}, Choose{"#ffffff"}, Died{5}, Finished{}, Reload{}},
       {"#ff0000", "#0000ff", "#ffffff", "#ff0000"}},
      {"deaths a minute apart are each recovered",
       {Finished{}, Choose{"#0000ff"}, Died{0}, Finished{}, Died{40}, Finished{}, Died{80}, Finished{}, Reload{}},
       {"#ff0000", "#0000ff", "#0000ff", "#0000ff", "#ff0000"}},
      {"the third death within a minute gives up and loads nothing",
       {Finished{}, Choose{"#0000ff"}, Died{0}, Finished{}, Died{20}, Finished{}, Died{40}, Finished{}},
       {"#ff0000", "#0000ff", "#0000ff", "given up"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window and core for each case, so deaths and records do not carry over.
    PageWindow window;
    Core core(window);
    core.start(R"({"plate":{"backgroundColor":"#ff0000"}})");
    for (const Step& step : c.steps) {
      if (const auto* choose = std::get_if<Choose>(&step)) {
        // Goes through the JSON parser, so the colour reaches the core as a command from the page
        // would.
        const auto command = std::get<Command>(parse_command_json(
            json{{"command", "background"}, {"value", choose->colour}}.dump()));
        EXPECT_EQ(core.submit(command, Source::page), std::nullopt);
      } else if (const auto* died = std::get_if<Died>(&step)) {
        // Deaths at 0, 20 and 40 seconds fall within one minute, and the third gives up. At 0, 40
        // and 80 the first is more than a minute old when the third comes, so that one is
        // recovered.
        core.page_died(CrashLimit::Clock::time_point{} + std::chrono::seconds(died->at_seconds));
      } else if (std::holds_alternative<Finished>(step)) {
        (void)window.loads.load_finished();
      } else {
        // An own reload does not pass through `load_page`: the core is told first, then the page
        // starts with whatever record is current.
        core.page_loading();
        window.started();
      }
    }
    EXPECT_EQ(window.ran, c.ran);
  }
}

TEST(PageLoads, TellsWhenTheRecordChangesBack) {
  PageLoads loads;
  loads.load("{\"a\":1}");
  // The first record is the one to return to, so finishing its load changes nothing and gives
  // false.
  EXPECT_FALSE(loads.load_finished());
  loads.load("{\"a\":2}");
  EXPECT_EQ(loads.next(), "{\"a\":2}");
  // True once: the second record has served its load and the first takes over again. The call
  // after that gives false, as there is nothing left to change back.
  EXPECT_TRUE(loads.load_finished());
  EXPECT_EQ(loads.next(), "{\"a\":1}");
  EXPECT_FALSE(loads.load_finished());

  loads.load("{\"a\":3}");
  // Giving up while the third record is still waiting drops the change back as well, so a late
  // finish gives false.
  loads.give_up();
  EXPECT_FALSE(loads.load_finished());
}

}  // namespace
}  // namespace quillora::app
