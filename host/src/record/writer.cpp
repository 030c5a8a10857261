#include "record/writer.hpp"

#include <utility>

namespace quillora::record {

Writer::Writer(LogFolder folder, Complain complain)
    : folder_(std::move(folder)), complain_(std::move(complain)), thread_([this] { run(); }) {}

Writer::~Writer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void Writer::post(Entry entry) {
  bool complain = false;
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= kQueueMax) {
      complain = !std::exchange(overflowed_, true);
    } else {
      queue_.push_back(std::move(entry));
    }
  }
  if (complain) complain_("the shot log cannot keep up with the disk; changes are left out of it");
  wake_.notify_one();
}

void Writer::report(const std::optional<std::string>& failure) {
  if (!failure) {
    failing_ = false;
    return;
  }
  if (!std::exchange(failing_, true)) complain_("the shot log is not written: " + *failure);
}

void Writer::run() {
  for (;;) {
    Entry entry;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      entry = std::move(queue_.front());
      queue_.pop_front();
      overflowed_ = false;
    }
    // The still first: a line never names a picture that is not there.
    std::optional<std::string> failure;
    if (!entry.still_name.empty()) failure = folder_.save_once(entry.still_name, entry.still);
    if (!failure) failure = folder_.append(entry.day, entry.line);
    report(failure);
    // The folder is brought within its bounds on each new day, and now and then within one.
    if (!failure && (entry.day != pruned_day_ || ++since_prune_ >= kPruneEvery)) {
      folder_.prune(entry.day);
      pruned_day_ = entry.day;
      since_prune_ = 0;
    }
  }
}

}  // namespace quillora::record
