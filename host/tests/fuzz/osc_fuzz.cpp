// OSC packets of any bytes through liblo's decoder and this plate's reading of them, as the
// server reads every datagram: no crash, no endless pattern matching, and a refusal's log
// line is one printable line. With a first byte below 16 (no packet starts so), the rest is a
// TCP stream instead, in either framing, cut into reads of 2^(first byte) bytes: each frame
// goes the same way, none is over the limit, and framed again the frames are the stream's own
// bytes in order (lengths) or each reads back as itself (SLIP). With a first byte from 16 to
// 31, the rest is an address pattern, a zero byte and a name: the matcher answers as a slow
// reading of the same rules that tries every way through does.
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
#include "control/osc_pattern.hpp"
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

// The OSC 1.0 rules read the slow way, trying every way through from each place in the
// pattern and the name; each such pair is answered once, so that long inputs stay quick.
class Reference {
 public:
  Reference(std::string_view pattern, std::string_view name)
      : pattern_(pattern), name_(name), known_((pattern.size() + 1) * (name.size() + 1), -1) {}

  bool matches(std::size_t p, std::size_t n) {
    auto& known = known_[p * (name_.size() + 1) + n];
    if (known < 0) known = answer(p, n) ? 1 : 0;
    return known == 1;
  }

 private:
  bool answer(std::size_t p, std::size_t n) {
    if (p == pattern_.size()) return n == name_.size();
    const bool more = n < name_.size();
    switch (pattern_[p]) {
      case '*':
        return matches(p + 1, n) || (more && matches(p, n + 1));
      case '?':
        return more && matches(p + 1, n + 1);
      case '[': {
        const std::size_t close = pattern_.find(']', p + 1);
        if (close == std::string_view::npos || !more) return false;
        std::string_view set = pattern_.substr(p + 1, close - p - 1);
        const bool negated = !set.empty() && set[0] == '!';
        if (negated) set.remove_prefix(1);
        const auto c = static_cast<unsigned char>(name_[n]);
        bool in = false;
        for (std::size_t i = 0; i < set.size(); ++i) {
          const bool range = i + 2 < set.size() && set[i + 1] == '-';
          const auto low = static_cast<unsigned char>(set[i]);
          const auto high = static_cast<unsigned char>(range ? set[i + 2] : set[i]);
          in = in || (c >= low && c <= high);
          if (range) i += 2;
        }
        return in != negated && matches(close + 1, n + 1);
      }
      case '{': {
        const std::size_t close = pattern_.find('}', p + 1);
        if (close == std::string_view::npos) return false;
        for (std::size_t start = p + 1; start <= close;) {
          const std::size_t end = std::min(pattern_.find(',', start), close);
          const std::string_view alternative = pattern_.substr(start, end - start);
          if (name_.substr(n).starts_with(alternative) && matches(close + 1, n + alternative.size())) return true;
          start = end + 1;
        }
        return false;
      }
      default:
        return more && name_[n] == pattern_[p] && matches(p + 1, n + 1);
    }
  }

  std::string_view pattern_;
  std::string_view name_;
  std::vector<signed char> known_;
};

void match_pattern(std::string_view input) {
  const std::size_t zero = input.find('\0');
  const std::string_view pattern = input.substr(0, zero);
  const std::string_view name = zero == std::string_view::npos ? std::string_view("stage-left") : input.substr(zero + 1);
  const bool matched = osc_pattern_matches(pattern, name);
  require(matched == (pattern.size() <= kMaxOscPattern && Reference(pattern, name).matches(0, 0)));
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
  } else if (size > 0 && data[0] < 32) {
    match_pattern(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  } else {
    read_packet(data, size);
  }
  return 0;
}
