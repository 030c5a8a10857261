#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// OSC over a byte stream (TCP), in either framing peers speak: OSC 1.0's, a 4-byte big-endian
// length and then that many bytes, or OSC 1.1's SLIP (RFC 1055), each packet ended (and by
// most peers begun too) by the END byte 0xC0, with END and ESC (0xDB) inside a packet sent
// as ESC 0xDC and ESC 0xDD.
namespace quillora::control {

enum class OscFraming { length, slip };

// A frame over the limit: the stream cannot be trusted past it.
struct FrameTooLarge {
  OscFraming framing;
  // The length a frame announced; for SLIP, the bytes read without an END (the limit + 1).
  std::uint32_t size;
};

// Cuts a stream into whole packets as its bytes arrive, holding at most one unfinished frame
// of at most `max_frame` bytes. The stream's first byte names its framing: SLIP for END or
// for the first byte of a packet itself ('/' or '#', from peers that send no END first),
// lengths for any other (every length within the limit starts with a zero byte).
class OscFrames {
 public:
  explicit OscFrames(std::size_t max_frame) : max_frame_(max_frame) {}

  // Gives each whole packet in `bytes` (with what came before) to `packet`, in order; stops
  // at a frame over the limit and names it, after which nothing more is taken. Empty SLIP
  // packets (END after END) are skipped; an ESC before any other byte leaves that byte as
  // it is, as RFC 1055 says.
  std::optional<FrameTooLarge> take(std::span<const std::uint8_t> bytes,
                                    const std::function<void(std::span<const std::uint8_t>)>& packet);

  // The framing the stream speaks, once its first byte has come.
  std::optional<OscFraming> framing() const { return framing_; }

 private:
  std::optional<FrameTooLarge> take_lengths(std::span<const std::uint8_t> bytes,
                                            const std::function<void(std::span<const std::uint8_t>)>& packet);
  std::optional<FrameTooLarge> take_slip(std::span<const std::uint8_t> bytes,
                                         const std::function<void(std::span<const std::uint8_t>)>& packet);

  std::size_t max_frame_;
  std::optional<OscFraming> framing_;
  std::vector<std::uint8_t> held_;
  bool escaped_ = false;  // SLIP: the last byte read was ESC
  std::optional<FrameTooLarge> broken_;
};

// One packet framed for a stream: with its length, or SLIP's END before and after it.
std::vector<std::uint8_t> osc_frame(std::span<const std::uint8_t> packet, OscFraming framing = OscFraming::length);

}  // namespace quillora::control
