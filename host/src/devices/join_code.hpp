#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// The hub's join code: what a device shows to join the set, never what drives anything. Eight
// characters of Crockford's base32 (no I, L, O or U), from the system's random source, taken
// in any case, refused once a day old.
namespace quillora::devices {

inline constexpr std::size_t kJoinCodeLength = 8;
inline constexpr std::chrono::hours kJoinCodeLife{24};

class JoinCode {
 public:
  using Clock = std::chrono::system_clock;

  // A fresh code made `now`, or nothing when the random source cannot be read.
  static std::optional<JoinCode> make(Clock::time_point now);

  const std::string& text() const { return text_; }
  Clock::time_point expires() const { return expires_; }
  // Whether `given` is this code (any case) and it is still young enough.
  bool admits(std::string_view given, Clock::time_point now) const;

 private:
  JoinCode(std::string text, Clock::time_point expires) : text_(std::move(text)), expires_(expires) {}

  std::string text_;
  Clock::time_point expires_;
};

// "2027-01-04T10:40:00Z": when a code expires, as the status says it.
std::string utc_text(JoinCode::Clock::time_point when);

}  // namespace quillora::devices
