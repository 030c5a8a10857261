#include "platform/attached.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/quiet_window.hpp"

namespace quillora::platform {
namespace {

using test_support::QuietWindow;

struct Folder {
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("attached-" + std::to_string(::getpid()));
  Folder() { std::filesystem::create_directories(path); }
  ~Folder() { std::filesystem::remove_all(path); }
};

RunOptions options_without_ports() {
  RunOptions options;
  options.control.name = "stage";
  options.control.osc_port = 0;
  options.control.http_port = 0;
  options.control.discovery = false;
  return options;
}

TEST(Attached, HooksTheShotLogAndSetControlToTheBridgeWhileItLives) {
  QuietWindow window;
  app::Core core(window);
  std::vector<std::string> lines;
  bridge::Dispatcher bridge(window, std::string(64, 'a'), [&](std::string_view line) { lines.emplace_back(line); });
  Folder folder;
  RunOptions options = options_without_ports();
  {
    Attached attached(core, bridge, options, folder.path.string(), [&](std::string_view line) { lines.emplace_back(line); });
    ASSERT_NE(bridge.shot_log, nullptr);
    // The user-data folder's key and records are the defaults.
    const auto record = nlohmann::json::parse(attached.start_record(R"({"locked":true})"));
    EXPECT_EQ(record["locked"], true);
    EXPECT_EQ(record["control"]["on"], false);

    // The sheet's switch, through the bridge.
    ASSERT_TRUE(bridge.on_control);
    EXPECT_EQ(nlohmann::json::parse(bridge.on_control(true))["on"], true);
    EXPECT_TRUE(std::filesystem::exists(folder.path / "control-key"));
    EXPECT_EQ(nlohmann::json::parse(bridge.on_control(std::nullopt))["on"], true);
    EXPECT_EQ(nlohmann::json::parse(bridge.on_control(false))["on"], false);
    EXPECT_EQ(nlohmann::json::parse(attached.start_record("not JSON")).size(), 1u);
  }
  EXPECT_EQ(bridge.shot_log, nullptr);
  EXPECT_FALSE(bridge.on_control);
  EXPECT_TRUE(lines.empty());
}

TEST(Attached, StartsControlWithTheWindowOnlyWhenAskedAndKeepsNoLogWhenRecordingIsOff) {
  QuietWindow window;
  app::Core core(window);
  bridge::Dispatcher bridge(window, std::string(64, 'a'), [](std::string_view) {});
  Folder folder;
  RunOptions options = options_without_ports();
  options.record = false;
  options.control.on = true;
  Attached attached(core, bridge, options, folder.path.string(), [](std::string_view) {});
  EXPECT_EQ(bridge.shot_log, nullptr);
  EXPECT_EQ(nlohmann::json::parse(attached.start_record("{}"))["control"]["on"], true);
}

}  // namespace
}  // namespace quillora::platform
