#include "control/random_hex.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quillora::control {
namespace {

TEST(RandomHex, GivesFreshLowerCaseHexOfFullLength) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    const auto hex = random_hex();
    ASSERT_TRUE(hex.has_value());
    EXPECT_EQ(hex->size(), 64U);
    EXPECT_EQ(hex->find_first_not_of("0123456789abcdef"), std::string::npos) << *hex;
    seen.insert(*hex);
  }
  EXPECT_EQ(seen.size(), 8U);
}

}  // namespace
}  // namespace quillora::control
