#include "record/shot_log.hpp"

#include <cstdio>
#include <ctime>
#include <utility>

namespace quillora::record {

using nlohmann::json;

LocalTime local_time(std::chrono::system_clock::time_point when) {
  const auto seconds = std::chrono::time_point_cast<std::chrono::seconds>(when);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when - seconds).count();
  const std::time_t t = std::chrono::system_clock::to_time_t(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char day[16];
  char clock[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &local);
  std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
  const long offset = local.tm_gmtoff / 60;
  const long shown = offset < 0 ? -offset : offset;
  char iso[64];
  std::snprintf(iso, sizeof iso, "%sT%s.%03d%c%02ld:%02ld", day, clock, static_cast<int>(millis), offset < 0 ? '-' : '+',
                shown / 60, shown % 60);
  return {iso, day};
}

std::optional<json> shot_content(const app::State& state, const Drawn& drawn, const Screen& screen) {
  if (app::read_reported_plate(drawn.plate, state.plate) != state.plate) return std::nullopt;
  const auto size = [&](int px) { return drawn.mm_per_px ? json(px * *drawn.mm_per_px) : json(nullptr); };
  json content = {
      {"version", kLineVersion},
      {"name", drawn.name},
      {"monitor",
       {
           {"name", screen.name},
           {"widthPx", screen.width_px},
           {"heightPx", screen.height_px},
           {"widthMm", size(screen.width_px)},
           {"heightMm", size(screen.height_px)},
           {"scale", screen.scale},
           {"confirmed", drawn.confirmed},
       }},
      {"plate", app::to_json(app::whole(state.plate))},
      {"locked", state.locked},
      {"fullscreen", state.fullscreen},
      {"view",
       {
           {"widthPx", drawn.width},
           {"heightPx", drawn.height},
           {"ratio", drawn.ratio},
           {"mmPerPx", drawn.mm_per_px ? json(*drawn.mm_per_px) : json(nullptr)},
       }},
  };
  content.update(geometry_json(drawn));
  return content;
}

ShotLog::ShotLog(app::Core& core, Screen screen, Sink sink, std::function<Clock::time_point()> now)
    : core_(core), screen_(std::move(screen)), sink_(std::move(sink)), now_(std::move(now)) {
  subscription_ = core.subscribe([this](const app::State&, app::Source) { consider(); });
}

void ShotLog::drawn(const json& description) {
  auto drawn = read_drawn(description);
  if (!drawn) return;
  drawn_ = std::move(drawn);
  consider();
}

void ShotLog::consider() {
  if (!drawn_ || !drawn_->record) return;
  auto content = shot_content(core_.state(), *drawn_, screen_);
  if (!content || *content == last_) return;
  last_ = *content;
  const LocalTime time = local_time(now_());
  json line = {{"time", time.iso}};
  line.update(*content);
  sink_(Entry{time.day, line.dump() + "\n", {}, {}});
}

}  // namespace quillora::record
