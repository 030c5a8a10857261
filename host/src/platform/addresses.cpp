/*
 * Decides which addresses the view may show, which count as web addresses, and where the user-data
 * folder lies. The address checks share one prefix comparison that ignores case, and the folder is
 * worked out from values the caller passes in.
 */
#include "platform/addresses.hpp"

#include <algorithm>
#include <cctype>

namespace quillora::platform {
namespace {

bool starts_with_no_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           // The casts matter because std::tolower is undefined for a negative char other than
           // EOF.
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

bool is_in_origin(std::string_view address, std::string_view origin) {
  // Scheme and host are case-insensitive; WebKit hands them over lower-cased anyway.
  if (!starts_with_no_case(address, origin)) return false;
  if (address.size() == origin.size()) return true;
  const char next = address[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

bool may_show_in_view(std::string_view address, std::string_view origin) {
  return is_in_origin(address, origin) || address == "about:blank" || address == "about:srcdoc";
}

bool is_web_address(std::string_view address) {
  return starts_with_no_case(address, "http://") || starts_with_no_case(address, "https://");
}

std::optional<std::string> user_data_folder(const char* xdg_data_home, const char* home,
                                            std::string_view identifier) {
  // A relative XDG_DATA_HOME is invalid and must be ignored.
  if (xdg_data_home != nullptr && xdg_data_home[0] == '/') {
    return std::string(xdg_data_home) + "/" + std::string(identifier);
  }
  // An empty value fails this test as well, its first character being the terminator.
  if (home != nullptr && home[0] == '/') {
    return std::string(home) + "/.local/share/" + std::string(identifier);
  }
  return std::nullopt;
}

}  // namespace quillora::platform
