/*
 * Runs a table of display kinds and hold flags through what_else_keeps_awake and compares the
 * exact wording returned for each.
 */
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
  // The first flag is the compositor's idle inhibitor, the second the desktop portal. On x11 the
  // screen saver is named even with both flags false, but then the wording no longer says that the
  // display is kept awake.
  for (const Case& c : {
           Case{{DisplayKind::x11, false, false}, "only the X screen saver is held off"},
           Case{{DisplayKind::x11, false, true}, "the display is kept awake only by the X screen saver's suspend and the desktop portal"},
           Case{{DisplayKind::wayland, true, false}, "the display is kept awake only by the compositor's idle inhibitor"},
           Case{{DisplayKind::wayland, true, true},
                "the display is kept awake only by the compositor's idle inhibitor and the desktop portal"},
           Case{{DisplayKind::wayland, false, true}, "the display is kept awake only by the desktop portal"},
           Case{{DisplayKind::wayland, false, false}, "nothing else keeps the display awake"},
           Case{{DisplayKind::other, false, false}, "nothing else keeps the display awake"},
       }) {
    EXPECT_EQ(what_else_keeps_awake(c.holds), c.said);
  }
}

}  // namespace
