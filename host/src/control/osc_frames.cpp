#include "control/osc_frames.hpp"

#include <algorithm>

namespace quillora::control {
namespace {

constexpr std::size_t kHeader = 4;
constexpr std::uint8_t kEnd = 0xc0;
constexpr std::uint8_t kEscape = 0xdb;
constexpr std::uint8_t kEscapedEnd = 0xdc;
constexpr std::uint8_t kEscapedEscape = 0xdd;

std::uint32_t read_size(const std::uint8_t* at) {
  return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]};
}

OscFraming framing_of(std::uint8_t first) {
  return first == kEnd || first == '/' || first == '#' ? OscFraming::slip : OscFraming::length;
}

}  // namespace

std::optional<FrameTooLarge> OscFrames::take(std::span<const std::uint8_t> bytes,
                                             const std::function<void(std::span<const std::uint8_t>)>& packet) {
  if (broken_) return broken_;
  if (bytes.empty()) return std::nullopt;
  if (!framing_) framing_ = framing_of(bytes.front());
  return *framing_ == OscFraming::slip ? take_slip(bytes, packet) : take_lengths(bytes, packet);
}

std::optional<FrameTooLarge> OscFrames::take_lengths(std::span<const std::uint8_t> bytes,
                                                     const std::function<void(std::span<const std::uint8_t>)>& packet) {
  // Whole frames are read straight from `bytes`; only a frame cut by the read is held.
  while (!bytes.empty()) {
    if (held_.size() < kHeader) {
      const std::size_t part = std::min(kHeader - held_.size(), bytes.size());
      held_.insert(held_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(part));
      bytes = bytes.subspan(part);
      if (held_.size() < kHeader) break;
      const std::uint32_t size = read_size(held_.data());
      if (size > max_frame_) return broken_ = FrameTooLarge{OscFraming::length, size};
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

std::optional<FrameTooLarge> OscFrames::take_slip(std::span<const std::uint8_t> bytes,
                                                  const std::function<void(std::span<const std::uint8_t>)>& packet) {
  for (std::uint8_t byte : bytes) {
    if (byte == kEnd) {
      escaped_ = false;
      if (!held_.empty()) packet(held_);
      held_.clear();
      continue;
    }
    if (escaped_) {
      escaped_ = false;
      if (byte == kEscapedEnd) byte = kEnd;
      if (byte == kEscapedEscape) byte = kEscape;
    } else if (byte == kEscape) {
      escaped_ = true;
      continue;
    }
    if (held_.size() == max_frame_) return broken_ = FrameTooLarge{OscFraming::slip, static_cast<std::uint32_t>(max_frame_ + 1)};
    held_.push_back(byte);
  }
  return std::nullopt;
}

std::vector<std::uint8_t> osc_frame(std::span<const std::uint8_t> packet, OscFraming framing) {
  std::vector<std::uint8_t> framed;
  if (framing == OscFraming::slip) {
    framed.reserve(packet.size() + 2);
    framed.push_back(kEnd);
    for (const std::uint8_t byte : packet) {
      if (byte == kEnd || byte == kEscape) {
        framed.push_back(kEscape);
        framed.push_back(byte == kEnd ? kEscapedEnd : kEscapedEscape);
      } else {
        framed.push_back(byte);
      }
    }
    framed.push_back(kEnd);
    return framed;
  }
  const auto size = static_cast<std::uint32_t>(packet.size());
  framed.resize(kHeader + packet.size());
  for (std::size_t at = 0; at < kHeader; ++at) framed[at] = static_cast<std::uint8_t>(size >> (8 * (kHeader - 1 - at)));
  std::copy(packet.begin(), packet.end(), framed.begin() + kHeader);
  return framed;
}

}  // namespace quillora::control
