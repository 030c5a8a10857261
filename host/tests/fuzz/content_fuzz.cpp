// Request addresses of any bytes through the content scheme's request-to-key path and the
// handler over the fixture table. The first byte picks whether the address starts with the
// content origin, so the path rules are reached at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "content/origin.hpp"
#include "content/request_handler.hpp"
#include "content/rules.hpp"

namespace quillora::content {
const Table& fixture_table();
}

using namespace quillora::content;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string address = (data[0] & 1) ? std::string(kOrigin) + std::string(rest) : std::string(rest);

  const std::string name = request_name(address);
  require(to_valid_utf8(name) == name);

  const std::string key = make_key(name);
  require(key.starts_with('/'));
  require(key == "/" || !key.ends_with('/'));
  require(key.find("//") == std::string::npos && key.find('\\') == std::string::npos);
  require(key.find("/./") == std::string::npos && !key.ends_with("/."));

  const Response response = handle_request(address, fixture_table());
  require(response.status == 200 && !response.content_type.empty());
  if (response.diagnostic) require(response.diagnostic->find_first_of("\r\n") == std::string::npos);
  return 0;
}
