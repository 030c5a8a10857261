#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The stderr lines for dropped requests, at most one a second: a page or a network peer that
// sends in a loop must not fill the log. Lines held back are counted and reported by the next
// line, or by flush() once the second is over.
namespace quillora::bridge {

class DropLog {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kInterval = std::chrono::seconds(1);

  // `source` starts flush()'s line, `verb` says what befell the requests held back.
  explicit DropLog(std::string_view source = "bridge", std::string_view verb = "dropped") : source_(source), verb_(verb) {}

  // The line to write now for one dropped request, or nothing when it is held back.
  std::optional<std::string> note(std::string_view diagnostic, Clock::time_point now);

  // The count of lines held back, once the interval since the last line is over.
  std::optional<std::string> flush(Clock::time_point now);

  // When flush() has something to say, if anything is held back.
  std::optional<Clock::time_point> flush_due() const;

 private:
  std::string more(std::size_t count) const;

  std::string source_;
  std::string verb_;
  std::optional<Clock::time_point> last_line_;
  std::size_t held_ = 0;
};

}  // namespace quillora::bridge
