// The table compiled into the program holds exactly the files of the web build.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "content/embedded_table.hpp"
#include "content/origin.hpp"
#include "content/request_handler.hpp"

using namespace quillora::content;
namespace fs = std::filesystem;

TEST(EmbeddedTable, HoldsEveryFileOfTheWebBuild) {
  const fs::path folder = QUILLORA_DIST_WEB;
  std::set<std::string> keys;
  for (const auto& file : fs::recursive_directory_iterator(folder)) {
    if (!file.is_regular_file()) continue;
    const std::string key = std::string("/").append(file.path().lexically_relative(folder).generic_string());
    keys.insert(key);
    std::ifstream in(file.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto stored = lookup(embedded_table(), key);
    ASSERT_TRUE(stored.has_value()) << key << " is not in the table";
    EXPECT_TRUE(*stored == bytes) << key << " differs from the file (" << stored->size() << " bytes stored, "
                                  << bytes.size() << " on disk)";
  }
  EXPECT_EQ(embedded_table().slots.size(), keys.size());
  EXPECT_EQ(keys.count("/index.html"), 1U);
}

TEST(EmbeddedTable, ServesTheStartPageAndScriptsWithTheirTypes) {
  const Response start = handle_request(std::string(kOrigin) + "/");
  EXPECT_EQ(start.status, 200);
  EXPECT_EQ(start.content_type, "text/html");
  EXPECT_FALSE(start.body.empty());
  for (const TableEntry& entry : embedded_table().slots) {
    if (!entry.key.ends_with(".js")) continue;
    EXPECT_EQ(handle_request(std::string(kOrigin) + std::string(entry.key)).content_type, "text/javascript") << entry.key;
  }
}

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The same table of requests runs against the browser suites' static server.
TEST(EmbeddedTable, AnswersTheSharedRequestCases) {
  const auto cases = nlohmann::json::parse(read_file(QUILLORA_REQUEST_CASES)).at("cases");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const auto path = c.at("path").get<std::string>();
    SCOPED_TRACE(path);
    const Response r = handle_request(std::string(kOrigin) + path);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body == read_file(fs::path(QUILLORA_DIST_WEB) / c.at("served").get<std::string>().substr(1)));
    EXPECT_EQ(r.content_type, c.at("type").get<std::string>());
    EXPECT_EQ(r.diagnostic.has_value(), c.at("fallback").get<bool>());
  }
}
