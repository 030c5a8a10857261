#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/osc_frames.hpp"

using namespace quillora::control;

namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

// However the stream is cut by its reads, the same packets come out, in order.
TEST(OscFrames, WholePacketsWhateverTheReads) {
  const std::vector<std::vector<std::uint8_t>> packets = {bytes({"/a\0\0,\0\0\0", 8}), {}, bytes(std::string(300, 'x'))};
  std::vector<std::uint8_t> stream;
  for (const auto& packet : packets) {
    const auto framed = osc_frame(packet);
    stream.insert(stream.end(), framed.begin(), framed.end());
  }
  ASSERT_EQ(std::vector<std::uint8_t>(stream.begin(), stream.begin() + 4), (std::vector<std::uint8_t>{0, 0, 0, 8}));
  for (std::size_t read = 1; read <= stream.size(); ++read) {
    OscFrames frames(300);
    std::vector<std::vector<std::uint8_t>> got;
    for (std::size_t at = 0; at < stream.size(); at += read) {
      const auto part = std::span(stream).subspan(at, std::min(read, stream.size() - at));
      EXPECT_FALSE(frames.take(part, [&](auto packet) { got.emplace_back(packet.begin(), packet.end()); }));
    }
    EXPECT_EQ(got, packets) << "reads of " << read << " bytes";
  }
}

// A frame announced over the limit is refused before its bytes arrive, and nothing after it
// is taken: the stream's framing cannot be trusted past it.
TEST(OscFrames, AFrameOverTheLimitStopsTheStream) {
  OscFrames frames(16);
  int packets = 0;
  const auto count = [&](auto) { ++packets; };
  const auto fits = osc_frame(bytes(std::string(16, 'a')));
  EXPECT_FALSE(frames.take(fits, count));
  const std::vector<std::uint8_t> too_large = {0, 0, 0, 17, 'b'};
  const auto refused = frames.take(too_large, count);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->size, 17u);
  EXPECT_TRUE(frames.take(fits, count));
  EXPECT_EQ(packets, 1);
  const std::vector<std::uint8_t> huge = {0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(OscFrames(65536).take(huge, count)->size, 0xffffffffu);
}
