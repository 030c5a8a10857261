#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// A device's screen as its page measures it: CSS pixels, the device-pixel ratio, and its
// millimetres where they are known (a table of models, or the sheet's ruler).
namespace quillora::devices {

enum class MillimetreSource { model, ruler, unknown };

struct Millimetres {
  double width = 0;
  double height = 0;
  friend bool operator==(const Millimetres&, const Millimetres&) = default;
};

struct Screen {
  double css_width = 0;
  double css_height = 0;
  double ratio = 1;
  std::optional<Millimetres> mm;
  MillimetreSource mm_source = MillimetreSource::unknown;
  std::optional<std::string> model;
  friend bool operator==(const Screen&, const Screen&) = default;

  // Device pixels, as the screen's CSS size times its ratio comes to.
  int device_width() const;
  int device_height() const;
};

// Longest model name a page may give.
inline constexpr std::size_t kModelMax = 128;

// {"cssWidth": n, "cssHeight": n, "ratio": n, "mm": {"width": n, "height": n} | null,
//  "mmSource": "model"|"ruler"|"unknown", "model": s | null}; sizes within 1..100000 CSS
// pixels, ratio 0.25..16, millimetres 1..10000 (none unless the source is a model or the
// ruler). Nothing for anything else.
std::optional<Screen> read_screen(const nlohmann::json& value);
nlohmann::json to_json(const Screen& screen);

}  // namespace quillora::devices
