#pragma once

#include <cstdint>
#include <optional>

// The logic of the native scroll, without any GTK. While endless scrolling runs and
// nothing floats over the marker field, the host can move a window-sized tile cut from the
// view's own snapshot in place of the view, and give the view back at the same offset.
// Offsets are logical pixels along the scrolling axis, as the page's scroll offset.
namespace quillora::scroll {

enum class Axis { vertical, horizontal };

// The page's marker field at rest: its axis, the spacing of its copies (the period of the
// picture along the axis) and its scroll offset.
struct Field {
  Axis axis = Axis::vertical;
  int spacing = 0;
  int offset = 0;
};

// How far one wheel notch scrolls a box of `length` logical pixels in WebKitGTK (GTK's rule,
// the length to the power 2/3: 104 for 1061, 154 for 1920).
int wheel_step(int length);

// How far a wheel event moves a field along its axis in a view of `width` × `height`: one
// notch is a delta of 1, Shift turns a vertical wheel into a horizontal one (keeping the
// vertical step), and a wheel across the axis moves nothing.
double wheel_distance(Axis axis, double dx, double dy, bool shift, int width, int height);

// `offset` within one period of the picture, in [0, spacing).
int wrap(std::int64_t offset, int spacing);

// Where the view is scrolled to show what the native scroll shows at `offset`: the middle copy, far
// from both ends, where the page never jumps.
int view_offset(std::int64_t offset, int spacing);

// A key press, as far as the native scroll is concerned.
enum class Key {
  modifier,  // Shift, Alt, Super and the like pressed alone: they change no picture
  control,   // Control locks and unlocks
  escape,    // Escape leaves fullscreen
  other,
};

// Whether a key press may change what the view shows, so the native scroll must give it back (or
// drop a prepared tile). A modifier alone never does (Shift starts Shift + wheel); in a locked
// plate only Control and Escape act.
bool key_changes_view(Key key, bool locked);

// Smooth movement towards the sum of the wheel steps, as WebKit moves the view: each step
// sets a new target, reached with an ease-out over `kGlideMs` from where the native scroll is.
class Glide {
 public:
  static constexpr double kGlideMs = 200;

  explicit Glide(double offset = 0) : from_(offset), to_(offset) {}
  void push(double distance, double now_ms);
  double at(double now_ms) const;
  bool moving(double now_ms) const { return now_ms < start_ + kGlideMs && from_ != to_; }
  // Stops where it is now.
  void halt(double now_ms);

 private:
  double from_;
  double to_;
  double start_ = 0;
};

// Who shows the picture, and what the host does next.
class Handover {
 public:
  enum class State {
    off,        // the view shows it, nothing prepared
    preparing,  // the view shows it, its snapshot is on its way
    ready,      // the view shows it, the tile is ready: the next wheel goes to the native scroll
    showing,    // the native scroll shows it and moves with the wheel
    returning,  // the view is being scrolled to the native scroll's offset; the native scroll stays until it is painted
  };
  enum class Do {
    nothing,
    snapshot,   // take the view's snapshot for generation()
    show,       // show the native scroll at offset_at()
    hand_back,  // scroll the view to view_offset(returned()) and report when that is painted
    hide,       // the view has it: hide the native scroll
  };

  // The page's report: its field at rest with nothing over it, or nothing.
  Do field(std::optional<Field> field, double now_ms);
  // The snapshot of `generation` came, usable or not.
  Do tile(std::uint64_t generation, bool usable);
  // A wheel event moving `distance` along the axis; true in `consumed` when the native scroll takes it.
  struct Wheel {
    bool consumed = false;
    Do next = Do::nothing;
  };
  Wheel wheel(double distance, double now_ms);
  // Any other input (a key, a button, a touch) or a change of the window's size: the view
  // must have it, so the native scroll hands back first; a prepared tile may no longer match.
  Do input(double now_ms);
  // A key press: as input() when key_changes_view(), else nothing.
  Do key(Key key, bool locked, double now_ms);
  // The native scroll has been still for a while.
  Do rest(double now_ms);
  // The view has painted the offset it was handed back.
  Do painted();

  State state() const { return state_; }
  std::uint64_t generation() const { return generation_; }
  const Field& current_field() const { return field_; }
  // The whole-pixel offset the native scroll shows at `now_ms`.
  std::int64_t offset_at(double now_ms) const;
  // How far the tile is shifted at `now_ms`, in [0, spacing).
  int shift_at(double now_ms) const;
  bool moving(double now_ms) const { return state_ == State::showing && glide_.moving(now_ms); }
  // The offset the native scroll stopped at when it began to hand back.
  std::int64_t returned() const { return returned_; }

 private:
  Do hand_back(double now_ms);

  State state_ = State::off;
  Field field_;
  std::uint64_t generation_ = 0;
  Glide glide_;
  std::int64_t returned_ = 0;
};

}  // namespace quillora::scroll
