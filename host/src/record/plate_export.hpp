#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/core.hpp"
#include "record/drawn.hpp"

// The plate written to a file rather than shown: the page draws it where nobody sees it and
// describes it as it does for the shot log; the markers go out as survey CSV, the still as PNG.
namespace quillora::record {

// What the page drew for the core's plate, with its still when one was asked for.
struct Captured {
  Drawn drawn;
  std::vector<std::uint8_t> png;  // empty unless asked for
};

// Collects the page's reports until they describe the core's current plate at the asked
// size in device pixels: the last description, and a still of exactly that size.
class PlateCapture {
 public:
  PlateCapture(const app::Core& core, int width_px, int height_px, bool want_still);

  void drawn(const Drawn& drawn);
  void still(const std::optional<std::string>& png_base64);
  // Complete once the reports agree with each other and with the core.
  [[nodiscard]] std::optional<Captured> result() const;

 private:
  const app::Core& core_;
  int width_px_;
  int height_px_;
  bool want_still_;
  std::optional<Drawn> drawn_;
  std::vector<std::uint8_t> png_;
};

// The width and height a PNG's header gives, or nothing for a damaged one.
std::optional<std::pair<int, int>> png_size(const std::vector<std::uint8_t>& png);

// The markers as survey points: a header line "name,x_mm,y_mm,z_mm", then one line per marker
// named "tag<id>" for a tag and "marker<index>" otherwise, its centre in millimetres from the
// screen's top-left corner (x right, y down, as the shot log gives them) and z = 0. Nothing
// when the screen's size is unknown.
std::optional<std::string> markers_csv(const Drawn& drawn);

// Writes a whole file or leaves the old one: the reason when it cannot.
std::optional<std::string> write_whole_file(const std::string& path, const std::string& bytes);

}  // namespace quillora::record
