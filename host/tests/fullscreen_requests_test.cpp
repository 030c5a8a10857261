#include "bridge/fullscreen_requests.hpp"

#include <gtest/gtest.h>

using quillora::bridge::FullscreenRequests;
using Step = FullscreenRequests::Step;

TEST(FullscreenRequests, SameStateAnswersAtOnceAndAChangeWaitsForTheWindow) {
  FullscreenRequests requests;
  EXPECT_EQ(requests.request(false), Step::answer_now);
  EXPECT_EQ(requests.request(true), Step::apply_and_wait);
  EXPECT_TRUE(requests.reaching());
  EXPECT_EQ(requests.request(true), Step::wait);
  EXPECT_TRUE(requests.confirmed(true));
  EXPECT_FALSE(requests.pending());
  EXPECT_EQ(requests.request(true), Step::answer_now);
}

TEST(FullscreenRequests, ARequestBackToTheConfirmedStateWhileAChangeIsPendingIsCarriedOut) {
  // Escape then Control before the window manager has left fullscreen: the second request
  // is not "nothing to change".
  FullscreenRequests requests;
  ASSERT_EQ(requests.request(true), Step::apply_and_wait);
  ASSERT_TRUE(requests.confirmed(true));
  EXPECT_EQ(requests.request(false), Step::apply_and_wait);
  EXPECT_EQ(requests.request(true), Step::apply_and_wait);
  EXPECT_TRUE(requests.reaching());
  // The window passes through the first change: nothing is answered yet.
  EXPECT_FALSE(requests.confirmed(false));
  EXPECT_TRUE(requests.pending());
  EXPECT_TRUE(requests.confirmed(true));
  EXPECT_FALSE(requests.pending());
}

TEST(FullscreenRequests, GivingUpFallsBackToTheWindowsOwnState) {
  FullscreenRequests requests;
  ASSERT_EQ(requests.request(true), Step::apply_and_wait);
  requests.give_up(false);
  EXPECT_FALSE(requests.pending());
  EXPECT_FALSE(requests.reaching());
  EXPECT_EQ(requests.request(true), Step::apply_and_wait);
}

TEST(FullscreenRequests, AnswersOnlyOnceTheWindowReportedEveryChangeAskedOfIt) {
  // On, off, on: the first "on" reported is the first change, not the last.
  FullscreenRequests requests;
  ASSERT_EQ(requests.request(true), Step::apply_and_wait);
  ASSERT_EQ(requests.request(false), Step::apply_and_wait);
  ASSERT_EQ(requests.request(true), Step::apply_and_wait);
  EXPECT_FALSE(requests.confirmed(true));
  // Leaving fullscreen now needs a change of its own: the window is still to come back to it.
  EXPECT_EQ(requests.request(false), Step::apply_and_wait);
  EXPECT_FALSE(requests.confirmed(false));
  EXPECT_FALSE(requests.confirmed(true));
  EXPECT_TRUE(requests.confirmed(false));
  EXPECT_EQ(requests.request(false), Step::answer_now);
}

TEST(FullscreenRequests, MergedReportsEndInAGiveUpAndTheWindowManagersOwnChangesHold) {
  FullscreenRequests requests;
  ASSERT_EQ(requests.request(true), Step::apply_and_wait);
  ASSERT_EQ(requests.request(false), Step::apply_and_wait);
  ASSERT_EQ(requests.request(true), Step::apply_and_wait);
  // Only the last state is reported.
  EXPECT_FALSE(requests.confirmed(true));
  requests.give_up(true);
  EXPECT_EQ(requests.request(true), Step::answer_now);
  // The window manager leaves fullscreen by itself, and the page asks for what it shows.
  EXPECT_TRUE(requests.confirmed(false));
  EXPECT_EQ(requests.request(false), Step::answer_now);
  // Reports of its own changes count for nothing in the next change asked.
  EXPECT_EQ(requests.request(true), Step::apply_and_wait);
  EXPECT_TRUE(requests.confirmed(true));
}
