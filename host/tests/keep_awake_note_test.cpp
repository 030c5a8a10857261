#include <gtest/gtest.h>

#include "app/keep_awake_note.hpp"

namespace {

using quillora::app::DisplayKind;
using quillora::app::OtherHolds;
using quillora::app::what_else_keeps_awake;

TEST(KeepAwakeNote, SaysWhatStillHoldsForEachKindOfDisplay) {
  struct Case {
    OtherHolds holds;
    const char* said;
  };
  for (const Case& c : {
           Case{{DisplayKind::x11, false}, "only the X screen saver is held off"},
           Case{{DisplayKind::wayland, true}, "the display is kept awake only by the compositor's idle inhibitor"},
           Case{{DisplayKind::wayland, false}, "nothing else keeps the display awake"},
           Case{{DisplayKind::other, false}, "nothing else keeps the display awake"},
       }) {
    EXPECT_EQ(what_else_keeps_awake(c.holds), c.said);
  }
}

}  // namespace
