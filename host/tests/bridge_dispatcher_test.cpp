#include "bridge/dispatcher.hpp"

#include <gtest/gtest.h>

#include <glib.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillora::bridge {
namespace {

constexpr std::string_view kToken = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";

std::string request(std::string_view operation, std::string_view args, std::string_view token = kToken) {
  return R"({"token":")" + std::string(token) + R"(","window":"main","operation":")" + std::string(operation) +
         R"(","args":)" + std::string(args) + "}";
}

// Writes down each answer, and each reply let go without one.
class LoggedReply final : public Reply {
 public:
  LoggedReply(std::vector<std::string>& log, int number) : log_(log), number_(number) {}
  ~LoggedReply() override {
    if (!answered_) log_.push_back(std::to_string(number_) + " let go");
  }
  void resolve_null() override { answer("null"); }
  void resolve(bool value) override { answer(value ? "true" : "false"); }
  void resolve_json(std::string_view json) override { answer("json " + std::string(json)); }
  void reject(std::string_view message) override { answer("error " + std::string(message)); }

 private:
  void answer(const std::string& what) {
    answered_ = true;
    log_.push_back(std::to_string(number_) + " " + what);
  }
  std::vector<std::string>& log_;
  int number_;
  bool answered_ = false;
};

// A window whose fullscreen changes and timers the test makes happen.
class StagedWindow final : public app::Window {
 public:
  std::vector<std::string> calls;
  bool fullscreen = false;
  // The timers started and not yet stopped, by the tasks they hold.
  std::vector<std::shared_ptr<std::function<void()>>> timers;

  void load_page(std::string_view) override {}
  void send_to_page(std::string_view) override {}
  void hold_display(bool) override {}
  void give_up_on_page() override {}
  void set_fullscreen(bool on) override { calls.push_back(on ? "fullscreen" : "restore"); }
  bool is_fullscreen() const override { return fullscreen; }
  std::unique_ptr<app::Timer> after(std::chrono::milliseconds, std::function<void()> task) override {
    auto held = std::make_shared<std::function<void()>>(std::move(task));
    timers.push_back(held);
    struct Stop final : app::Timer {
      std::shared_ptr<std::function<void()>> task;
      ~Stop() override { *task = nullptr; }
    };
    auto stop = std::make_unique<Stop>();
    stop->task = held;
    return stop;
  }
  // Runs every timer still running; true when there was one.
  bool fire_timers() {
    bool any = false;
    for (auto& task : std::exchange(timers, {})) {
      if (!*task) continue;
      any = true;
      auto run = std::move(*task);
      run();
    }
    return any;
  }
};

struct Bench {
  explicit Bench(Dispatcher::Collaborators with = {})
      : dispatcher(window, core, std::string(kToken), std::move(with),
                   [this](std::string_view line) { lines.emplace_back(line); }, [this] { return now; }) {}
  StagedWindow window;
  app::Core core{window};
  std::vector<std::string> lines;
  // Before the dispatcher, whose held replies write here as they go.
  std::vector<std::string> answers;
  DropLog::Clock::time_point now{};
  Dispatcher dispatcher;
  int next = 1;
  void send(std::optional<std::string_view> message, bool from_content = true) {
    dispatcher.receive(message, from_content, std::make_unique<LoggedReply>(answers, next++));
  }
};

TEST(Dispatcher, AnswersQueriesAndHandsReportsOn) {
  std::vector<std::string> seen;
  Bench bench({
      .locked = [&](bool locked) { seen.push_back(locked ? "locked" : "unlocked"); },
  });
  Bench with_all({
      .drawn = [&](const record::Drawn& drawn) { seen.push_back("drawn " + drawn.name); },
      .still = [&](const std::optional<std::string>& png) { seen.push_back("still " + png.value_or("none")); },
      .field = [&](const std::optional<scroll::Field>& field) {
        seen.push_back(field ? "field " + std::to_string(field->spacing) : "no field");
      },
  });
  with_all.send(request("reportField", R"({"field":{"axis":"vertical","spacing":120,"offset":5}})"));
  with_all.send(request("reportDrawn", R"({"drawn":{"name":"plain","plate":{},"width":10,"height":10,"ratio":1,)"
                                    R"("mmPerDevicePx":null,"confirmed":false,"markers":[],"chart":null}})"));
  with_all.send(request("reportStill", R"({"png":null})"));
  EXPECT_EQ(with_all.answers, (std::vector<std::string>{"1 null", "2 null", "3 null"}));

  bench.send(request("isFullscreen", "{}"));
  bench.send(request("reportState", R"({"locked":true,"plate":{"backgroundColor":"#0047bb"}})"));
  // Nobody to tell: answered all the same.
  bench.send(request("reportField", R"({"field":{"axis":"vertical","spacing":120,"offset":5}})"));
  bench.send(request("reportDrawn", R"({"drawn":{"name":"plain","plate":{},"width":10,"height":10,"ratio":1,)"
                                    R"("mmPerDevicePx":null,"confirmed":false,"markers":[],"chart":null}})"));
  bench.send(request("closeWindow", "{}"));

  EXPECT_EQ(bench.answers, (std::vector<std::string>{"1 false", "2 null", "3 null", "4 null",
                                                     R"(5 error window operation "closeWindow" not permitted)"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"field 120", "drawn plain", "still none", "locked"}));
  EXPECT_TRUE(bench.core.state().locked);
  EXPECT_EQ(bench.core.state().plate.background.text(), "#0047bb");
  EXPECT_TRUE(bench.lines.empty());
}

TEST(Dispatcher, SavesThePlatesPictureInThePicturesFolderNamedByItsDigest) {
  char made[] = "/tmp/quillora-pictures-XXXXXX";
  ASSERT_NE(::mkdtemp(made), nullptr);
  const std::filesystem::path base = made;
  const std::string png("\x89PNG\r\n\x1a\n-pixels", 16);
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
  const std::string base64 = encoded;
  g_free(encoded);
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, png.data(), static_cast<gssize>(png.size()));
  const std::string expected = (base / "Quillora" / ("plate-" + std::string(digest) + ".png")).string();
  g_free(digest);
  const auto save = [&](std::string_view picture) {
    return request("savePlate", R"({"png":")" + std::string(picture) + R"(","stem":"plate"})");
  };

  Bench nowhere;
  nowhere.send(save(base64));  // no folder to write to
  Bench bench({.pictures_folder = (base / "Quillora").string()});
  bench.send(save(base64));  // the folder is made
  bench.send(save("aGVsbG8="));  // no PNG
  std::ofstream(base / "taken") << "a file";
  Bench blocked({.pictures_folder = (base / "taken" / "Quillora").string()});
  blocked.send(save(base64));

  EXPECT_EQ(nowhere.answers, (std::vector<std::string>{"1 error saving pictures is not available"}));
  ASSERT_EQ(bench.answers.size(), 2u);
  EXPECT_EQ(bench.answers[0], R"(1 json {"path":")" + expected + R"("})");
  EXPECT_EQ(bench.answers[1], "2 error the picture is no PNG");
  ASSERT_EQ(blocked.answers.size(), 1u);
  EXPECT_TRUE(blocked.answers[0].starts_with("1 error cannot make " + (base / "taken" / "Quillora").string())) << blocked.answers[0];
  std::ifstream in(expected, std::ios::binary);
  std::stringstream written;
  written << in.rdbuf();
  EXPECT_EQ(written.str(), png);
  std::filesystem::remove_all(base);
}

TEST(Dispatcher, StartsAndStopsSetControlAndAnswersWithItsStatus) {
  Bench without;
  without.send(request("controlStatus", "{}"));  // a plate drawn for a file has none
  std::vector<std::string> asked;
  Bench bench({.control = [&](std::optional<bool> on) {
    asked.push_back(on ? (*on ? "on" : "off") : "status");
    return std::string(R"({"on":true})");
  }});
  bench.send(request("controlStatus", "{}"));
  bench.send(request("setControl", R"({"on":true})"));
  bench.send(request("setControl", R"({"on":false})"));
  EXPECT_EQ(without.answers, (std::vector<std::string>{"1 error set control is not available"}));
  EXPECT_EQ(bench.answers, (std::vector<std::string>{R"(1 json {"on":true})", R"(2 json {"on":true})",
                                                     R"(3 json {"on":true})"}));
  EXPECT_EQ(asked, (std::vector<std::string>{"status", "on", "off"}));
}

TEST(Dispatcher, MakesJoinCodesAndRemovesDevicesForTheSheet) {
  Bench without;
  without.send(request("newJoinCode", "{}"));
  Bench bench({.new_join_code = [] { return std::optional<std::string>(R"({"join":{}})"); },
               .remove_device = [](std::string_view name) {
                 return name == "phone-1" ? std::optional<std::string>(R"({"devices":[]})") : std::nullopt;
               }});
  bench.send(request("newJoinCode", "{}"));
  bench.send(request("removeDevice", R"({"name":"phone-1"})"));
  bench.send(request("removeDevice", R"({"name":"phone-9"})"));
  EXPECT_EQ(without.answers, (std::vector<std::string>{"1 error devices join only while set control listens on HTTP"}));
  EXPECT_EQ(bench.answers, (std::vector<std::string>{R"(1 json {"join":{}})", R"(2 json {"devices":[]})",
                                                     R"(3 error no device named "phone-9")"}));
}

TEST(Dispatcher, RequestsItCannotTrustAreNeverAnsweredAndLoggedOnceASecond) {
  Bench bench;
  bench.send(request("isFullscreen", "{}"), false);                 // another page in the view
  bench.send(std::nullopt);                                         // not a string
  bench.send(request("isFullscreen", "{}", std::string(64, 'a')));  // wrong token
  EXPECT_TRUE(bench.answers.empty());
  EXPECT_EQ(bench.lines, (std::vector<std::string>{"bridge: request from a page outside the content origin dropped"}));

  // The held-back lines are counted once the second is over.
  bench.now += DropLog::kInterval;
  ASSERT_TRUE(bench.window.fire_timers());
  ASSERT_EQ(bench.lines.size(), 2u);
  EXPECT_NE(bench.lines[1].find('2'), std::string::npos) << bench.lines[1];

  // Only the newest few stay held: a looping sender does not grow memory.
  for (std::size_t i = 0; i < Dispatcher::kHeldDropsMax; ++i) bench.send(std::nullopt);
  EXPECT_EQ(bench.answers, (std::vector<std::string>{"1 let go", "2 let go", "3 let go"}));
}

TEST(Dispatcher, FullscreenIsAnsweredOnceTheWindowGetsThereOrTheWaitIsOver) {
  Bench bench;
  const app::Core& core = bench.core;

  bench.send(request("setFullscreen", R"({"fullscreen":false})"));  // already so
  bench.send(request("setFullscreen", R"({"fullscreen":true})"));
  bench.send(request("setFullscreen", R"({"fullscreen":true})"));   // on its way: waits too
  EXPECT_EQ(bench.answers, (std::vector<std::string>{"1 null"}));
  EXPECT_EQ(bench.window.calls, (std::vector<std::string>{"fullscreen"}));
  bench.send(request("isFullscreen", "{}"));
  EXPECT_EQ(bench.answers.back(), "4 true");

  bench.dispatcher.window_fullscreen(true);
  EXPECT_EQ(bench.answers, (std::vector<std::string>{"1 null", "4 true", "2 null", "3 null"}));
  EXPECT_TRUE(core.state().fullscreen);
  EXPECT_FALSE(bench.window.fire_timers());  // the wait was stopped

  // No window manager: the change never comes, the wait answers, the window's own state holds.
  bench.window.fullscreen = true;
  bench.send(request("setFullscreen", R"({"fullscreen":false})"));
  EXPECT_EQ(bench.window.calls.back(), "restore");
  ASSERT_TRUE(bench.window.fire_timers());
  EXPECT_EQ(bench.answers.back(), "5 null");
  bench.send(request("isFullscreen", "{}"));
  EXPECT_EQ(bench.answers.back(), "6 true");
  EXPECT_TRUE(core.state().fullscreen);
}

}  // namespace
}  // namespace quillora::bridge
