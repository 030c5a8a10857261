#include <gtest/gtest.h>
#include <lo/lo.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "control/state_update.hpp"
#include "net/osc_packets.hpp"
#include "net/socket_window.hpp"
#include "support/quiet_window.hpp"

using namespace quillora;

namespace {

std::vector<std::uint8_t> packet(const char* address, const char* types = "", const char* text = nullptr, int number = 0) {
  lo_message message = lo_message_new();
  if (std::string_view(types) == "s") lo_message_add_string(message, text);
  if (std::string_view(types) == "i") lo_message_add_int32(message, number);
  std::size_t size = 0;
  void* bytes = lo_message_serialise(message, address, nullptr, &size);
  std::vector<std::uint8_t> data(static_cast<std::uint8_t*>(bytes), static_cast<std::uint8_t*>(bytes) + size);
  std::free(bytes);
  lo_message_free(message);
  return data;
}

// The station and two devices, each a core of its own, as a hub drives them.
struct Plates {
  test_support::QuietWindow window;
  app::Core station{window};
  app::Core phone1{window};
  app::Core phone2{window};
  std::vector<net::NamedCore> devices{{"phone-1", &phone1}, {"phone-2", &phone2}};
  std::vector<std::string> refusals;

  net::OscTaken take(const std::vector<std::uint8_t>& bytes) {
    return net::take_osc_packet(station, "stage-pc-1", devices, bytes, [&](std::string_view why) { refusals.emplace_back(why); });
  }
  static std::string background(const app::Core& core) { return control::state_json(core.state())["background"]; }
};

TEST(OscRouting, NamesAndPatternsReachTheDevicesTheyMatch) {
  Plates plates;
  plates.take(packet("/quillora/phone-*/lock", "i", nullptr, 1));
  EXPECT_TRUE(plates.phone1.state().locked);
  EXPECT_TRUE(plates.phone2.state().locked);
  EXPECT_FALSE(plates.station.state().locked);

  plates.take(packet("/quillora/phone-1/background", "s", "#0047bb"));
  EXPECT_EQ(Plates::background(plates.phone1), "#0047bb");
  EXPECT_EQ(Plates::background(plates.phone2), "#009933");
  EXPECT_EQ(Plates::background(plates.station), "#009933");

  plates.take(packet("/quillora/{stage-pc-1,phone-2}/background", "s", "grey"));
  EXPECT_EQ(Plates::background(plates.phone1), "#0047bb");
  EXPECT_EQ(Plates::background(plates.phone2), Plates::background(plates.station));
  EXPECT_NE(Plates::background(plates.station), "#009933");

  plates.take(packet("/quillora/background", "s", "red"));
  for (const app::Core* core : {&plates.station, &plates.phone1, &plates.phone2}) EXPECT_EQ(Plates::background(*core), "#ff0000");

  const auto nobody = plates.take(packet("/quillora/tablet-1/background", "s", "blue"));
  EXPECT_FALSE(nobody.station);
  EXPECT_TRUE(nobody.devices.empty());
  EXPECT_EQ(Plates::background(plates.phone1), "#ff0000");
  EXPECT_TRUE(plates.refusals.empty());
}

TEST(OscRouting, StateQueriesAndRefusalsNameWhomTheyAreFor) {
  Plates plates;
  const auto state = plates.take(packet("/quillora/phone-2/state"));
  EXPECT_EQ(state.answer, net::OscAnswer::state);
  EXPECT_FALSE(state.station);
  ASSERT_EQ(state.devices.size(), 1u);
  EXPECT_EQ(state.devices[0].name, "phone-2");

  const auto everyone = plates.take(packet("/quillora/subscribe"));
  EXPECT_EQ(everyone.answer, net::OscAnswer::subscribe);
  EXPECT_TRUE(everyone.station);
  EXPECT_EQ(everyone.devices.size(), 2u);

  // A bad value is refused once, whoever it was for, and changes nobody.
  plates.take(packet("/quillora/phone-*/background", "s", "mauve"));
  EXPECT_EQ(plates.refusals.size(), 1u);
  EXPECT_EQ(Plates::background(plates.phone1), "#009933");
}

}  // namespace

namespace {

TEST(SocketWindow, LoadsAndMessagesArePartsOfTheDevicesProtocol) {
  std::vector<nlohmann::json> sent;
  net::SocketWindow window([&](std::string text) { sent.push_back(nlohmann::json::parse(text)); });
  window.load_page(R"({"plate": {"backgroundColor": "#0047bb"}, "locked": true, "keyColour": "#0047bb", "monitor": {}})");
  window.send_to_page(R"({"seq": 3, "locked": false})");
  window.skip_next_load();
  window.load_page(R"({"plate": {}})");
  window.load_page("not a record");
  EXPECT_EQ(sent, (std::vector<nlohmann::json>{
                      {{"type", "load"}, {"plate", {{"backgroundColor", "#0047bb"}}}, {"locked", true}, {"fullscreen", false}},
                      {{"type", "message"}, {"message", {{"seq", 3}, {"locked", false}}}},
                      {{"type", "load"}, {"plate", nlohmann::json::object()}, {"locked", false}, {"fullscreen", false}},
                  }));
  EXPECT_FALSE(window.is_fullscreen());
  window.page_fullscreen(true);
  EXPECT_TRUE(window.is_fullscreen());
}

}  // namespace
