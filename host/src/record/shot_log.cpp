#include "record/shot_log.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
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
  if (!drew(drawn, state.plate)) return std::nullopt;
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
      {"plate", app::to_json(app::as_change(state.plate))},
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

std::optional<std::vector<std::uint8_t>> decode_png(std::string_view base64) {
  static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const std::string text(base64);
  gsize size = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &size);
  std::vector<std::uint8_t> png(bytes, bytes + size);
  g_free(bytes);
  if (png.size() <= kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), png.begin())) {
    return std::nullopt;
  }
  return png;
}

std::string still_name(const std::vector<std::uint8_t>& png) {
  gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, png.data(), png.size());
  std::string name = std::string(digest) + ".png";
  g_free(digest);
  return name;
}

ShotLog::ShotLog(app::Core& core, Screen screen, Sink sink, std::function<Clock::time_point()> now)
    : core_(core), screen_(std::move(screen)), sink_(std::move(sink)), now_(std::move(now)) {
  subscription_ = core.subscribe([this](const app::State&, app::Source) { consider(); });
}

void ShotLog::drawn(const Drawn& drawn) {
  drawn_ = drawn;
  consider();
}

void ShotLog::still(const std::optional<std::string>& png_base64) {
  auto png = png_base64 ? decode_png(*png_base64) : std::nullopt;
  if (!png) {
    still_.reset();
  } else if (std::string name = still_name(*png); !still_ || still_->name != name) {
    still_ = std::make_shared<const Still>(Still{std::move(name), std::move(*png)});
  }
  consider();
}

void ShotLog::describe_device(Screen screen, nlohmann::json device) {
  // No line yet: a device describes its drawing again after every change of its screen, and a
  // line now would give the new screen with the markers of the old one.
  screen_ = std::move(screen);
  device_ = std::move(device);
}

void ShotLog::consider() {
  if (!drawn_ || !drawn_->record) return;
  auto content = shot_content(core_.state(), *drawn_, screen_);
  if (content && still_) (*content)["still"] = still_->name;
  if (content && !device_.is_null()) {
    (*content)["device"] = device_;
    // A device's size from the table of models is the maker's figure: only the ruler measures it.
    (*content)["monitor"]["confirmed"] = device_.value(json::json_pointer("/screen/mmSource"), "") == "ruler";
  }
  if (!content || *content == last_) return;
  last_ = *content;
  const LocalTime time = local_time(now_());
  json line = {{"time", time.iso}};
  line.update(*content);
  // The picture goes with every line that names it: the writer saves it unless it is there,
  // so a line never names a picture that a failed write left out.
  sink_(Entry{time.day, std::move(line), still_});
}

}  // namespace quillora::record
