#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "content/origin.hpp"
#include "content/request_handler.hpp"
#include "content/rules.hpp"
#include "content/table.hpp"

namespace quillora::content {
const Table& fixture_table();
}

using namespace quillora::content;
namespace fs = std::filesystem;

namespace {

const fs::path kFixture = QUILLORA_FIXTURE_CONTENT;

std::string read_fixture(std::string_view key) {
  std::ifstream in(kFixture / fs::path(std::string(key.substr(1))), std::ios::binary);
  EXPECT_TRUE(in) << key;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string at(std::string_view path) { return std::string(kOrigin) + std::string(path); }

// The fixture pages as they must come back: as stored, but the two bytes of the start page
// that are not UTF-8 each become U+FFFD.
const std::string kStartPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title></title></head><body>"
    "<div id=\"root\">start page \xEF\xBF\xBD\xEF\xBF\xBD caf\xC3\xA9</div></body></html>\n";
const std::string kNotFoundPage = "<!DOCTYPE html><html><body><h1>Unmatched Route</h1></body></html>\n";
const std::string kDocsPage = "<html><body>docs</body></html>";

void expect_headers(const Response& r, std::string_view type) {
  EXPECT_EQ(r.headers, (std::vector<std::pair<std::string, std::string>>{
                           {"Access-Control-Allow-Origin", "quillora://quillora.localhost"}, {"Content-Type", std::string(type)}}));
}

}  // namespace

TEST(Content, RequestsAreNormalisedAndFallBack) {
  struct Case {
    std::string address;
    std::string body;
    std::string type;
    std::optional<std::string> diagnostic;  // the stderr line, when the request missed its key
  };
  const Case cases[] = {
      // The start page, however it is asked for.
      {std::string(kOrigin), kStartPage, "text/html", std::nullopt},
      {at("/"), kStartPage, "text/html", std::nullopt},
      {at("/index.html"), kStartPage, "text/html", std::nullopt},
      {at("/index.html/"), kStartPage, "text/html", std::nullopt},
      {at("?x=1"), kStartPage, "text/html", std::nullopt},
      // Query and fragment play no part.
      {at("/index.html?x=1#y"), kStartPage, "text/html", std::nullopt},
      {at("/favicon.ico#/settings?y"), read_fixture("/favicon.ico"), "image/vnd.microsoft.icon", std::nullopt},
      // Fallback 2: name + ".html", announced on stderr.
      {at("/+not-found"), kNotFoundPage, "text/html", "+not-found not found; fallback to +not-found.html"},
      // Fallback 3: name + "/index.html", with or without a trailing "/".
      {at("/docs"), kDocsPage, "text/html", "docs not found; fallback to docs.html"},
      {at("/docs/"), kDocsPage, "text/html", "docs not found; fallback to docs.html"},
      // Fallback 4: the start page, typed by its bytes since the name has no suffix.
      {at("/settings"), kStartPage, "text/html", "settings not found; fallback to settings.html"},
      // Percent-decoding: "%2B" is "+", "+" stays "+", UTF-8 decodes, a bare "%" stays.
      {at("/%2Bnot-found.html"), kNotFoundPage, "text/html", std::nullopt},
      {at("/+not-found.html"), kNotFoundPage, "text/html", std::nullopt},
      {at("/caf%C3%A9%20notes.txt"), read_fixture("/caf\xC3\xA9 notes.txt"), "text/plain", std::nullopt},
      {at("/100%"), kStartPage, "text/html", "100% not found; fallback to 100%.html"},
      // Bytes that are not UTF-8 become U+FFFD, so the name misses.
      {at("/caf%E9%20notes.txt"), kStartPage, "text/html",
       "caf\xEF\xBF\xBD notes.txt not found; fallback to caf\xEF\xBF\xBD notes.txt.html"},
      // "\" separates like "/"; empty and "." segments go.
      {at("/assets\\images/./wheel.png"), read_fixture("/assets/images/wheel.png"), "image/png", std::nullopt},
      {at("/assets%5Cimages%5Cwheel.png"), read_fixture("/assets/images/wheel.png"), "image/png", std::nullopt},
      {at("//assets///font.ttf"), read_fixture("/assets/font.ttf"), "application/font-sfnt", std::nullopt},
      // ".." is kept, so it matches nothing and cannot climb out.
      {at("/assets/../index.html"), kStartPage, "text/html",
       "assets/../index.html not found; fallback to assets/../index.html.html"},
      // Letter case is not folded: the start page comes back through the last fallback.
      {at("/INDEX.html"), kStartPage, "text/html", "INDEX.html not found; fallback to INDEX.html.html"},
      {at("/Favicon.ico"), kStartPage, "text/html", "Favicon.ico not found; fallback to Favicon.ico.html"},
      // Another origin, or one that merely starts like ours, names the start page.
      {"https://example.com/favicon.ico", kStartPage, "text/html", std::nullopt},
      {std::string(kOrigin) + ".example/favicon.ico", kStartPage, "text/html", std::nullopt},
      // Control characters from the address cannot break the diagnostic line.
      {at("/a%0Ab"), kStartPage, "text/html", "a\\x0Ab not found; fallback to a\\x0Ab.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const Response r = handle_request(c.address, fixture_table());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.content_type, c.type);
    EXPECT_EQ(r.diagnostic, c.diagnostic);
    expect_headers(r, c.type);
  }
}

TEST(Content, PagesAreServedAsValidUtf8AndOtherBytesUnchanged) {
  EXPECT_EQ(handle_request(at("/"), fixture_table()).body, kStartPage);

  // A PNG is not UTF-8 and must come back byte for byte.
  const Response picture = handle_request(at("/assets/images/wheel.png"), fixture_table());
  EXPECT_EQ(picture.body, read_fixture("/assets/images/wheel.png"));
  EXPECT_EQ(picture.body.substr(0, 4), "\x89PNG");
}

TEST(Content, InvalidUtf8BecomesOneReplacementPerMaximalBadPart) {
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a\xFF\xFE" "b", "a" + r + r + "b"},
      {"\xE2\x82", r},                          // a cut sequence is one part
      {"\xE2\x82x", r + "x"},
      {"\xC0\xAF", r + r},                      // overlong forms are never valid
      {"\xED\xA0\x80", r + r + r},              // nor are surrogates
      {"\xF4\x90\x80\x80", r + r + r + r},     // nor anything above U+10FFFF
      {"\x80\xBF", r + r},                      // stray continuation bytes
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(to_valid_utf8(bytes), expected);
}

TEST(Content, TypesBySignatureThenSuffix) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string body;
    const char* type;
  };
  const Case cases[] = {
      // Signatures win over the suffix.
      {"a.txt", "\x89PNG\r\n"s, "image/png"},
      {"a.txt", "\x00\x01\x00\x00\x00 font"s, "application/font-sfnt"},
      {"a.txt", "\x00\x00\x01\x00\x01\x00"s, "image/vnd.microsoft.icon"},
      {"a.js", "<!doctype html><p>", "text/html"},
      {"a.json", " \t\r\n\f<BODY>", "text/html"},
      {"a.css", "<a href=x>", "text/html"},
      {"a.css", "<!-- x -->", "text/html"},
      // ".svg" is never sniffed.
      {"mark.svg", "<!-- x --><svg/>", "image/svg+xml"},
      {"mark.svg", "\x89PNG"s, "image/svg+xml"},
      // Near misses of a signature fall to the suffix.
      {"a.css", "<abbr>", "text/css"},
      {"a.css", "<html", "text/css"},
      {"a.css", "<htmlx>", "text/css"},
      {"a.ttf", "\x00\x01\x00\x00"s, "text/html"},
      {"a.txt", "\x89PN"s, "text/plain"},
      {"a.txt", "", "text/plain"},
      // Suffix table.
      {"a.js", "export {}", "text/javascript"},
      {"a.mjs", "", "text/javascript"},
      {"a.css", "", "text/css"},
      {"a.less", "", "text/css"},
      {"a.sass", "", "text/css"},
      {"a.styl", "", "text/css"},
      {"a.csv", "", "text/csv"},
      {"a.html", "", "text/html"},
      {"a.ico", "", "image/vnd.microsoft.icon"},
      {"a.json", "{}", "application/json"},
      {"a.jsonld", "", "application/ld+json"},
      {"a.mp4", "", "video/mp4"},
      {"a.bin", "", "application/octet-stream"},
      {"a.rtf", "", "application/rtf"},
      {"a.svg", "", "image/svg+xml"},
      {"a.txt", "", "text/plain"},
      // The suffix is what follows the last ".", in its own case; else the whole name.
      {"a.tar.gz", "", "text/html"},
      {"a.JS", "", "text/html"},
      {"js", "", "text/javascript"},
      {"dir.v2/readme", "", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.body);
    EXPECT_EQ(content_type(c.name, c.body), c.type);
  }
}

TEST(Content, GeneratedTableFindsEveryFileAndNothingElse) {
  std::set<std::string> keys;
  for (const auto& file : fs::recursive_directory_iterator(kFixture)) {
    if (!file.is_regular_file()) continue;
    const std::string key = std::string("/").append(file.path().lexically_relative(kFixture).generic_string());
    keys.insert(key);
    SCOPED_TRACE(key);
    EXPECT_EQ(lookup(fixture_table(), key), read_fixture(key));
    for (const std::string& near : {key + "x", key.substr(1), key.substr(0, key.size() - 1), std::string("/").append(key)}) {
      EXPECT_EQ(lookup(fixture_table(), near), std::nullopt) << near;
    }
  }
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(fixture_table().slots.size(), keys.size());
  for (const TableEntry& entry : fixture_table().slots) EXPECT_EQ(keys.count(std::string(entry.key)), 1U) << entry.key;
  for (const char* absent : {"", "/", "/INDEX.html", "/assets", "/assets/", "/assets/images"}) {
    EXPECT_EQ(lookup(fixture_table(), absent), std::nullopt) << absent;
  }
}

namespace {

// The fixture table with the stored value of one entry damaged.
struct DamagedTable {
  std::vector<TableEntry> slots;
  std::string stored;
  Table table;

  template <typename Damage>
  DamagedTable(std::string_view key, Damage damage) {
    const Table& original = fixture_table();
    slots.assign(original.slots.begin(), original.slots.end());
    for (TableEntry& entry : slots) {
      if (entry.key != key) continue;
      stored = entry.compressed;
      damage(stored, entry.size);
      entry.compressed = stored;
    }
    table = Table{original.seed, original.displacements, slots};
  }
};

}  // namespace

TEST(Content, DamagedEntryIsAbsentAndTheFallbackAnswers) {
  struct Case {
    const char* what;
    void (*damage)(std::string& stored, std::size_t& size);
  };
  const Case cases[] = {
      {"truncated stream", [](std::string& s, std::size_t&) { s.pop_back(); }},
      {"bytes after the stream", [](std::string& s, std::size_t&) { s += "junk"; }},
      {"nothing stored", [](std::string& s, std::size_t&) { s.clear(); }},
      {"not brotli at all", [](std::string& s, std::size_t&) { s.assign(s.size(), '\xFF'); }},
      {"recorded size too large", [](std::string&, std::size_t& n) { n += 1; }},
      {"recorded size too small", [](std::string&, std::size_t& n) { n -= 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DamagedTable damaged("/+not-found.html", c.damage);
    EXPECT_EQ(lookup(damaged.table, "/+not-found.html"), std::nullopt);
    EXPECT_EQ(lookup(damaged.table, "/index.html"), read_fixture("/index.html"));

    const Response r = handle_request(at("/+not-found.html"), damaged.table);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, kStartPage);
    EXPECT_EQ(r.content_type, "text/html");
    EXPECT_EQ(r.diagnostic, "+not-found.html not found; fallback to +not-found.html.html");
  }
}

TEST(Content, DamagedStartPageGivesAnEmptyNotFound) {
  const DamagedTable damaged("/index.html", [](std::string& s, std::size_t&) { s.pop_back(); });
  const Response r = handle_request(at("/settings"), damaged.table);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(r.content_type, "text/plain");
  expect_headers(r, "text/plain");
}
