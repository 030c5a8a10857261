#include "record/writer.hpp"

#include <algorithm>
#include <utility>

namespace quillora::record {

Writer::Writer(LogFolder folder, Complain complain, std::function<Clock::time_point()> now)
    : folder_(std::move(folder)), complain_(std::move(complain)), now_(std::move(now)), counted_(now_()),
      thread_([this] { run(); }) {}

Writer::~Writer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool Writer::take_turn(Clock::time_point now) {
  const double since = std::chrono::duration<double>(now - counted_).count();
  turns_ = std::min<double>(kLinesAtOnce, turns_ + std::max(0.0, since) * kLinesPerSecond);
  counted_ = now;
  if (turns_ < 1) return false;
  turns_ -= 1;
  return true;
}

Writer::Clock::duration Writer::until_turn() const {
  const std::chrono::duration<double> wait((1 - turns_) / kLinesPerSecond);
  return std::max<Clock::duration>(std::chrono::duration_cast<Clock::duration>(wait), std::chrono::milliseconds(1));
}

void Writer::release_held() {
  if (merged_ > 0) held_->line["merged"] = merged_;
  queue_.push_back(std::move(*held_));
  held_.reset();
  merged_ = 0;
}

bool Writer::may_complain(Clock::time_point now) {
  if (said_at_ && now - *said_at_ < std::chrono::seconds(1)) return false;
  said_at_ = now;
  return true;
}

void Writer::post(Entry entry) {
  bool complain = false;
  {
    std::lock_guard lock(mutex_);
    const auto now = now_();
    if (!held_ && queue_.size() < kQueueMax && take_turn(now)) {
      queue_.push_back(std::move(entry));
    } else {
      // The held line is superseded before it was written: the newer one takes its place.
      merged_ = held_ ? merged_ + 1 : 0;
      held_ = std::move(entry);
      if (queue_.size() >= kQueueMax && !behind_ && may_complain(now)) complain = behind_ = true;
    }
  }
  if (complain) complain_("the shot log cannot keep up with the disk; changes are merged into fewer lines");
  wake_.notify_one();
}

void Writer::report(const std::optional<std::string>& failure) {
  bool complain = false;
  {
    std::lock_guard lock(mutex_);
    if (!failure) {
      failing_ = false;
    } else if (!failing_ && may_complain(now_())) {
      complain = failing_ = true;
    }
  }
  if (complain) complain_("the shot log is not written: " + *failure);
}

void Writer::write(const Entry& entry) {
  // Replaced rather than thrown on: a monitor's name is whatever the display says.
  const std::string text = entry.line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // The still first: a line never names a picture that is not there.
  std::optional<std::string> failure;
  if (entry.still) failure = folder_.save_once(entry.still->name, entry.still->png);
  if (!failure) failure = folder_.append(entry.day, text);
  report(failure);
  if (failure) return;
  written_since_prune_ += text.size();
  if (entry.still && entry.still->name != last_still_) {
    written_since_prune_ += entry.still->png.size();
    last_still_ = entry.still->name;
  }
  if (entry.day != pruned_day_ || written_since_prune_ >= folder_.bounds().bytes / kPrunesPerBound) {
    folder_.prune(entry.day);
    pruned_day_ = entry.day;
    written_since_prune_ = 0;
  }
}

void Writer::run() {
  for (;;) {
    Entry entry;
    {
      std::unique_lock lock(mutex_);
      for (;;) {
        if (!queue_.empty()) break;
        behind_ = false;
        // Stopping, the held line goes without waiting for its turn: the last state is kept.
        if (held_ && (stopping_ || take_turn(now_()))) {
          release_held();
          break;
        }
        if (stopping_) return;
        if (held_) {
          wake_.wait_for(lock, until_turn());
        } else {
          wake_.wait(lock);
        }
      }
      entry = std::move(queue_.front());
      queue_.pop_front();
    }
    write(entry);
  }
}

}  // namespace quillora::record
