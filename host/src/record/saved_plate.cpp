#include "record/saved_plate.hpp"

#include <glib.h>

#include <filesystem>
#include <system_error>

#include "record/plate_export.hpp"
#include "record/shot_log.hpp"

namespace quillora::record {

std::string pictures_folder() {
  const gchar* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
  const std::filesystem::path base = pictures != nullptr ? std::filesystem::path(pictures)
                                                         : std::filesystem::path(g_get_home_dir()) / "Pictures";
  return (base / "Quillora").string();
}

std::variant<SavedPlate, SaveFailure> save_plate(const std::string& folder, std::string_view stem,
                                                 std::string_view png_base64) {
  const auto png = decode_png(png_base64);
  if (!png) return SaveFailure{"the picture is no PNG"};
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return SaveFailure{"cannot make " + folder + ": " + error.message()};
  const std::string path = (std::filesystem::path(folder) / (std::string(stem) + "-" + still_name(*png))).string();
  if (const auto failure = write_whole_file(path, std::string(png->begin(), png->end()))) return SaveFailure{*failure};
  return SavedPlate{path};
}

}  // namespace quillora::record
