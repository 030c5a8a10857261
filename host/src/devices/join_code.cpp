#include "devices/join_code.hpp"

#include <array>
#include <cstdint>
#include <ctime>

#include "control/random_hex.hpp"

namespace quillora::devices {
namespace {

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
static_assert(kAlphabet.size() == 32);

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::optional<JoinCode> JoinCode::make(Clock::time_point now) {
  std::array<std::uint8_t, kJoinCodeLength> bytes{};
  if (!control::random_bytes(bytes)) return std::nullopt;
  std::string text;
  // 256 is a multiple of 32: every symbol is equally likely.
  for (std::uint8_t b : bytes) text.push_back(kAlphabet[b % kAlphabet.size()]);
  return JoinCode(std::move(text), now + kJoinCodeLife);
}

bool JoinCode::admits(std::string_view given, Clock::time_point now) const {
  if (now >= expires_ || given.size() != text_.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) difference |= static_cast<unsigned char>(upper(given[i]) ^ text_[i]);
  return difference == 0;
}

std::string utc_text(JoinCode::Clock::time_point when) {
  const std::time_t seconds = JoinCode::Clock::to_time_t(when);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  std::array<char, 32> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(text.data(), length);
}

}  // namespace quillora::devices
