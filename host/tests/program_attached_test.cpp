#include "program/attached.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "record/drawn.hpp"
#include "startup/measured_screens.hpp"
#include "support/quiet_window.hpp"

namespace quillora::program {
namespace {

using test_support::QuietWindow;

struct Folder {
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("attached-" + std::to_string(::getpid()));
  Folder() { std::filesystem::create_directories(path); }
  ~Folder() { std::filesystem::remove_all(path); }
};

Attached::Settings settings_without_ports() {
  Attached::Settings settings;
  settings.control.name = "stage";
  settings.control.osc_port = 0;
  settings.control.http_port = 0;
  settings.control.discovery = false;
  return settings;
}

TEST(Attached, RunsSetControlFromTheSheetAndTellsThePageAtStart) {
  QuietWindow window;
  app::Core core(window);
  std::vector<std::string> lines;
  Folder folder;
  Attached attached(core, settings_without_ports(), folder.path.string(),
                    [&](std::string_view line) { lines.emplace_back(line); });
  // The user-data folder's key and records are the defaults.
  const auto record = nlohmann::json::parse(attached.start_record(R"({"locked":true})"));
  EXPECT_EQ(record["locked"], true);
  EXPECT_EQ(record["control"]["on"], false);

  // The sheet's switch.
  EXPECT_EQ(nlohmann::json::parse(attached.control(true))["on"], true);
  EXPECT_TRUE(std::filesystem::exists(folder.path / "control-key"));
  EXPECT_EQ(nlohmann::json::parse(attached.control(std::nullopt))["on"], true);
  EXPECT_EQ(nlohmann::json::parse(attached.control(false))["on"], false);
  EXPECT_EQ(nlohmann::json::parse(attached.start_record("not JSON")).size(), 1u);
  EXPECT_TRUE(lines.empty());
}

TEST(Attached, StartsControlWithTheWindowWhenAsked) {
  QuietWindow window;
  app::Core core(window);
  Folder folder;
  Attached::Settings settings = settings_without_ports();
  settings.record = false;
  settings.control.on = true;
  Attached attached(core, settings, folder.path.string(), [](std::string_view) {});
  EXPECT_EQ(nlohmann::json::parse(attached.start_record("{}"))["control"]["on"], true);
}

TEST(Attached, KeepsTheRulersMeasurementOfThisMonitorForTheNextStart) {
  QuietWindow window;
  app::Core core(window);
  Folder folder;
  Attached::Settings settings = settings_without_ports();
  settings.record = false;
  settings.measured_key = "Maker|DP-1|1920x1080";
  Attached attached(core, settings, folder.path.string(), [](std::string_view) {});
  const auto drawing = [](bool confirmed) {
    return nlohmann::json{{"name", "plain"},   {"plate", nlohmann::json::object()}, {"width", 1920},
                          {"height", 1080},    {"ratio", 1},                        {"mmPerDevicePx", 0.25},
                          {"confirmed", confirmed}, {"markers", nlohmann::json::array()}};
  };
  const auto kept = [&] {
    std::ifstream in(folder.path / startup::kMeasuredScreensFile);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return startup::measured_size(text, settings.measured_key);
  };
  attached.drawn(*record::read_drawn(drawing(true)));
  EXPECT_EQ(kept(), 0.25);
  attached.drawn(*record::read_drawn(drawing(false)));
  EXPECT_EQ(kept(), std::nullopt);
}

}  // namespace
}  // namespace quillora::program
