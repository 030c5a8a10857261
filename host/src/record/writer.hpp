#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "record/log_folder.hpp"

// Writes the shot log on a thread of its own, so that a slow or failing disk never holds up
// the window. A failure gives one line to `complain`, and no more until a write has worked
// again; the plate goes on either way.
namespace quillora::record {

struct Entry {
  std::string day;   // "2026-12-17"
  std::string line;  // one JSON text and its newline
  std::string still_name;  // "<digest>.png", saved once, or empty
  std::vector<std::uint8_t> still;
};

class Writer {
 public:
  using Complain = std::function<void(std::string_view)>;
  // Most entries waiting: beyond that the newest are dropped (and complained about once).
  static constexpr std::size_t kQueueMax = 256;

  Writer(LogFolder folder, Complain complain);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  // Writes what is waiting, then stops the thread.
  ~Writer();

  void post(Entry entry);

 private:
  void run();
  void report(const std::optional<std::string>& failure);

  LogFolder folder_;
  Complain complain_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Entry> queue_;
  bool stopping_ = false;
  bool overflowed_ = false;
  bool failing_ = false;
  static constexpr int kPruneEvery = 500;
  std::string pruned_day_;
  int since_prune_ = 0;
  std::thread thread_;
};

}  // namespace quillora::record
