#include "startup/measured_screens.hpp"
#include "startup/physical_size.hpp"

#include <gtest/gtest.h>

#include <string>

#include "startup/monitors.hpp"

using namespace quillora::startup;

namespace {

Monitor monitor(int width, int height, int scale, int width_mm, int height_mm) {
  return {.name = "M", .width = width, .height = height, .scale = scale, .width_mm = width_mm, .height_mm = height_mm};
}

std::string judged(const Monitor& m) {
  const auto size = plausible_size(m);
  if (!size) return "unknown";
  return std::to_string(static_cast<int>(size->width_mm)) + "x" + std::to_string(static_cast<int>(size->height_mm));
}

}  // namespace

TEST(PhysicalSize, BelievesRealScreensAndRefusesTheKnownFakes) {
  struct Case {
    const char* what;
    Monitor monitor;
    std::string expected;
  };
  const Case cases[] = {
      {"24-inch 1080p", monitor(1920, 1080, 1, 531, 299), "531x299"},
      {"27-inch 4K at scale 2", monitor(1920, 1080, 2, 597, 336), "597x336"},
      {"13-inch laptop at scale 2", monitor(1280, 800, 2, 286, 179), "286x179"},
      {"65-inch 1080p television", monitor(1920, 1080, 1, 1439, 809), "1439x809"},
      {"Xvfb at 96 dpi", monitor(1920, 1080, 1, 508, 286), "508x286"},
      {"phone panel", monitor(1440, 3200, 1, 69, 153), "69x153"},
      {"turned monitor reporting the unturned size", monitor(1080, 1920, 1, 531, 299), "299x531"},
      {"EDID rounded to centimetres", monitor(1366, 768, 1, 260, 140), "260x140"},
      {"nothing reported", monitor(1920, 1080, 1, 0, 0), "unknown"},
      {"one side missing", monitor(1920, 1080, 1, 531, 0), "unknown"},
      {"16 x 9", monitor(1920, 1080, 1, 16, 9), "unknown"},
      {"160 x 90", monitor(1920, 1080, 1, 160, 90), "unknown"},
      {"1600 x 900", monitor(1920, 1080, 1, 1600, 900), "unknown"},
      {"16 x 10", monitor(1920, 1200, 1, 16, 10), "unknown"},
      {"160 x 100", monitor(1920, 1200, 1, 160, 100), "unknown"},
      {"1600 x 1000", monitor(1920, 1200, 1, 1600, 1000), "unknown"},
      {"90 x 160 on a turned monitor", monitor(1080, 1920, 1, 90, 160), "unknown"},
      {"denser than any screen", monitor(1920, 1080, 1, 50, 28), "unknown"},
      {"sparser than any screen", monitor(1920, 1080, 1, 3000, 1690), "unknown"},
      {"widths and heights disagree", monitor(1920, 1080, 1, 531, 400), "unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(judged(c.monitor), c.expected) << c.what;
}

TEST(PhysicalSize, MillimetresBecomeLogicalPixelsOnlyOnAKnownMonitor) {
  const Monitor known = monitor(1920, 1080, 1, 531, 299);
  const auto pixels = pixels_for_millimetres(25, &known);
  ASSERT_TRUE(std::holds_alternative<double>(pixels));
  EXPECT_NEAR(std::get<double>(pixels), 25 * 1920 / 531.0, 1e-9);
  // The same monitor at scale 2 has half the logical pixels: the size in pixels halves.
  const Monitor doubled = monitor(960, 540, 2, 531, 299);
  EXPECT_NEAR(std::get<double>(pixels_for_millimetres(25, &doubled)), 25 * 960 / 531.0, 1e-9);

  const Monitor fake = monitor(1920, 1080, 1, 160, 90);
  struct Case {
    double millimetres;
    const Monitor* monitor;
    std::string expected;
  };
  const Case refusals[] = {
      {25, nullptr, "--size 25mm: this monitor does not report a believable physical size; give --size in pixels"},
      {25, &fake, "--size 25mm: this monitor does not report a believable physical size; give --size in pixels"},
      {2.5, &known, "--size 2.5mm is 9 pixels on this monitor; --size accepts 10 to 100 pixels"},
      {40, &known, "--size 40mm is 144.6 pixels on this monitor; --size accepts 10 to 100 pixels"},
  };
  for (const Case& c : refusals) {
    const auto refused = pixels_for_millimetres(c.millimetres, c.monitor);
    ASSERT_TRUE(std::holds_alternative<SizeRefused>(refused)) << c.millimetres;
    EXPECT_EQ(std::get<SizeRefused>(refused).message, c.expected);
  }
}

TEST(PhysicalSize, TheRulersMeasurementIsKeptPerMonitorAndWinsOverTheReport) {
  Monitor fake = monitor(960, 540, 2, 160, 90);
  fake.manufacturer = "ACME";
  fake.name = "Wall";
  const std::string key = measured_key(fake);
  EXPECT_EQ(key, "ACME|Wall|1920x1080");
  const std::string kept = with_measurement("", key, 0.25);
  EXPECT_EQ(measured_size(kept, key), 0.25);
  EXPECT_EQ(measured_size(kept, "ACME|Wall|3840x2160"), std::nullopt) << "another size is another screen";
  // 0.25 mm per device pixel at scale 2: half a millimetre per logical pixel.
  EXPECT_NEAR(std::get<double>(pixels_for_millimetres(25, &fake, measured_size(kept, key))), 50, 1e-9);
  EXPECT_EQ(measured_size(with_measurement(kept, key, std::nullopt), key), std::nullopt) << "a measurement dropped";
  for (const std::string_view broken : {"", "[1]", "{\"ACME|Wall|1920x1080\":\"0.25\"}", "{\"ACME|Wall|1920x1080\":50}", "{"}) {
    EXPECT_EQ(measured_size(broken, key), std::nullopt) << broken;
  }
  EXPECT_EQ(measured_size(with_measurement("{", key, 0.25), key), 0.25) << "a damaged file is started afresh";
}
