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

// SLIP streams as RFC 1055 spells them, written out byte by byte: END (0xc0) ends a packet,
// and END and ESC (0xdb) inside one come as ESC 0xdc and ESC 0xdd.
TEST(OscFrames, SlipStreamsAsTheRfcSpellsThem) {
  using Bytes = std::vector<std::uint8_t>;
  const struct {
    const char* what;
    Bytes stream;
    std::vector<Bytes> packets;
  } cases[] = {
      {"END before and after", {0xc0, '/', 'a', 0xc0}, {{'/', 'a'}}},
      {"END after only", {'/', 'a', 0xc0, '/', 'b', 0xc0}, {{'/', 'a'}, {'/', 'b'}}},
      {"END and ESC inside", {0xc0, '/', 0xdb, 0xdc, 'x', 0xdb, 0xdd, 0xc0}, {{'/', 0xc0, 'x', 0xdb}}},
      {"escaped bytes side by side", {0xc0, '/', 0xdb, 0xdd, 0xdb, 0xdc, 0xc0}, {{'/', 0xdb, 0xc0}}},
      {"empty packets between", {0xc0, 0xc0, '/', 'a', 0xc0, 0xc0, 0xc0, '/', 'b', 0xc0}, {{'/', 'a'}, {'/', 'b'}}},
      {"an ESC before another byte leaves it", {0xc0, '/', 0xdb, 'q', 0xc0}, {{'/', 'q'}}},
      {"an ESC before END ends the packet", {0xc0, '/', 'a', 0xdb, 0xc0, '/', 'b', 0xc0}, {{'/', 'a'}, {'/', 'b'}}},
      {"a packet not yet ended is held", {0xc0, '/', 'a', 0xc0, '/', 'b'}, {{'/', 'a'}}},
      {"a bundle's '#' first", {'#', 'b', 0xc0}, {{'#', 'b'}}},
  };
  for (const auto& c : cases) {
    for (std::size_t read = 1; read <= c.stream.size(); ++read) {
      OscFrames frames(300);
      std::vector<Bytes> got;
      for (std::size_t at = 0; at < c.stream.size(); at += read) {
        const auto part = std::span(c.stream).subspan(at, std::min(read, c.stream.size() - at));
        EXPECT_FALSE(frames.take(part, [&](auto packet) { got.emplace_back(packet.begin(), packet.end()); }));
      }
      EXPECT_EQ(frames.framing(), OscFraming::slip) << c.what;
      EXPECT_EQ(got, c.packets) << c.what << ", reads of " << read << " bytes";
    }
  }
  // A packet framed for SLIP carries its END and ESC bytes escaped, between two ENDs.
  EXPECT_EQ(osc_frame(Bytes{'/', 0xc0, 0xdb}, OscFraming::slip), (Bytes{0xc0, '/', 0xdb, 0xdc, 0xdb, 0xdd, 0xc0}));
}

// The first byte of a stream names its framing, for the whole stream.
TEST(OscFrames, TheFirstByteNamesTheFraming) {
  const auto packet = bytes({"/a\0\0,\0\0\0", 8});
  for (const auto framing : {OscFraming::length, OscFraming::slip}) {
    OscFrames frames(300);
    EXPECT_FALSE(frames.framing());
    std::vector<std::vector<std::uint8_t>> got;
    const auto framed = osc_frame(packet, framing);
    for (int twice = 0; twice < 2; ++twice) EXPECT_FALSE(frames.take(framed, [&](auto p) { got.emplace_back(p.begin(), p.end()); }));
    EXPECT_EQ(frames.framing(), framing);
    EXPECT_EQ(got, (std::vector<std::vector<std::uint8_t>>{packet, packet}));
  }
  // A length-framed stream's first byte is 0; any other but END, '/' and '#' announces a
  // frame far over the limit.
  const std::vector<std::uint8_t> request = bytes("GET / HTTP/1.1\r\n");
  OscFrames frames(65536);
  EXPECT_EQ(frames.take(request, [](auto) {})->size, 0x47455420u);
  EXPECT_EQ(frames.framing(), OscFraming::length);
}

// A SLIP packet that runs past the limit without an END stops the stream, as an oversized
// length does; one of exactly the limit is taken.
TEST(OscFrames, ASlipFrameOverTheLimitStopsTheStream) {
  int packets = 0;
  const auto count = [&](auto) { ++packets; };
  OscFrames frames(16);
  std::vector<std::uint8_t> fits = {0xc0};
  fits.insert(fits.end(), 16, 'a');
  fits.push_back(0xc0);
  EXPECT_FALSE(frames.take(fits, count));
  const std::vector<std::uint8_t> too_long(17, 'b');
  const auto refused = frames.take(too_long, count);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->framing, OscFraming::slip);
  EXPECT_EQ(refused->size, 17u);
  EXPECT_TRUE(frames.take(fits, count));
  EXPECT_EQ(packets, 1);
}
