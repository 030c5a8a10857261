// HTTP requests of any header values and body through the plate's checks, its sessions and
// its reading of a partial update and of a session request: nothing that needs the key gets
// through without it (a Bearer header, or a well-formed signature the sessions then check)
// or over the size limit, no refusal holds the key, a signature only passes with the MAC
// made from the key, and a body either reads as one command per field or names the field at
// fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>
#include <variant>

#include "control/http_policy.hpp"
#include "control/state_update.hpp"
#include "control/sessions.hpp"
#include "control/signing.hpp"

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
  const HttpPolicy policy{std::string(kKey), {"localhost"}, {"127.0.0.1", "::1"}, 9080, 256, {"http://10.0.0.7:9080"}};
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
    require(!facts.needs_key || bearer || signature_of(facts));
    require(rest.size() <= policy.max_body);
  }

  // A signature of any text against a session the fuzzer cannot know the key of: refused,
  // unless it is the MAC a holder of the key would make.
  if (const auto signature = signature_of(facts)) {
    require(signature->session.size() == 64 && signature->counter > 0);
    Sessions sessions(kKey);
    const std::string nonce(64, '1');
    sessions.open(nonce, signature->session, facts.host.value_or(""), Sessions::Clock::time_point{});
    const SignedRequest request{"PATCH", facts.host.value_or(""), "/state", signature->counter, rest};
    const auto checked = sessions.check(*signature, request, Sessions::Clock::time_point{});
    const Digest made = request_mac(session_key(page_key(kKey), nonce, signature->session), request);
    require(std::holds_alternative<Digest>(checked) == same_digest(made, signature->mac));
  }
  if (const auto nonce = read_session_request(rest)) require(read_hex(*nonce) && hex(*read_hex(*nonce)) == *nonce);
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
