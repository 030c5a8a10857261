// OSC packets of any bytes through liblo's decoder and this plate's reading of them, as the
// server reads every datagram: no crash, no endless pattern matching, and a refusal's log
// line is one printable line.
#include <lo/lo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "control/osc_address.hpp"
#include "control/osc_request.hpp"
#include "control/refusal_line.hpp"

using namespace quillora::control;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> packet(data, data + size);
  int result = 0;
  const std::unique_ptr<std::remove_pointer_t<lo_message>, decltype(&lo_message_free)> message(
      lo_message_deserialise(packet.data(), packet.size(), &result), &lo_message_free);
  if (!message) return 0;
  // The path points into the packet.
  const char* path = lo_get_path(packet.data(), static_cast<ssize_t>(packet.size()));
  require(path != nullptr);
  for (const char* name : {"stage-left", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}) {
    const auto command = addressed_command(path, name);
    if (!command) continue;
    require(!command->empty() && command->find('/') == std::string_view::npos);
    const auto request = read_osc(*command, lo_message_get_types(message.get()), lo_message_get_argv(message.get()));
    if (const auto* refusal = std::get_if<OscRefusal>(&request)) {
      const std::string line = refusal_line("OSC from 127.0.0.1", refusal->message);
      for (const char c : line) require(c >= 0x20 && c < 0x7f);
    }
  }
  return 0;
}
