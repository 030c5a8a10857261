#include "control/osc_frames.hpp"

#include <algorithm>

namespace quillora::control {
namespace {

constexpr std::size_t kHeader = 4;

std::uint32_t read_size(const std::uint8_t* at) {
  return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]};
}

}  // namespace

std::optional<FrameTooLarge> OscFrames::take(std::span<const std::uint8_t> bytes,
                                             const std::function<void(std::span<const std::uint8_t>)>& packet) {
  if (broken_) return broken_;
  // Whole frames are read straight from `bytes`; only a frame cut by the read is held.
  while (!bytes.empty()) {
    if (held_.size() < kHeader) {
      const std::size_t part = std::min(kHeader - held_.size(), bytes.size());
      held_.insert(held_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(part));
      bytes = bytes.subspan(part);
      if (held_.size() < kHeader) break;
      const std::uint32_t size = read_size(held_.data());
      if (size > max_frame_) return broken_ = FrameTooLarge{size};
    }
    const std::size_t size = read_size(held_.data());
    const std::size_t part = std::min(size - (held_.size() - kHeader), bytes.size());
    if (held_.size() == kHeader && part == size) {
      packet(bytes.first(size));
    } else {
      held_.insert(held_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(part));
      if (held_.size() - kHeader < size) break;
      packet(std::span(held_).subspan(kHeader));
    }
    bytes = bytes.subspan(part);
    held_.clear();
  }
  return std::nullopt;
}

std::vector<std::uint8_t> osc_frame(std::span<const std::uint8_t> packet) {
  const auto size = static_cast<std::uint32_t>(packet.size());
  std::vector<std::uint8_t> framed(kHeader + packet.size());
  for (std::size_t at = 0; at < kHeader; ++at) framed[at] = static_cast<std::uint8_t>(size >> (8 * (kHeader - 1 - at)));
  std::copy(packet.begin(), packet.end(), framed.begin() + kHeader);
  return framed;
}

}  // namespace quillora::control
