// OSC packets of any bytes through liblo's decoder and this plate's reading of them, as the
// server reads every datagram: no crash, no endless pattern matching, and a refusal's log
// line is one printable line. With a first byte below 16 (no packet starts so), the rest is a
// TCP stream instead, in either framing, cut into reads of 2^(first byte) bytes: each frame
// goes the same way, none is over the limit, and framed again the frames are the stream's own
// bytes in order (lengths) or each reads back as itself (SLIP).
#include <lo/lo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "control/osc_address.hpp"
#include "control/osc_frames.hpp"
#include "control/osc_request.hpp"
#include "control/refusal_line.hpp"

using namespace quillora::control;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void read_packet(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> packet(data, data + size);
  int result = 0;
  const std::unique_ptr<std::remove_pointer_t<lo_message>, decltype(&lo_message_free)> message(
      lo_message_deserialise(packet.data(), packet.size(), &result), &lo_message_free);
  if (!message) return;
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
}

constexpr std::size_t kMaxFrame = 4096;

void read_stream(std::span<const std::uint8_t> stream, std::size_t read) {
  OscFrames frames(kMaxFrame);
  std::vector<std::uint8_t> seen;
  for (std::size_t at = 0; at < stream.size(); at += read) {
    const auto refused = frames.take(stream.subspan(at, std::min(read, stream.size() - at)), [&](auto packet) {
      require(packet.size() <= kMaxFrame);
      const auto framed = osc_frame(packet, *frames.framing());
      if (frames.framing() == OscFraming::length) {
        seen.insert(seen.end(), framed.begin(), framed.end());
      } else {
        // A SLIP packet is never empty, and framed again it reads back as itself.
        require(!packet.empty());
        int again = 0;
        require(!OscFrames(kMaxFrame).take(framed, [&](auto same) {
          require(std::equal(same.begin(), same.end(), packet.begin(), packet.end()));
          ++again;
        }));
        require(again == 1);
      }
      read_packet(packet.data(), packet.size());
    });
    if (refused) {
      require(refused->size > kMaxFrame);
      break;
    }
  }
  if (frames.framing() != OscFraming::slip) require(seen.size() <= stream.size() && std::equal(seen.begin(), seen.end(), stream.begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0 && data[0] < 16) {
    read_stream(std::span(data + 1, size - 1), std::size_t{1} << data[0]);
  } else {
    read_packet(data, size);
  }
  return 0;
}
