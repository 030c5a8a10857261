#include "control/page_files.hpp"

#include <algorithm>

namespace quillora::control {

std::optional<PageFile> page_file(std::string_view path) {
  if (path == "/" || path == "/control.html") return PageFile{"/control.html", "text/html; charset=utf-8"};
  if (path == "/favicon.ico") return PageFile{"/favicon.ico", "image/vnd.microsoft.icon"};
  // The build names the script control-<hash>.js; a hash is letters, digits, "-" and "_".
  constexpr std::string_view kScript = "/_bundle/static/js/web/control-";
  if (!path.starts_with(kScript) || !path.ends_with(".js")) return std::nullopt;
  const std::string_view hash = path.substr(kScript.size(), path.size() - kScript.size() - 3);
  const bool plain = !hash.empty() && std::all_of(hash.begin(), hash.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
  if (!plain) return std::nullopt;
  return PageFile{std::string(path), "text/javascript"};
}

}  // namespace quillora::control
