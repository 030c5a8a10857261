#include "control/osc_pattern.hpp"

#include <algorithm>
#include <bitset>
#include <optional>
#include <vector>

namespace quillora::control {
namespace {

using Reach = std::vector<bool>;  // the name positions the pattern so far can end at

struct CharacterSet {
  std::bitset<256> members;
  std::size_t end;  // just after its ']'
};

// The set whose '[' is at `at`, or nothing when it is never closed.
std::optional<CharacterSet> read_set(std::string_view pattern, std::size_t at) {
  const std::size_t close = pattern.find(']', at + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view inside = pattern.substr(at + 1, close - at - 1);
  const bool negated = inside.starts_with('!');
  if (negated) inside.remove_prefix(1);
  CharacterSet set{{}, close + 1};
  for (std::size_t i = 0; i < inside.size(); ++i) {
    const auto low = static_cast<unsigned char>(inside[i]);
    if (i + 2 < inside.size() && inside[i + 1] == '-') {
      const auto high = static_cast<unsigned char>(inside[i + 2]);
      for (unsigned c = low; c <= high; ++c) set.members.set(c);
      i += 2;
    } else {
      set.members.set(low);
    }
  }
  if (negated) set.members.flip();
  return set;
}

}  // namespace

bool osc_pattern_matches(std::string_view pattern, std::string_view name) {
  if (pattern.size() > kMaxOscPattern) return false;
  const std::size_t n = name.size();
  Reach reach(n + 1, false);
  Reach next(n + 1, false);
  reach[0] = true;
  const auto one_character = [&](auto takes) {
    for (std::size_t p = 0; p < n; ++p) next[p + 1] = reach[p] && takes(static_cast<unsigned char>(name[p]));
  };
  std::size_t at = 0;
  while (at < pattern.size()) {
    std::fill(next.begin(), next.end(), false);
    const char c = pattern[at];
    if (c == '*') {
      const auto first = std::find(reach.begin(), reach.end(), true);
      std::fill(next.begin() + (first - reach.begin()), next.end(), true);
      ++at;
    } else if (c == '?') {
      one_character([](unsigned char) { return true; });
      ++at;
    } else if (c == '[') {
      const auto set = read_set(pattern, at);
      if (!set) return false;
      one_character([&](unsigned char x) { return set->members.test(x); });
      at = set->end;
    } else if (c == '{') {
      const std::size_t close = pattern.find('}', at + 1);
      if (close == std::string_view::npos) return false;
      std::string_view rest = pattern.substr(at + 1, close - at - 1);
      while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view alternative = rest.substr(0, comma);
        for (std::size_t p = 0; p + alternative.size() <= n; ++p) {
          if (reach[p] && name.substr(p, alternative.size()) == alternative) next[p + alternative.size()] = true;
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      at = close + 1;
    } else {
      one_character([c](unsigned char x) { return x == static_cast<unsigned char>(c); });
      ++at;
    }
    reach.swap(next);
    if (std::find(reach.begin(), reach.end(), true) == reach.end()) return false;
  }
  return reach[n];
}

}  // namespace quillora::control
