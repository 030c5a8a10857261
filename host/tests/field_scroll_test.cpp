#include "scroll/field_scroll.hpp"

#include <gtest/gtest.h>

#include <optional>

using namespace quillora::scroll;
using State = Handover::State;
using Do = Handover::Do;

TEST(WheelDistance, FollowsWhatWebKitGtkScrollsPerNotch) {
  // Measured in the program at 1920 × 1061: 104 px down, 154 px across, 104 px with Shift.
  struct Case {
    Axis axis;
    double dx, dy;
    bool shift;
    double expected;
  } const cases[] = {
      {Axis::vertical, 0, 1, false, 104},     {Axis::vertical, 0, -1, false, -104},
      {Axis::vertical, 1, 0, false, 0},       {Axis::vertical, 0, 1, true, 0},
      {Axis::horizontal, 1, 0, false, 154},   {Axis::horizontal, -1, 0, false, -154},
      {Axis::horizontal, 0, 1, false, 0},     {Axis::horizontal, 0, 1, true, 104},
      {Axis::vertical, 0, 0.5, false, 52},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wheel_distance(c.axis, c.dx, c.dy, c.shift, 1920, 1061), c.expected)
        << "dx " << c.dx << " dy " << c.dy << " shift " << c.shift;
  }
  EXPECT_EQ(wheel_step(0), 0);
}

TEST(Wrap, KeepsTheOffsetWithinOnePeriodAndHandsBackToTheMiddleCopy) {
  struct Case {
    long long offset;
    int wrapped;
  } const cases[] = {{0, 0}, {1060, 1060}, {1061, 0}, {4244 + 300, 300}, {-1, 1060}, {-1061 * 7 - 5, 1056}};
  for (const auto& c : cases) {
    EXPECT_EQ(wrap(c.offset, 1061), c.wrapped) << c.offset;
    EXPECT_EQ(view_offset(c.offset, 1061), 4 * 1061 + c.wrapped) << c.offset;
  }
  EXPECT_EQ(wrap(5, 0), 0);
}

TEST(Glide, EasesToTheSumOfItsStepsFromWhereItIs) {
  Glide glide(100);
  glide.push(104, 0);
  EXPECT_EQ(glide.at(0), 100);
  const double half = glide.at(Glide::kGlideMs / 2);
  EXPECT_GT(half, 152);  // ease-out: past half way at half time
  EXPECT_LT(half, 204);
  glide.push(104, Glide::kGlideMs / 2);
  EXPECT_EQ(glide.at(Glide::kGlideMs / 2), half);
  EXPECT_TRUE(glide.moving(Glide::kGlideMs));
  EXPECT_EQ(glide.at(Glide::kGlideMs * 2), 308);
  EXPECT_FALSE(glide.moving(Glide::kGlideMs * 2));
  glide.push(-50, 1000);
  glide.halt(1000);
  EXPECT_EQ(glide.at(5000), 308);
}

namespace {

const Field kField{Axis::vertical, 1061, 4244};

// A handover whose tile is ready at the field above.
Handover ready() {
  Handover handover;
  EXPECT_EQ(handover.field(kField, 0), Do::snapshot);
  EXPECT_EQ(handover.tile(handover.generation(), true), Do::nothing);
  EXPECT_EQ(handover.state(), State::ready);
  return handover;
}

}  // namespace

TEST(Handover, WheelShowsTheNativeScrollAtTheViewsOffsetAndRestHandsBackWhereItStopped) {
  Handover handover = ready();
  const auto first = handover.wheel(104, 1000);
  EXPECT_TRUE(first.consumed);
  EXPECT_EQ(first.next, Do::show);
  EXPECT_EQ(handover.offset_at(1000), 4244);  // the first frame is the view's picture
  EXPECT_EQ(handover.shift_at(1000), 0);
  EXPECT_TRUE(handover.wheel(104, 1050).consumed);
  EXPECT_EQ(handover.rest(1100), Do::nothing);  // still moving
  EXPECT_EQ(handover.offset_at(2000), 4244 + 208);
  EXPECT_EQ(handover.shift_at(2000), 208);
  EXPECT_EQ(handover.rest(2000), Do::hand_back);
  EXPECT_EQ(handover.state(), State::returning);
  EXPECT_EQ(handover.returned(), 4452);
  // Input while the view is being scrolled goes to the view, after that scroll.
  EXPECT_FALSE(handover.wheel(104, 2010).consumed);
  EXPECT_EQ(handover.offset_at(3000), 4452);
  EXPECT_EQ(handover.painted(), Do::hide);
  EXPECT_EQ(handover.state(), State::off);
  EXPECT_EQ(handover.painted(), Do::nothing);
}

TEST(Handover, OtherInputHandsBackAtOnceWhereTheNativeScrollIsThen) {
  Handover handover = ready();
  handover.wheel(-1000, 0);
  const auto midway = handover.offset_at(50);
  EXPECT_LT(midway, 4244);
  EXPECT_GT(midway, 4244 - 1000);
  EXPECT_EQ(handover.input(50), Do::hand_back);
  EXPECT_EQ(handover.returned(), midway);
  EXPECT_EQ(handover.offset_at(500), midway);  // frozen while the view catches up
  EXPECT_EQ(handover.input(60), Do::nothing);
}

TEST(Handover, KeysThatChangeNothingKeepTheNativeScroll) {
  struct Case {
    const char* what;
    Key key;
    bool locked;
    bool hands_back;
  } const cases[] = {
      {"Shift alone", Key::modifier, false, false},   {"Shift alone, locked", Key::modifier, true, false},
      {"Control unlocks", Key::control, true, true},  {"Escape leaves fullscreen", Key::escape, true, true},
      {"a letter, locked", Key::other, true, false},  {"a letter, unlocked", Key::other, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Handover prepared = ready();
    EXPECT_EQ(prepared.key(c.key, c.locked, 0), Do::nothing);
    EXPECT_EQ(prepared.state(), c.hands_back ? State::off : State::ready);
    Handover showing = ready();
    showing.wheel(104, 0);
    EXPECT_EQ(showing.key(c.key, c.locked, 10), c.hands_back ? Do::hand_back : Do::nothing);
  }
  // Shift held, then the wheel on a horizontal field: the ready native scroll starts from rest.
  Handover handover;
  handover.field(Field{Axis::horizontal, 1920, 7680}, 0);
  handover.tile(handover.generation(), true);
  handover.key(Key::modifier, true, 5);
  const auto wheel = handover.wheel(wheel_distance(Axis::horizontal, 0, 1, true, 1920, 1061), 10);
  EXPECT_TRUE(wheel.consumed);
  EXPECT_EQ(wheel.next, Do::show);
}

TEST(Handover, APageThatNoLongerShowsTheBareFieldTakesThePictureBack) {
  Handover handover = ready();
  handover.wheel(104, 0);
  EXPECT_EQ(handover.field(kField, 10), Do::nothing);  // restating it changes nothing
  EXPECT_EQ(handover.field(std::nullopt, 20), Do::hand_back);
  EXPECT_EQ(handover.field(std::nullopt, 30), Do::nothing);
}

TEST(Handover, NeverShowsATileThatMayNoLongerMatchTheView) {
  {
    // The view moves before the snapshot arrives: it is dropped and the view keeps the wheel.
    Handover handover;
    handover.field(kField, 0);
    EXPECT_FALSE(handover.wheel(104, 1).consumed);
    EXPECT_EQ(handover.tile(handover.generation(), true), Do::nothing);
    EXPECT_EQ(handover.state(), State::off);
  }
  {
    // A newer report supersedes the snapshot of the older one.
    Handover handover;
    handover.field(kField, 0);
    const auto old = handover.generation();
    EXPECT_EQ(handover.field(Field{Axis::vertical, 1061, 4300}, 1), Do::snapshot);
    handover.tile(old, true);
    EXPECT_EQ(handover.state(), State::preparing);
    handover.tile(handover.generation(), true);
    EXPECT_EQ(handover.current_field().offset, 4300);
  }
  {
    // A key may change the page (the sheet opens): the prepared tile is dropped.
    Handover handover = ready();
    EXPECT_EQ(handover.input(0), Do::nothing);
    EXPECT_FALSE(handover.wheel(104, 1).consumed);
  }
  {
    Handover handover;
    handover.field(kField, 0);
    handover.tile(handover.generation(), false);
    EXPECT_EQ(handover.state(), State::off);
    EXPECT_EQ(handover.field(Field{Axis::vertical, 0, 0}, 1), Do::nothing);
    EXPECT_EQ(handover.field(std::nullopt, 2), Do::nothing);
  }
  {
    // A wheel across the axis moves nothing and leaves the view in charge.
    Handover handover = ready();
    EXPECT_FALSE(handover.wheel(0, 0).consumed);
    EXPECT_EQ(handover.state(), State::ready);
  }
}
