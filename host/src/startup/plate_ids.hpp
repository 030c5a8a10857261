#pragma once

#include <array>
#include <string_view>
#include <utility>

// The plate values the interface knows, as the command line names them. The interface
// holds the same lists (its glyph buttons, its layout table and its palette): a value added
// there is added here too.
namespace quillora::startup {

inline constexpr std::array<std::string_view, 6> kGlyphs = {"add", "close", "ellipse", "square", "round", "tag"};

// "none" is the plate without markers.
inline constexpr std::array<std::string_view, 6> kLayouts = {"pattern1", "pattern2", "pattern3",
                                                             "pattern4", "pattern5", "none"};

// Palette name and the exact colour text the interface's swatch of that name writes.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kPalette = {{
    {"green", "#009933"},
    {"blue", "#0047BB"},
    {"black", "#000000"},
    {"grey", "#2e2e2e"},
    {"white", "#ffffff"},
    {"red", "#ff0000"},
}};

// The background the interface starts with when nothing else is asked for.
inline constexpr std::string_view kDefaultBackground = "#009933";

inline constexpr double kMinSize = 10;
inline constexpr double kMaxSize = 100;

}  // namespace quillora::startup
