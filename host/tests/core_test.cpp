#include "app/core.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/command.hpp"

namespace quillora::app {
namespace {

using nlohmann::json;

// Writes down what the core asks of the window, one line per call.
class FakeWindow : public Window {
 public:
  std::vector<std::string> calls;
  void load_page(std::string_view record) override { calls.push_back("load " + std::string(record)); }
  void send_to_page(std::string_view message) override { calls.push_back("send " + std::string(message)); }
  void hold_display(bool awake) override { calls.push_back(awake ? "hold" : "release"); }
  void give_up_on_page() override { calls.push_back("give up"); }
  void set_fullscreen(bool on) override { calls.push_back(on ? "fullscreen" : "restore"); }
  bool is_fullscreen() const override { return false; }
  // The core's timers, run by hand; one the core has dropped no longer runs.
  struct FakeTimer : Timer {
    std::shared_ptr<std::function<void()>> task;
    ~FakeTimer() override { *task = nullptr; }
  };
  std::vector<std::weak_ptr<std::function<void()>>> timers;
  std::unique_ptr<Timer> after(std::chrono::milliseconds, std::function<void()> task) override {
    auto timer = std::make_unique<FakeTimer>();
    timer->task = std::make_shared<std::function<void()>>(std::move(task));
    timers.push_back(timer->task);
    return timer;
  }
  void run_timers() {
    for (const auto& weak : std::exchange(timers, {})) {
      if (auto task = weak.lock(); task && *task) std::exchange(*task, nullptr)();
    }
  }
};

Command command(const char* text) { return std::get<Command>(parse_command_json(text)); }

// One thing that happens to the core.
struct Submit {
  const char* command;
};
struct Start {
  const char* base = "{}";  // what else the page is told at start
};
struct Report {
  const char* plate;  // JSON
  bool locked;
  std::uint64_t applied;
};
struct Loading {};
struct Fullscreen {
  bool on;
};
struct Died {
  int at_seconds;
};
// The core's timers come due.
struct Later {};
using Step = std::variant<Submit, Start, Report, Loading, Fullscreen, Died, Later>;

void run(Core& core, FakeWindow& window, const Step& step) {
  std::visit(
      [&](const auto& s) {
        using Kind = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<Kind, Submit>) {
          EXPECT_EQ(core.submit(command(s.command), Source::automation), std::nullopt) << s.command;
        } else if constexpr (std::is_same_v<Kind, Start>) {
          core.start(s.base);
        } else if constexpr (std::is_same_v<Kind, Report>) {
          core.page_reported(read_plate_change(json::parse(s.plate)), s.locked, s.applied);
        } else if constexpr (std::is_same_v<Kind, Loading>) {
          core.page_loading();
        } else if constexpr (std::is_same_v<Kind, Fullscreen>) {
          core.fullscreen_changed(s.on);
        } else if constexpr (std::is_same_v<Kind, Later>) {
          window.run_timers();
        } else {
          core.page_died(CrashLimit::Clock::time_point{} + std::chrono::seconds(s.at_seconds));
        }
      },
      step);
}

constexpr const char* kBlue = R"({"command":"background","value":"blue"})";
constexpr const char* kSquare = R"({"command":"marker-type","value":"square"})";
constexpr const char* kLock = R"({"command":"lock","value":true})";
constexpr const char* kUnlock = R"({"command":"lock","value":false})";
constexpr const char* kFullscreen = R"({"command":"fullscreen","value":true})";
constexpr const char* kWindowed = R"({"command":"fullscreen","value":false})";
// The default plate as the page reports it, and as a start record gives it back.
const std::string kShownText = to_json(as_change(Plate{})).dump();
const char* const kShown = kShownText.c_str();
const std::string kShownRecord = "\"plate\":" + kShownText;

TEST(Core, WhatTheWindowIsAskedToDo) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expected;
  } cases[] = {
      {"a plain start loads the page with an empty record", {Start{}}, {"load {}"}},
      {"commands before the start go into the start record; locking holds the display and asks for fullscreen",
       {Submit{kBlue}, Submit{kLock}, Start{}},
       {"hold", R"(load {"fullscreen":true,"keyColour":"#0047bb","locked":true,"plate":{"backgroundColor":"#0047bb","backgroundPattern":null,"keyBrightness":0.0}})"}},
      {"the key the page covers itself in is the start's background, dimmed as asked",
       {Submit{kBlue}, Submit{R"({"command":"key-brightness","value":-1})"}, Start{}},
       {R"(load {"keyColour":"#003289","plate":{"backgroundColor":"#0047bb","backgroundPattern":null,"keyBrightness":-1.0}})"}},
      {"commands while the page loads wait for its first report and go as one message",
       {Start{}, Submit{kBlue}, Submit{kSquare}, Report{kShown, false, 0}, Report{kShown, false, 2}},
       {"load {}",
        R"(send {"plate":{"backgroundColor":"#0047bb","backgroundPattern":null,"iconName":"square","keyBrightness":0.0},"seq":2})"}},
      {"the start's base record (its monitor) is part of the start record and of a reload's",
       {Submit{kSquare}, Start{R"({"monitor":{"widthMm":600}})"}, Died{0}},
       {R"(load {"monitor":{"widthMm":600},"plate":{"iconName":"square"}})",
        R"(load {"fullscreen":false,"locked":false,"monitor":{"widthMm":600},"plate":{"iconName":"square"}})"}},
      {"a page that reloads by itself gets what it has not acknowledged once it reports",
       {Start{}, Report{kShown, false, 0}, Submit{kSquare}, Loading{}, Report{kShown, false, 0}, Report{kShown, false, 1}},
       {"load {}", R"(send {"plate":{"iconName":"square"},"seq":1})", R"(send {"plate":{"iconName":"square"},"seq":1})"}},
      {"a command once the page is ready goes at once; what comes before it is applied waits and goes as one",
       {Start{}, Report{kShown, false, 0}, Submit{kSquare}, Submit{kLock}, Submit{kFullscreen}, Report{kShown, false, 0},
        Report{kShown, false, 1}, Submit{kUnlock}, Report{kShown, true, 3}},
       {"load {}", R"(send {"plate":{"iconName":"square"},"seq":1})", "hold",
        R"(send {"fullscreen":true,"locked":true,"seq":3})", "release", R"(send {"locked":false,"seq":4})"}},
      {"an acknowledgement that never comes: after a while everything not acknowledged goes again",
       {Start{}, Report{kShown, false, 0}, Submit{kSquare}, Submit{kBlue}, Later{}, Report{kShown, false, 2}, Later{}},
       {"load {}", R"(send {"plate":{"iconName":"square"},"seq":1})",
        R"(send {"plate":{"backgroundColor":"#0047bb","backgroundPattern":null,"iconName":"square","keyBrightness":0.0},"seq":2})"}},
      {"the display is held while fullscreen or locked",
       {Start{}, Report{kShown, false, 0}, Fullscreen{true}, Report{kShown, true, 0}, Fullscreen{false},
        Report{kShown, false, 0}},
       {"load {}", "hold", "release"}},
      {"a reload after the page died starts from what it showed and every unacknowledged change, sent only once",
       {Start{}, Report{kShown, false, 0}, Fullscreen{true}, Submit{kSquare}, Died{0}, Report{kShown, false, 0}},
       {"load {}", "hold", R"(send {"plate":{"iconName":"square"},"seq":1})",
        R"(load {"fullscreen":true,"keyColour":"#009933","locked":false,)" + std::string(kShownRecord).replace(
                                                            kShownRecord.find("\"add\""), 5, "\"square\"") +
            "}"}},
      {"a lock and then leaving fullscreen, merged while a message is in flight, reload as applied in turn: windowed",
       {Start{}, Report{kShown, false, 0}, Submit{kSquare}, Submit{kLock}, Submit{kWindowed}, Died{0}},
       {"load {}", R"(send {"plate":{"iconName":"square"},"seq":1})", "hold",
        R"(load {"fullscreen":false,"keyColour":"#009933","locked":true,)" + std::string(kShownRecord).replace(
                                                           kShownRecord.find("\"add\""), 5, "\"square\"") +
            "}"}},
      {"leaving fullscreen and then a lock, merged, reload fullscreen; the merged message says so too",
       {Start{}, Report{kShown, false, 0}, Submit{kSquare}, Submit{kWindowed}, Submit{kLock}, Report{kShown, false, 1}},
       {"load {}", R"(send {"plate":{"iconName":"square"},"seq":1})", "hold", R"(send {"fullscreen":true,"locked":true,"seq":3})"}},
      {"a lock and an unlock, merged, still leave the window fullscreen, as locking did",
       {Start{}, Report{kShown, false, 0}, Submit{kSquare}, Submit{kLock}, Submit{kUnlock}, Report{kShown, false, 1}},
       {"load {}", R"(send {"plate":{"iconName":"square"},"seq":1})", "hold", "release",
        R"(send {"fullscreen":true,"locked":false,"seq":3})"}},
      {"a page that died before it reported is reloaded with the start's own plate and what came since",
       {Submit{kBlue}, Start{}, Submit{kSquare}, Died{0}},
       {R"(load {"keyColour":"#0047bb","plate":{"backgroundColor":"#0047bb","backgroundPattern":null,"keyBrightness":0.0}})",
        R"(load {"fullscreen":false,"keyColour":"#0047bb","locked":false,"plate":{"backgroundColor":"#0047bb","backgroundPattern":null,"iconName":"square","keyBrightness":0.0}})"}},
      {"commands while the page reloads are sent once it is ready",
       {Start{}, Report{kShown, false, 0}, Died{0}, Submit{kUnlock}, Submit{kSquare}, Report{kShown, true, 0}},
       {"load {}", R"(load {"fullscreen":false,"keyColour":"#009933","locked":false,)" + kShownRecord + "}",
        R"(send {"locked":false,"plate":{"iconName":"square"},"seq":2})"}},
      {"a page that dies three times in a minute is given up on and lets the display go",
       {Start{}, Fullscreen{true}, Died{0}, Died{10}, Died{20}, Report{kShown, true, 0}, Fullscreen{true}},
       {"load {}", "hold", R"(load {"fullscreen":true,"locked":false})", R"(load {"fullscreen":true,"locked":false})",
        "release", "give up"}},
      {"deaths spread over more than a minute keep being recovered",
       {Start{}, Died{0}, Died{40}, Died{80}},
       {"load {}", R"(load {"fullscreen":false,"locked":false})", R"(load {"fullscreen":false,"locked":false})",
        R"(load {"fullscreen":false,"locked":false})"}},
  };
  for (const auto& c : cases) {
    FakeWindow window;
    Core core(window);
    for (const Step& step : c.steps) run(core, window, step);
    EXPECT_EQ(window.calls, c.expected) << c.name;
  }
}

// A burst of commands faster than the page acknowledges: the page gets a bounded number of
// messages, never a backlog, and ends showing the last command; subscribers see every change.
TEST(Core, BurstOfCommandsReachesThePageAsFewMessages) {
  const struct {
    int commands;
    int per_report;  // commands that arrive while the page applies one message
    std::size_t at_most;
  } cases[] = {{1, 1, 1}, {3, 1, 3}, {10000, 1000, 11}, {10000, 10000, 2}, {10000, 20000, 2}};
  for (const auto& c : cases) {
    FakeWindow window;
    Core core(window);
    core.start();
    core.page_reported(read_plate_change(json::parse(kShown)), false, 0);
    window.calls.clear();
    int told = 0;
    auto subscription = core.subscribe([&](const State&, Source) { ++told; });

    // The page: applies each message it gets and acknowledges the latest one when asked.
    Plate shown;
    apply(shown, read_plate_change(json::parse(kShown)));
    bool locked = false;
    std::uint64_t applied = 0;
    std::size_t messages = 0;
    const auto page_takes_messages = [&] {
      for (const std::string& call : std::exchange(window.calls, {})) {
        if (!call.starts_with("send ")) continue;
        ++messages;
        const json message = json::parse(call.substr(5));
        apply(shown, read_plate_change(message.value("plate", json::object())));
        if (message.contains("locked")) locked = message["locked"];
        applied = message["seq"];
      }
    };
    for (int i = 0; i < c.commands; ++i) {
      // Each command changes what the screen shows: two colours, two markers, the lock.
      const std::string commands[] = {
          std::string(R"({"command":"background","value":")") + (i % 2 ? "#ff0000" : "#0000ff") + "\"}",
          std::string(R"({"command":"marker-type","value":")") + (i % 2 ? "square" : "round") + "\"}",
          std::string(R"({"command":"lock","value":)") + (i % 2 ? "false" : "true") + "}"};
      ASSERT_EQ(core.submit(command(commands[i % 3].c_str()), Source::network), std::nullopt);
      page_takes_messages();
      if ((i + 1) % c.per_report == 0) core.page_reported(as_change(shown), locked, applied);
    }
    // The page keeps acknowledging until nothing more comes.
    for (std::size_t before = SIZE_MAX; before != messages;) {
      before = messages;
      core.page_reported(as_change(shown), locked, applied);
      page_takes_messages();
    }
    EXPECT_LE(messages, c.at_most) << c.commands << " commands";
    EXPECT_EQ(shown, core.state().plate) << c.commands << " commands";
    EXPECT_EQ(locked, core.state().locked) << c.commands << " commands";
    EXPECT_EQ(told, c.commands) << "every change is told";
  }
}

TEST(Core, TakesNothingOnceThePageIsGivenUpOn) {
  FakeWindow window;
  Core core(window);
  core.start();
  // Once the page is given up on, nothing is taken.
  for (int second : {0, 1, 2}) core.page_died(CrashLimit::Clock::time_point{} + std::chrono::seconds(second));
  EXPECT_EQ(core.submit(command(kSquare), Source::automation)->message,
            "the plate has stopped working; start the program again");
}

TEST(Core, TellsEveryChangeWithItsSource) {
  FakeWindow window;
  Core core(window);
  std::vector<std::string> told;
  auto subscription = core.subscribe([&](const State& state, Source source) {
    told.push_back(std::to_string(static_cast<int>(source)) + " " + std::string(state.plate.marker_type.name()) + " " +
                   state.plate.background.text() + (state.locked ? " locked" : "") +
                   (state.fullscreen ? " fullscreen" : ""));
  });
  // What the page says it shows, report by report, whatever the core already expects.
  std::vector<std::string> reported;
  auto reports = core.subscribe_page_reports([&](const State& state) {
    reported.push_back(std::string(state.plate.marker_type.name()) + (state.locked ? " locked" : "") + (state.fullscreen ? " fullscreen" : ""));
  });
  ASSERT_FALSE(core.submit(command(kBlue), Source::command_line));
  core.start();
  // The page's first report: what it shows (a remembered plate) replaces what the host assumed.
  // A page that remembered the older spelling reports it; the core tells the one spelling.
  core.page_reported(read_plate_change(json::parse(R"({"iconName":"round","backgroundColor":"#0047BB"})")), false, 0);
  ASSERT_FALSE(core.submit(command(kSquare), Source::automation));
  // A report sent before the page applied the change does not take it back.
  core.page_reported(read_plate_change(json::parse(R"({"iconName":"round"})")), false, 0);
  core.page_reported(read_plate_change(json::parse(R"({"iconName":"square"})")), false, 1);
  core.page_reported(read_plate_change(json::parse(R"({"iconName":"add","iconSize":5})")), true, 1);
  core.fullscreen_changed(true);
  // Reset is a plate command like the others.
  ASSERT_FALSE(core.submit(command(R"({"command":"reset"})"), Source::automation));
  subscription.reset();
  core.fullscreen_changed(false);
  EXPECT_EQ(told, (std::vector<std::string>{
                      "0 add #0047bb",
                      "1 round #0047bb",
                      "2 square #0047bb",
                      "1 add #0047bb locked",
                      "1 add #0047bb locked fullscreen",
                      "2 add #009933 locked fullscreen",
                  }));
  EXPECT_EQ(core.state().plate.marker_size.value(), 50) << "a size no parser takes is not taken from a report";
  EXPECT_EQ(reported, (std::vector<std::string>{"round", "round", "square", "add locked", "add locked fullscreen",
                                                "add locked"}));
}

}  // namespace
}  // namespace quillora::app
