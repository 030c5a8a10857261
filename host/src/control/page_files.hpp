#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The control page's own files, which the station's HTTP server gives to anyone on an address
// of this machine (the key is typed into the page, never served): the page at "/", its
// script and its icon. Nothing else of the embedded content is reachable this way.
namespace quillora::control {

struct PageFile {
  std::string key;  // the key in the embedded content
  std::string_view content_type;
  friend bool operator==(const PageFile&, const PageFile&) = default;
};

std::optional<PageFile> page_file(std::string_view path);

// Headers every page file goes with: its script from this station only, no framing by other
// pages, and requests to any plain-HTTP address: the stations found are on whatever addresses
// the set's network gives them, which no source list can name ahead, and are found after the
// page is served. What keeps the page's requests safe is that only its own script runs and it
// signs them, sending nothing that acts to a station that has not proven it holds the key.
inline constexpr std::pair<std::string_view, std::string_view> kPageHeaders[] = {
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'unsafe-inline'; img-src 'self'; connect-src 'self' http: ws:; "
     "base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
};

}  // namespace quillora::control
