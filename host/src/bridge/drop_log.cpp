/*
 * Limits the lines through two shared values, the time of the last line and the count held since:
 * note() and flush() test the same interval, and whichever gives a line zeroes the count and
 * restarts the interval.
 */
#include "bridge/drop_log.hpp"

namespace quillora::bridge {
std::string DropLog::more(std::size_t count) const {
  return std::to_string(count) + (count == 1 ? " more request " : " more requests ") + verb_;
}

std::optional<std::string> DropLog::note(std::string_view diagnostic, Clock::time_point now) {
  if (last_line_ && now - *last_line_ < kInterval) {
    ++held_;
    return std::nullopt;
  }
  std::string line(diagnostic);
  // After two held drops the line ends in "(and 2 more requests dropped before it)".
  if (held_ > 0) line += " (and " + more(held_) + " before it)";
  held_ = 0;
  last_line_ = now;
  return line;
}

std::optional<std::string> DropLog::flush(Clock::time_point now) {
  if (held_ == 0 || (last_line_ && now - *last_line_ < kInterval)) return std::nullopt;
  std::string line = source_ + ": " + more(held_);
  held_ = 0;
  last_line_ = now;
  return line;
}

std::optional<DropLog::Clock::time_point> DropLog::flush_due() const {
  if (held_ == 0 || !last_line_) return std::nullopt;
  return *last_line_ + kInterval;
}

}  // namespace quillora::bridge
