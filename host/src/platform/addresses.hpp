#pragma once

#include <optional>
#include <string>
#include <string_view>

// Address and folder rules of the window layer, kept apart from GTK so they can be tested.
namespace quillora::platform {

// True when the address belongs to the origin: the origin itself, or followed by "/", "?"
// or "#". "quillora://quillora.localhost.evil/" is not the origin.
bool is_in_origin(std::string_view address, std::string_view origin);

// True for the addresses the view may show: the origin's, and the blank frames that
// scripts use. Every other navigation of the view is refused.
bool may_show_in_view(std::string_view address, std::string_view origin);

// True for the addresses handed to the system's browser: http and https only.
bool is_web_address(std::string_view address);

// The web view's user-data folder: <XDG_DATA_HOME>/<identifier> when XDG_DATA_HOME is an
// absolute path, else <home>/.local/share/<identifier>; nothing when neither is known.
std::optional<std::string> user_data_folder(const char* xdg_data_home, const char* home,
                                            std::string_view identifier);

}  // namespace quillora::platform
