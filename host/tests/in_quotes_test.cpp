#include "app/in_quotes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quillora::app {
namespace {

TEST(InQuotes, KeepsTheTextAsItStandsBetweenSingleQuotes) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view text;
    std::string quoted;
  } cases[] = {
      {"--glyph", "'--glyph'"},
      {"", "''"},
      {"it's", "'it's'"},
      {" spaced \n", "' spaced \n'"},
      {"a\0b"sv, std::string("'a\0b'", 5)},
      {"\xc3\xa9", "'\xc3\xa9'"},
  };
  for (const auto& c : cases) EXPECT_EQ(in_quotes(c.text), c.quoted) << c.text;
}

}  // namespace
}  // namespace quillora::app
