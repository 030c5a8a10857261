// HTTP requests of any header values and body through the plate's checks and its reading of
// a partial update: nothing that needs the key gets through without it (as a Bearer header
// or an offered WebSocket protocol) or over the size limit, no refusal holds the key, and a
// body either reads as one command per field or names the field at fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>
#include <variant>

#include "control/http_policy.hpp"
#include "control/plate_update.hpp"

using namespace quillora::control;

namespace {

constexpr std::string_view kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

void require(bool ok) {
  if (!ok) std::abort();
}

// The input as lines: Host, Origin, Authorization, Sec-WebSocket-Protocol, then the body; an
// empty line leaves the header out. The body's first byte, when odd, asks for a page file.
std::optional<std::string_view> next_line(std::string_view& rest) {
  const auto end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  if (line.empty()) return std::nullopt;
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const HttpPolicy policy{std::string(kKey), {"localhost", "stage-left.local"}, {"127.0.0.1", "::1"}, 9080, 256, {"http://10.0.0.7:9080"}};
  HttpRequestFacts facts;
  facts.host = next_line(rest);
  facts.origin = next_line(rest);
  facts.authorization = next_line(rest);
  facts.websocket_protocols = next_line(rest);
  facts.needs_key = rest.empty() || (static_cast<unsigned char>(rest.front()) & 1) == 0;
  facts.body_size = rest.size();
  const auto refusal = check_request(policy, facts);
  if (refusal) {
    require(refusal->message.find(kKey) == std::string::npos);
  } else {
    const bool bearer = facts.authorization && facts.authorization->substr(facts.authorization->find(' ') + 1) == kKey;
    const bool offered = !facts.authorization && facts.websocket_protocols && key_from_protocols(*facts.websocket_protocols) == kKey;
    require(!facts.needs_key || bearer || offered);
    require(rest.size() <= policy.max_body);
  }

  // The Origin line read as a Content-Type too: JSON's media type is sixteen characters.
  if (json_media_type(facts.origin)) require(facts.origin->size() >= 16);

  const auto body = nlohmann::json::parse(rest, nullptr, false);
  if (body.is_discarded()) return 0;
  const auto update = read_update(body);
  if (const auto* error = std::get_if<FieldError>(&update)) {
    require(error->field == "body" || (body.is_object() && body.contains(error->field)));
  } else {
    require(std::get<std::vector<quillora::app::Command>>(update).size() == body.size());
  }
  return 0;
}
