#pragma once

#include <cstddef>
#include <string_view>

// OSC 1.0 address patterns, matched against one address part: '?' any one character, '*'
// any run of them, "[a-z]" one of a set (ranges low-high, '!' first negates it, '-' first or
// last is itself), "{left,right}" one of the plain strings between the commas. Any other
// character is itself; an unclosed '[' or '{' matches nothing.
//
// The match keeps, for each step of the pattern, the set of name positions it can reach, so
// its work is at most the pattern's length times the name's, whatever the pattern holds: no
// pattern of alternatives or stars can make it search (liblo's matcher recurses into each
// alternative and each star, and a short packet of braces keeps it busy for hours).
namespace quillora::control {

// The longest pattern matched; a longer one matches nothing.
inline constexpr std::size_t kMaxOscPattern = 256;

bool osc_pattern_matches(std::string_view pattern, std::string_view name);

}  // namespace quillora::control
