#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The stderr lines for dropped bridge requests, at most one a second: a page that posts in a
// loop must not fill the log. Lines held back are counted and reported by the next line, or
// by flush() once the second is over.
namespace quillora::bridge {

class DropLog {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kInterval = std::chrono::seconds(1);

  // The line to write now for one dropped request, or nothing when it is held back.
  std::optional<std::string> note(std::string_view diagnostic, Clock::time_point now);

  // The count of lines held back, once the interval since the last line is over.
  std::optional<std::string> flush(Clock::time_point now);

  // When flush() has something to say, if anything is held back.
  std::optional<Clock::time_point> flush_due() const;

 private:
  std::optional<Clock::time_point> last_line_;
  std::size_t held_ = 0;
};

}  // namespace quillora::bridge
