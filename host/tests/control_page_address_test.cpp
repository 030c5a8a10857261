#include "control/page_address.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillora;

TEST(PageAddress, NamesAnAddressAPhoneCanOpen) {
  struct Case {
    std::vector<std::string> addresses;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"127.0.0.1", "::1", "fe80::1", "169.254.3.4", "192.168.1.20", "10.0.0.2"}, "http://192.168.1.20:9080/"},
      // No address another machine reaches: this computer's own, never a name others may answer for.
      {{"127.0.0.1", "::1", "2001:db8::5"}, "http://127.0.0.1:9080/"},
      {{}, "http://127.0.0.1:9080/"},
  };
  for (const Case& c : cases) EXPECT_EQ(control::page_address(c.addresses, 9080), c.expected);
}

TEST(PageAddress, QrRowsAreASquareWithItsThreeFinderPatterns) {
  const auto rows = control::qr_rows("http://192.168.1.20:9080/");
  // 25 bytes at level M need version 2: 25 × 25 modules.
  ASSERT_EQ(rows.size(), 25u);
  for (const std::string& row : rows) ASSERT_EQ(row.size(), rows.size());
  const std::vector<std::string> finder = {"1111111", "1000001", "1011101", "1011101", "1011101", "1000001", "1111111"};
  const std::size_t far = rows.size() - 7;
  for (std::size_t y = 0; y < 7; ++y) {
    EXPECT_EQ(rows[y].substr(0, 7), finder[y]);
    EXPECT_EQ(rows[y].substr(far, 7), finder[y]);
    EXPECT_EQ(rows[far + y].substr(0, 7), finder[y]);
  }
}
