#pragma once

#include <string>
#include <string_view>
#include <variant>

// The sheet's "Save PNG" in the program: the page's picture of the plate goes into the user's
// pictures folder, named like the shot log's stills so the two match.
namespace quillora::record {

// "<the user's pictures folder>/Quillora" (XDG_PICTURES_DIR, else ~/Pictures).
std::string pictures_folder();

struct SavedPlate {
  std::string path;
};
struct SaveFailure {
  std::string reason;
};

// Writes the PNG (base64) whole as "<folder>/<stem>-<SHA-256 of the PNG>.png", making the
// folder when it is missing. `stem` is the page's, already checked to be a plain file name
// part; anything but a PNG is refused.
std::variant<SavedPlate, SaveFailure> save_plate(const std::string& folder, std::string_view stem,
                                                 std::string_view png_base64);

}  // namespace quillora::record
