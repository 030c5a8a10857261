#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "record/log_folder.hpp"

// Writes the shot log on a thread of its own, so that a slow or failing disk never holds up
// the window. A failure gives one line to `complain`, not again until a write has worked,
// and at most one a second; the plate goes on either way.
//
// Under a flood of changes lines are merged: beyond kLinesAtOnce lines at once and then
// kLinesPerSecond, the newest line waits for its turn, and a newer one takes its place and
// counts it in "merged". So the lines keep their order, the last line of every burst is
// written (at the latest when the writer stops), and a line is left out only when a newer
// one superseded it within a turn (a tenth of a second), or while the disk is kQueueMax
// lines behind.
namespace quillora::record {

// A still as the log keeps it: one in memory per picture, shared by every line that names it.
struct Still {
  std::string name;  // "<SHA-256 of the PNG>.png"
  std::vector<std::uint8_t> png;
};

struct Entry {
  std::string day;      // "2026-12-17"
  nlohmann::json line;  // the line's object
  std::shared_ptr<const Still> still;  // the still the line names, saved before it, or none
};

class Writer {
 public:
  using Clock = std::chrono::steady_clock;
  using Complain = std::function<void(std::string_view)>;
  static constexpr int kLinesAtOnce = 20;
  static constexpr int kLinesPerSecond = 10;
  // Most lines waiting for the disk: beyond that the newest are merged.
  static constexpr std::size_t kQueueMax = 256;

  // `now` counts the turns and the complaints: the steady clock, or a test's stand-in.
  Writer(LogFolder folder, Complain complain, std::function<Clock::time_point()> now = &Clock::now);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  // Writes what is waiting, the held line too, then stops the thread.
  ~Writer();

  void post(Entry entry);

 private:
  void run();
  void write(const Entry& entry);
  void report(const std::optional<std::string>& failure);
  // Called with the lock held.
  bool take_turn(Clock::time_point now);
  Clock::duration until_turn() const;
  void release_held();
  // At most one line a second to `complain`.
  bool may_complain(Clock::time_point now);

  LogFolder folder_;
  Complain complain_;
  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Entry> queue_;
  std::optional<Entry> held_;  // the newest line, waiting for its turn
  int merged_ = 0;             // the lines it took the place of
  double turns_ = kLinesAtOnce;  // lines that may be queued now
  Clock::time_point counted_;    // when turns_ was last brought up to date
  bool stopping_ = false;
  bool behind_ = false;  // complained of, and the queue has not emptied since
  bool failing_ = false;  // complained of, and no write has worked since
  std::optional<Clock::time_point> said_at_;
  // The folder is brought within its bounds on each new day, and each time a 64th of its
  // bytes has been written since, stills included.
  static constexpr std::uintmax_t kPrunesPerBound = 64;
  std::string pruned_day_;
  std::uintmax_t written_since_prune_ = 0;
  std::string last_still_;
  std::thread thread_;
};

}  // namespace quillora::record
