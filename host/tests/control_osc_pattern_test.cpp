#include <gtest/gtest.h>
#include <lo/lo.h>

#include <chrono>
#include <string>

#include "control/osc_pattern.hpp"

using namespace quillora::control;

namespace {

std::string repeated(std::string_view part, std::size_t times) {
  std::string whole;
  for (std::size_t i = 0; i < times; ++i) whole.append(part);
  return whole;
}

}  // namespace

// Each OSC 1.0 pattern form, as liblo matches it too: its own test cases, the README's
// groups and the edges of sets and alternatives.
TEST(OscPattern, EachFormAsLibloMatchesIt) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"foo", "foo", true},
      {"foo", "fo", false},
      {"foo", "fooo", false},
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"*", "foo", true},
      {"*oo", "foo", true},
      {"f*", "foo", true},
      {"f*o", "foo", true},
      {"f*o", "fo", true},
      {"f*x", "foo", false},
      {"*o*o*", "foo", true},
      {"**", "foo", true},
      {"f?o", "foo", true},
      {"???", "foo", true},
      {"????", "foo", false},
      {"?", "", false},
      {"f*?", "f", false},
      {"[a-z]oo", "foo", true},
      {"[!a-z]oo", "foo", false},
      {"[!a-e]oo", "foo", true},
      {"[fgh]oo", "goo", true},
      {"[fgh]oo", "boo", false},
      {"[!fgh]oo", "boo", true},
      {"[a-cf]oo", "foo", true},
      {"[0-9][0-9]", "42", true},
      {"[-x]", "-", true},
      {"[x-]", "-", true},
      {"[z-a]", "m", false},
      {"car-[", "car-[", false},  // a set never closed
      {"{foo,bar}", "foo", true},
      {"{foo,bar}", "bar", true},
      {"{bar,baz}", "foo", false},
      {"{f,fo}o", "foo", true},
      {"{fo,f}o", "foo", true},
      {"{,f}oo", "foo", true},
      {"{,f}oo", "oo", true},
      {"{}foo", "foo", true},
      {"{a,b", "a", false},  // alternatives never closed
      {"stage-{left,right}", "stage-left", true},
      {"stage-{right,centre}", "stage-left", false},
      {"{left,right}", "left", true},
      {"{left,right}", "centre", false},
      {"car-*", "car-3", true},
      {"car-*", "car-", true},
      {"car-*", "truck-3", false},
      {"*-[0-9]", "stage-pc-1", true},
      {"{a*,b}", "a*", true},  // an alternative is a plain string
      {"{a*,b}", "ab", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(osc_pattern_matches(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
    EXPECT_EQ(lo_pattern_match(c.name, c.pattern) != 0, c.matches) << "liblo: " << c.pattern << " against " << c.name;
  }
}

// The longest pattern taken is 256 characters; a longer one matches nothing.
TEST(OscPattern, PatternsUpToTheLimit) {
  static_assert(kMaxOscPattern == 256);
  EXPECT_TRUE(osc_pattern_matches(std::string(256, '*'), "stage-left"));
  EXPECT_FALSE(osc_pattern_matches(std::string(257, '*'), "stage-left"));
  EXPECT_TRUE(osc_pattern_matches(repeated("?", 63), std::string(63, 'a')));
}

// The patterns that make a backtracking matcher search for hours (liblo spends 17 s on
// eleven groups of empty alternatives) are each a moment's work here: their answers are
// checked, and the time is a sanity bound, far above what they take.
TEST(OscPattern, HostilePatternsAreQuick) {
  const std::string name(63, 'a');
  const struct {
    std::string pattern;
    bool matches;
  } cases[] = {
      {repeated("{,,,,,,,}", 28) + "x", false},
      {repeated("{,,,,,,,}", 21) + name, true},
      {repeated("{,a,aa}", 36) + "b", false},
      {repeated("*a", 128), false},
      {repeated("*a", 63) + "*", true},
      {repeated("*?", 128), false},
      {repeated("{a,*}", 51), false},
      {repeated("[!b]*", 51) + "b", false},
  };
  for (const auto& c : cases) {
    ASSERT_LE(c.pattern.size(), kMaxOscPattern);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(osc_pattern_matches(c.pattern, name), c.matches) << c.pattern;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100)) << c.pattern;
  }
}
