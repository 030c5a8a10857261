#include "app/core.hpp"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

namespace quillora::app {
namespace {

using nlohmann::json;

// How long the page may take to acknowledge a message before everything goes again. A page
// that is only slow applies the repeat as one more message, so this may be short.
constexpr std::chrono::seconds kAckWait{2};

}  // namespace

Core::Core(Window& window, CrashLimit crashes) : window_(window), crashes_(std::move(crashes)) {
  published_ = compute();
}

std::optional<Refusal> Core::submit(const Command& command, Source source) {
  if (given_up_) return Refusal{"the plate has stopped working; start the program again"};

  Pending change;
  if (auto plate = plate_change(command)) change.plate = std::move(*plate);
  if (const auto* lock = std::get_if<SetLock>(&command)) change.locked = lock->value;
  if (const auto* fullscreen = std::get_if<SetFullscreen>(&command)) change.fullscreen = fullscreen->value;

  if (!started_) {
    // Before the page loads, everything goes into its start record.
    merge(start_plate_, change.plate);
    if (change.locked) reported_locked_ = *change.locked;
    if (change.fullscreen) start_fullscreen_ = *change.fullscreen;
    // Locking asks for fullscreen, as the page's lock does.
    if (change.locked.value_or(false)) start_fullscreen_ = true;
  } else {
    change.seq = next_seq_++;
    if (!pending_.empty() && pending_.back().seq != in_flight_) fold(pending_.back(), change);
    else pending_.push_back(std::move(change));
    send_next();
  }
  publish(source);
  return std::nullopt;
}

void Core::start(std::string_view base_record) {
  base_ = json::parse(base_record, nullptr, false);
  if (!base_.is_object()) base_ = json::object();
  started_ = true;
  page_ready_ = false;
  publish(Source::command_line);
  window_.load_page(record(false));
}

void Core::page_loading() {
  page_ready_ = false;
  stop_waiting();
}

void Core::page_reported(const std::optional<PlateChange>& plate, bool locked, std::uint64_t applied) {
  if (given_up_) return;
  std::erase_if(pending_, [&](const Pending& change) { return change.seq <= applied; });
  if (plate) {
    Plate known = reported_plate_.value_or(compute().plate);
    apply(known, *plate);
    reported_plate_ = std::move(known);
  }
  reported_locked_ = locked;
  if (in_flight_ != 0 && applied >= in_flight_) stop_waiting();
  // The first report after a load: everything that came while the page loaded goes now.
  page_ready_ = true;
  send_next();
  publish(Source::page);
  tell_reports();
}

void Core::fullscreen_changed(bool fullscreen) {
  fullscreen_ = fullscreen;
  publish(Source::page);
  tell_reports();
}

bool Core::page_died(CrashLimit::Clock::time_point now) {
  if (given_up_ || !started_) return false;
  if (!crashes_.may_reload(now)) {
    given_up_ = true;
    pending_.clear();
    stop_waiting();
    if (holding_) {
      holding_ = false;
      window_.hold_display(false);
    }
    window_.give_up_on_page();
    return false;
  }
  // The reload starts where the screen was, with every change not yet acknowledged.
  const std::string recovery = record(true);
  const State shown = compute();
  if (reported_plate_) reported_plate_ = shown.plate;
  else for (const Pending& change : pending_) merge(start_plate_, change.plate);
  reported_locked_ = shown.locked;
  pending_.clear();
  page_ready_ = false;
  stop_waiting();
  window_.load_page(recovery);
  return true;
}

template <typename Call>
Subscription Core::add(Listeners<Call>& list, Call call) {
  const int id = next_listener_++;
  list->emplace_back(id, std::move(call));
  std::weak_ptr<std::vector<std::pair<int, Call>>> weak = list;
  return Subscription([weak, id] {
    if (auto listeners = weak.lock()) std::erase_if(*listeners, [id](const auto& entry) { return entry.first == id; });
  });
}

Subscription Core::subscribe(Listener listener) { return add(listeners_, std::move(listener)); }

Subscription Core::subscribe_page_reports(std::function<void(const State&)> listener) {
  return add(report_listeners_, std::move(listener));
}

State Core::compute() const {
  State state;
  if (reported_plate_) {
    state.plate = *reported_plate_;
  } else {
    apply(state.plate, start_plate_);
  }
  state.locked = reported_locked_;
  state.fullscreen = fullscreen_;
  for (const Pending& change : pending_) {
    apply(state.plate, change.plate);
    if (change.locked) state.locked = *change.locked;
  }
  return state;
}

void Core::publish(Source source) {
  const State now = compute();
  const bool hold = !given_up_ && (now.fullscreen || now.locked);
  if (hold != holding_) {
    holding_ = hold;
    window_.hold_display(hold);
  }
  if (now == published_) return;
  published_ = now;
  // A listener may subscribe or cancel while being told.
  const auto listeners = *listeners_;
  for (const auto& [id, listener] : listeners) listener(published_, source);
}

void Core::tell_reports() {
  const State reported{reported_plate_.value_or(compute().plate), reported_locked_, fullscreen_};
  const auto listeners = *report_listeners_;
  for (const auto& [id, listener] : listeners) listener(reported);
}

void Core::fold(Pending& earlier, const Pending& later) {
  earlier.seq = later.seq;
  merge(earlier.plate, later.plate);
  // The page locks before it sets fullscreen, locking asks for fullscreen, and unlocking
  // leaves it as it is: a lock that the merge would lose leaves fullscreen on.
  if (earlier.locked.value_or(false) && !earlier.fullscreen) earlier.fullscreen = true;
  if (later.locked) earlier.locked = later.locked;
  if (later.locked.value_or(false)) earlier.fullscreen = true;
  if (later.fullscreen) earlier.fullscreen = later.fullscreen;
}

void Core::send_next() {
  if (!page_ready_ || in_flight_ != 0 || pending_.empty()) return;
  Pending all = pending_.front();
  for (auto change = pending_.begin() + 1; change != pending_.end(); ++change) fold(all, *change);
  pending_.assign(1, all);
  in_flight_ = all.seq;
  send(all);
  ack_timer_ = window_.after(kAckWait, [this] {
    stop_waiting();
    send_next();
  });
}

void Core::stop_waiting() {
  in_flight_ = 0;
  ack_timer_.reset();
}

void Core::send(const Pending& change) {
  json message = {{"seq", change.seq}};
  if (!is_empty(change.plate)) message["plate"] = to_json(change.plate);
  if (change.locked) message["locked"] = *change.locked;
  if (change.fullscreen) message["fullscreen"] = *change.fullscreen;
  window_.send_to_page(message.dump());
}

// The start record: the plate the host asks for (partial before the page has reported, the
// whole shown plate after), the lock, and fullscreen.
std::string Core::record(bool with_state) const {
  json record = base_.is_object() ? base_ : json::object();
  PlateChange plate = start_plate_;
  if (with_state) {
    if (reported_plate_) plate = as_change(*reported_plate_);
    for (const Pending& change : pending_) merge(plate, change.plate);
  }
  if (!is_empty(plate)) {
    json& into = record["plate"];
    if (!into.is_object()) into = json::object();
    into.update(to_json(plate));
  }
  // What the page covers itself in until it has drawn, as the window was painted before it.
  if (const auto key = shown_key(plate)) record["keyColour"] = key->text();
  const State shown = compute();
  if (with_state) {
    record["locked"] = shown.locked;
    bool fullscreen = fullscreen_;
    // In the page's order: the lock first, then fullscreen.
    for (const Pending& change : pending_) {
      if (change.locked.value_or(false)) fullscreen = true;
      if (change.fullscreen) fullscreen = *change.fullscreen;
    }
    record["fullscreen"] = fullscreen;
  } else {
    if (reported_locked_) record["locked"] = true;
    if (start_fullscreen_) record["fullscreen"] = true;
  }
  return record.dump();
}

}  // namespace quillora::app
