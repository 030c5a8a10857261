#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/command.hpp"
#include "app/crash_limit.hpp"
#include "app/plate.hpp"
#include "app/window.hpp"

// The application core: the one path every command takes, whoever sends it (the command
// line, the page, a test's pipe, the network). It holds what the screen shows (the plate,
// the lock, fullscreen), sends the page what changes, keeps the display awake while the
// plate is on show, and brings the page back when its process dies. No GTK in here: it
// drives the window through app::Window, on the thread that runs the window's event loop.
//
// Messages to the page: {"seq": n, "plate": {partial record}, "locked": b, "fullscreen": b},
// only the parts that change. The page applies each once, as its own controls would, and
// reports back (page_reported) with the highest seq it has applied. A change the page has
// not acknowledged yet is never lost: it goes out once the page is ready, and into the
// record of a reload when the page's process dies first.
//
// One message is in flight at a time: what comes meanwhile is merged into the next one, so
// a burst of commands costs the page a few messages, not a backlog of scripts it must run
// before it can paint again.
namespace quillora::app {

// Who sent a change.
enum class Source { command_line, page, automation, network };

// What the screen shows, as the core knows it.
struct State {
  Plate plate;
  bool locked = false;
  bool fullscreen = false;
  friend bool operator==(const State&, const State&) = default;
};

// Called with the whole state after every change, and who made it.
using Listener = std::function<void(const State&, Source)>;

// Keeps a listener subscribed while it lives.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  ~Subscription() { reset(); }
  void reset() {
    if (cancel_) std::exchange(cancel_, {})();
  }

 private:
  std::function<void()> cancel_;
};

class Core {
 public:
  explicit Core(Window& window, CrashLimit crashes = CrashLimit());
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // Takes one command, or refuses it (a page given up on) and changes nothing. Its value is
  // as its parser made it: there is no other way to make one.
  [[nodiscard]] std::optional<Refusal> submit(const Command& command, Source source);

  // Loads the page with `base_record` (a JSON object: what else the page is told at start,
  // such as its monitor) as its start record, with the plate, lock and fullscreen that were
  // submitted before over it.
  void start(std::string_view base_record = "{}");

  // The page's report of what it shows: the settings of its plate record that the bridge
  // read (none: it gave no record; those it left out are kept as known), its lock, and the
  // highest seq it has applied. The first report after a load means the page is ready for
  // messages.
  void page_reported(const std::optional<PlateChange>& plate, bool locked, std::uint64_t applied);
  // The page has begun loading again by itself: messages wait until it has reported.
  void page_loading();
  // The window has become fullscreen, or has left it.
  void fullscreen_changed(bool fullscreen);
  // The page's process died: load it again as it was (true), or give up when it keeps dying.
  bool page_died(CrashLimit::Clock::time_point now);

  const State& state() const { return published_; }
  Subscription subscribe(Listener listener);
  // Called after each report of the page, and of the window's fullscreen, with what they say
  // the screen shows, changed or not (state() already shows commands not applied yet).
  Subscription subscribe_page_reports(std::function<void(const State&)> listener);

 private:
  struct Pending {
    std::uint64_t seq = 0;
    PlateChange plate;
    std::optional<bool> locked;
    std::optional<bool> fullscreen;
  };

  // `later` over `earlier`, as one message: the page applies it as it would the two in turn.
  static void fold(Pending& earlier, const Pending& later);
  State compute() const;
  void publish(Source source);
  void tell_reports();
  void send(const Pending& message);
  // Sends everything not acknowledged as one message, unless one is in flight.
  void send_next();
  void stop_waiting();
  std::string record(bool with_state) const;

  Window& window_;
  nlohmann::json base_;
  CrashLimit crashes_;
  bool started_ = false;
  bool page_ready_ = false;
  bool given_up_ = false;
  // What the page last reported; before its first report, the host's own start plate.
  std::optional<Plate> reported_plate_;
  PlateChange start_plate_;
  bool reported_locked_ = false;
  bool start_fullscreen_ = false;
  bool fullscreen_ = false;
  // Sent (or to be sent) and not yet acknowledged, oldest first: at most the message in
  // flight and the merged changes that wait for it.
  std::vector<Pending> pending_;
  // The seq of the message in flight; 0 when none is.
  std::uint64_t in_flight_ = 0;
  // An acknowledgement that never comes (a report the bridge lost) must not stop the
  // messages for good: after a while everything goes again.
  std::unique_ptr<Timer> ack_timer_;
  std::uint64_t next_seq_ = 1;
  State published_;
  bool holding_ = false;
  template <typename Call>
  using Listeners = std::shared_ptr<std::vector<std::pair<int, Call>>>;
  template <typename Call>
  Subscription add(Listeners<Call>& list, Call call);
  Listeners<Listener> listeners_ = std::make_shared<std::vector<std::pair<int, Listener>>>();
  Listeners<std::function<void(const State&)>> report_listeners_ =
      std::make_shared<std::vector<std::pair<int, std::function<void(const State&)>>>>();
  int next_listener_ = 0;
};

}  // namespace quillora::app
