// Messages of any bytes through the bridge's request checks. A dropped request's line must
// never hold the token, and a message without the token gets no reply of any kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "bridge/bridge.hpp"

using namespace quillora::bridge;

namespace {

constexpr std::string_view kToken = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  const Decision decision = decide(message, kToken);
  if (const auto* drop = std::get_if<Drop>(&decision)) {
    require(drop->diagnostic.find(kToken) == std::string::npos);
    require(drop->diagnostic.find('\n') == std::string::npos);
  }
  // Without the token nothing gets through, not even a rejection.
  if (message.find(kToken) == std::string_view::npos) require(std::holds_alternative<Drop>(decision));
  return 0;
}
