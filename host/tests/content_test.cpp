#include <gtest/gtest.h>

#include "content/request_handler.hpp"

namespace quillora::content {
const Table& fixture_table();
}

using namespace quillora::content;

TEST(Content, Smoke) {
  const Response r = handle_request("quillora://quillora.localhost/", fixture_table());
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "text/html");
}
