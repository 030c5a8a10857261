#include "scroll/field_scroll.hpp"

#include <algorithm>
#include <cmath>

namespace quillora::scroll {

int wheel_step(int length) { return length > 0 ? static_cast<int>(std::pow(length, 2.0 / 3.0)) : 0; }

double wheel_distance(Axis axis, double dx, double dy, bool shift, int width, int height) {
  if (shift) {
    // WebKit swaps the deltas but steps by the vertical rule: 104, not 154, across 1920 × 1061.
    return axis == Axis::horizontal ? (dy + dx) * wheel_step(height) : 0;
  }
  return axis == Axis::vertical ? dy * wheel_step(height) : dx * wheel_step(width);
}

int wrap(std::int64_t offset, int spacing) {
  if (spacing <= 0) return 0;
  const std::int64_t rest = offset % spacing;
  return static_cast<int>(rest < 0 ? rest + spacing : rest);
}

int view_offset(std::int64_t offset, int spacing) { return 4 * spacing + wrap(offset, spacing); }

bool key_changes_view(Key key, bool locked) {
  switch (key) {
    case Key::modifier:
      return false;
    case Key::control:
    case Key::escape:
      return true;
    case Key::other:
      break;
  }
  return !locked;
}

void Glide::push(double distance, double now_ms) {
  from_ = at(now_ms);
  to_ += distance;
  start_ = now_ms;
}

double Glide::at(double now_ms) const {
  const double t = std::clamp((now_ms - start_) / kGlideMs, 0.0, 1.0);
  const double eased = 1 - (1 - t) * (1 - t) * (1 - t);
  return from_ + (to_ - from_) * eased;
}

void Glide::halt(double now_ms) {
  from_ = to_ = at(now_ms);
  start_ = now_ms;
}

Handover::Do Handover::field(std::optional<Field> field, double now_ms) {
  switch (state_) {
    case State::off:
    case State::preparing:
    case State::ready:
      if (!field || field->spacing <= 0) {
        state_ = State::off;
        return Do::nothing;
      }
      field_ = *field;
      ++generation_;
      state_ = State::preparing;
      return Do::snapshot;
    case State::showing:
      // While the native scroll shows the page is still; only a change of what it shows matters.
      return field ? Do::nothing : hand_back(now_ms);
    case State::returning:
      break;
  }
  return Do::nothing;
}

Handover::Do Handover::tile(std::uint64_t generation, bool usable) {
  if (state_ != State::preparing || generation != generation_) return Do::nothing;
  state_ = usable ? State::ready : State::off;
  return Do::nothing;
}

Handover::Wheel Handover::wheel(double distance, double now_ms) {
  switch (state_) {
    case State::ready:
      if (distance == 0) return {};
      glide_ = Glide(field_.offset);
      glide_.push(distance, now_ms);
      state_ = State::showing;
      return {true, Do::show};
    case State::showing:
      glide_.push(distance, now_ms);
      return {true, Do::nothing};
    case State::preparing:
      // The view moves: the snapshot on its way shows another offset.
      state_ = State::off;
      return {};
    case State::off:
    case State::returning:
      break;
  }
  return {};
}

Handover::Do Handover::input(double now_ms) {
  switch (state_) {
    case State::showing:
      return hand_back(now_ms);
    case State::preparing:
    case State::ready:
      state_ = State::off;
      return Do::nothing;
    case State::off:
    case State::returning:
      break;
  }
  return Do::nothing;
}

Handover::Do Handover::key(Key key, bool locked, double now_ms) {
  return key_changes_view(key, locked) ? input(now_ms) : Do::nothing;
}

Handover::Do Handover::rest(double now_ms) {
  if (state_ != State::showing || glide_.moving(now_ms)) return Do::nothing;
  return hand_back(now_ms);
}

Handover::Do Handover::painted() {
  if (state_ != State::returning) return Do::nothing;
  state_ = State::off;
  return Do::hide;
}

Handover::Do Handover::hand_back(double now_ms) {
  glide_.halt(now_ms);
  returned_ = offset_at(now_ms);
  state_ = State::returning;
  return Do::hand_back;
}

std::int64_t Handover::offset_at(double now_ms) const {
  if (state_ == State::returning) return returned_;
  if (state_ != State::showing) return field_.offset;
  return std::llround(glide_.at(now_ms));
}

int Handover::shift_at(double now_ms) const { return wrap(offset_at(now_ms) - field_.offset, field_.spacing); }

}  // namespace quillora::scroll
