/*
 * Turns an address into a name and a lookup key, and served bytes into a content type, with
 * functions that keep no state. request_name() cuts, decodes and repairs the address, and
 * make_key() then normalizes the segments of a name. content_type() tries the first bytes, then
 * the suffix of the name; the views it returns point at literals, so they outlive the call. The
 * repair rests on the sign of utf8_sequence(): positive means copy that many bytes, negative means
 * replace them.
 */
#include "content/rules.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "content/origin.hpp"

namespace quillora::content {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the valid UTF-8 sequence at the start of `s`, or the length of the maximal
// subpart of one (at least 1) negated when it is invalid.
int utf8_sequence(std::string_view s) {
  // Reads the first byte unchecked, so `s` must not be empty.
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return 1;
  int length = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  // 0xC0 and 0xC1 are left out: they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    // The second byte alone has a narrower range: here it shuts out overlong forms, and after 0xED
    // the surrogates U+D800 to U+DFFF.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) lo = 0x90;
    // Keeps the result at or below U+10FFFF.
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    // Cut off by the end: E2 82 gives -2, one replacement for both bytes.
    if (static_cast<std::size_t>(i) >= s.size()) return -i;
    const auto b = static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
    const unsigned char low = i == 1 ? lo : 0x80;
    const unsigned char high = i == 1 ? hi : 0xBF;
    // The offending byte is not consumed: E2 41 gives -1, and the 41 is read again as "A".
    if (b < low || b > high) return -i;
  }
  return length;
}

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The HTML signatures of the WHATWG MIME sniffing rules: after leading white space, one of
// these tags in any letter case, followed by a space or ">".
bool looks_like_html(std::string_view body) {
  static constexpr std::array<std::string_view, 17> kTags = {
      "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1",  "<DIV", "<FONT", "<TABLE",
      "<A",             "<STYLE", "<TITLE", "<B",    "<BODY",   "<BR", "<P",   "<!--"};
  std::size_t start = 0;
  while (start < body.size() && (body[start] == '\t' || body[start] == '\n' || body[start] == '\f' ||
                                 body[start] == '\r' || body[start] == ' ')) {
    ++start;
  }
  const std::string_view rest = body.substr(start);
  for (std::string_view tag : kTags) {
    // Strictly longer, because the byte after the tag is read below.
    if (rest.size() <= tag.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < tag.size() && same; ++i) same = ascii_upper(rest[i]) == tag[i];
    // That byte also keeps "<B" from matching "<BR>", so the order of the tags does not matter.
    if (same && (rest[tag.size()] == ' ' || rest[tag.size()] == '>')) return true;
  }
  return false;
}

std::optional<std::string_view> sniff(std::string_view body) {
  if (body.starts_with(std::string_view("\x89PNG", 4))) return "image/png";
  // The length is spelled out because a view of the bare literal would end at its first zero byte:
  // it would be empty here and match every body.
  if (body.starts_with(std::string_view("\x00\x01\x00\x00\x00", 5))) return "application/font-sfnt";
  if (body.starts_with(std::string_view("\x00\x00\x01\x00", 4))) return "image/vnd.microsoft.icon";
  if (looks_like_html(body)) return "text/html";
  return std::nullopt;
}

std::string_view type_for_suffix(std::string_view name) {
  const auto dot = name.rfind('.');
  // A name without a dot counts as its own suffix, so "js" is text/javascript.
  const std::string_view suffix = dot == std::string_view::npos ? name : name.substr(dot + 1);
  struct Rule {
    std::string_view suffix;
    std::string_view type;
  };
  static constexpr std::array<Rule, 16> kRules = {{
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  for (const Rule& rule : kRules) {
    // Letter case counts: "app.JS" matches no rule and ends up as text/html.
    if (rule.suffix == suffix) return rule.type;
  }
  return "text/html";
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const int n = utf8_sequence(bytes);
    if (n > 0) {
      out.append(bytes.substr(0, static_cast<std::size_t>(n)));
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else {
      out.append(kReplacement);
      // At least one byte goes in either branch, so the loop ends.
      bytes.remove_prefix(static_cast<std::size_t>(-n));
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%4" at the very end stays as it is. Decoded bytes are not looked at again: "%2541" gives
    // "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string request_name(std::string_view address) {
  // Cut before decoding, so an escaped "%3F" stays part of the name.
  address = address.substr(0, address.find_first_of("?#"));
  std::string_view path;
  // The origin must end at a path boundary: "quillora://quillora.localhost.example/" is
  // another origin, not a path of ours.
  if (address.starts_with(kOrigin)) {
    const std::string_view rest = address.substr(kOrigin.size());
    if (rest.empty() || rest.front() == '/') path = rest;
  }
  if (path.ends_with('/')) path.remove_suffix(1);
  // Repaired after decoding, since escapes can produce invalid bytes: "%FF" becomes U+FFFD.
  std::string name = to_valid_utf8(percent_decode(path));
  if (name.empty()) return "index.html";
  // A path that is not empty starts with "/", so just that byte goes: "/docs/" gives "docs".
  name.erase(0, 1);
  return name;
}

std::string make_key(std::string_view name) {
  std::string key;
  key.reserve(name.size() + 1);
  while (true) {
    const auto end = name.find_first_of("/\\");
    const std::string_view segment = name.substr(0, end);
    if (!segment.empty() && segment != ".") {
      key.push_back('/');
      key.append(segment);
    }
    // Must come before the step below: npos + 1 wraps to 0, and the loop would never advance.
    if (end == std::string_view::npos) break;
    name.remove_prefix(end + 1);
  }
  // Reached when no segment is left, as for "" or "."; "a//./b\c" gives "/a/b/c".
  if (key.empty()) key.push_back('/');
  return key;
}

std::string_view content_type(std::string_view name, std::string_view body) {
  // An SVG may open with a comment such as "<!-- x -->", which sniff() would take for HTML.
  if (!name.ends_with(".svg")) {
    if (const auto sniffed = sniff(body)) return *sniffed;
  }
  return type_for_suffix(name);
}

}  // namespace quillora::content
