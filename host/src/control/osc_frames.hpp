#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// OSC 1.0 over a byte stream (TCP): each packet goes as a 4-byte big-endian length and then
// that many bytes.
namespace quillora::control {

// A frame announced larger than the limit: the stream cannot be trusted past it.
struct FrameTooLarge {
  std::uint32_t size;
};

// Cuts a stream into whole packets as its bytes arrive, holding at most one unfinished frame
// of at most `max_frame` bytes.
class OscFrames {
 public:
  explicit OscFrames(std::size_t max_frame) : max_frame_(max_frame) {}

  // Gives each whole packet in `bytes` (with what came before) to `packet`, in order; stops
  // at a frame over the limit and names it, after which nothing more is taken.
  std::optional<FrameTooLarge> take(std::span<const std::uint8_t> bytes,
                                    const std::function<void(std::span<const std::uint8_t>)>& packet);

 private:
  std::size_t max_frame_;
  std::vector<std::uint8_t> held_;
  std::optional<FrameTooLarge> broken_;
};

// One packet framed for a stream.
std::vector<std::uint8_t> osc_frame(std::span<const std::uint8_t> packet);

}  // namespace quillora::control
