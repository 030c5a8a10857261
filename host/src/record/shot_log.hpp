#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core.hpp"
#include "record/drawn.hpp"
#include "record/writer.hpp"

// The shot log's lines: one JSON line for every change of what the screen shows, made from
// the core's state (plate, lock, fullscreen) and the page's description of what it drew. A
// line is written only once the page has drawn the core's plate, and never twice alike.
namespace quillora::record {

// The line format's version, as the schema (shot-line.schema.template.json, its plate part made from the settings table) gives it.
inline constexpr int kLineVersion = 2;

// The monitor the plate shows on, as the display reports it.
struct Screen {
  std::string name;
  int width_px = 0;  // device pixels
  int height_px = 0;
  int scale = 1;
};

// "2026-12-17T18:04:05.120+01:00" and "2026-12-17", in the local time zone.
struct LocalTime {
  std::string iso;
  std::string day;
};
LocalTime local_time(std::chrono::system_clock::time_point when);

// The line's content but its time: nothing when the page's drawing is not the state's plate.
std::optional<nlohmann::json> shot_content(const app::State& state, const Drawn& drawn, const Screen& screen);

// A PNG file's bytes from base64, or nothing when it is no PNG.
std::optional<std::vector<std::uint8_t>> decode_png(std::string_view base64);
// "<64 hexadecimal digits of the SHA-256>.png".
std::string still_name(const std::vector<std::uint8_t>& png);

class ShotLog {
 public:
  using Clock = std::chrono::system_clock;
  using Sink = std::function<void(Entry)>;

  ShotLog(app::Core& core, Screen screen, Sink sink, std::function<Clock::time_point()> now = &Clock::now);

  // The page's report of what it drew.
  void drawn(const Drawn& drawn);
  // The page's still, a PNG as base64, or none any more; anything but a PNG counts as none.
  // Saved beside the log as "<SHA-256 of the PNG>.png", which the lines name; one copy is
  // kept, however many lines waiting for the disk name it.
  void still(const std::optional<std::string>& png_base64);
  // A joined device's lines carry this as "device" (its name, hub and screen), and `screen`
  // as their monitor, from now on.
  void describe_device(Screen screen, nlohmann::json device);

 private:
  void consider();

  const app::Core& core_;
  Screen screen_;
  Sink sink_;
  std::function<Clock::time_point()> now_;
  std::optional<Drawn> drawn_;
  std::shared_ptr<const Still> still_;
  nlohmann::json device_;
  nlohmann::json last_;
  app::Subscription subscription_;
};

}  // namespace quillora::record
