#include <gtest/gtest.h>
#include <lo/lo.h>

#include <memory>

#include "control/osc_address.hpp"
#include "control/osc_request.hpp"

using namespace quillora::control;
namespace app = quillora::app;

TEST(OscAddress, EveryStationOrTheNamedOnes) {
  const struct {
    const char* address;
    const char* name;
    std::optional<std::string_view> command;
  } cases[] = {
      {"/quillora/background", "stage-left", "background"},
      {"/quillora/stage-left/background", "stage-left", "background"},
      {"/quillora/stage-right/background", "stage-left", std::nullopt},
      {"/quillora/stage-*/size", "stage-left", "size"},
      {"/quillora/*-left/size", "stage-left", "size"},
      {"/quillora/stage-?eft/size", "stage-left", "size"},
      {"/quillora/stage-[kl]eft/lock", "stage-left", "lock"},
      {"/quillora/stage-[!l]eft/lock", "stage-left", std::nullopt},
      {"/quillora/stage-[a-m]eft/lock", "stage-left", "lock"},
      {"/quillora/stage-{left,right}/lock", "stage-left", "lock"},
      {"/quillora/stage-{right,centre}/lock", "stage-left", std::nullopt},
      {"/quillora/stage/lock", "stage-left", std::nullopt},  // a pattern matches the whole name
      {"/quillora/", "stage-left", std::nullopt},
      {"/quillora/stage-left/", "stage-left", std::nullopt},
      {"/quillora/stage-left/a/b", "stage-left", std::nullopt},
      {"/quillora", "stage-left", std::nullopt},
      {"/other/background", "stage-left", std::nullopt},
      {"/quillora/*/*/*/*/*/x", "stage-left", std::nullopt},
      {"/quillora/*a*a*a*a*a*a*a*b/size", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(addressed_command(c.address, c.name), c.command) << c.address;
}

TEST(OscAddress, StationNames) {
  for (const char* name : {"a", "stage-left", "Car_3.front"}) EXPECT_TRUE(valid_station_name(name)) << name;
  EXPECT_TRUE(valid_station_name(std::string(63, 'x')));
  for (const char* name : {"", "two words", "a/b", "a*", "a?", "{a}", "[a]", "a,b", "é"}) EXPECT_FALSE(valid_station_name(name)) << name;
  EXPECT_FALSE(valid_station_name(std::string(64, 'x')));
}

TEST(OscAddress, DefaultNamesAreValidNames) {
  const struct {
    std::string host;
    int monitor;
    std::string name;
  } cases[] = {
      {"stage-pc", 1, "stage-pc-1"},
      {"stage-pc.example.org", 2, "stage-pc-2"},
      {"Büro PC", 1, "B--ro-PC-1"},
      {"", 3, "quillora-3"},
      {std::string(80, 'h'), 12, std::string(60, 'h') + "-12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(default_station_name(c.host, c.monitor), c.name) << c.host;
    EXPECT_TRUE(valid_station_name(default_station_name(c.host, c.monitor))) << c.host;
  }
}

namespace {

using Message = std::unique_ptr<std::remove_pointer_t<lo_message>, decltype(&lo_message_free)>;

template <typename... Add>
std::variant<OscRequest, OscRefusal> read(std::string_view command, Add... add) {
  Message m(lo_message_new(), &lo_message_free);
  (add(m.get()), ...);
  return read_osc(command, lo_message_get_types(m.get()), lo_message_get_argv(m.get()));
}

auto text(const char* s) {
  return [s](lo_message m) { lo_message_add_string(m, s); };
}
auto integer(int i) {
  return [i](lo_message m) { lo_message_add_int32(m, i); };
}
auto real(float f) {
  return [f](lo_message m) { lo_message_add_float(m, f); };
}
void yes(lo_message m) { lo_message_add_true(m); }
void no(lo_message m) { lo_message_add_false(m); }
void blob(lo_message m) {
  const char bytes[] = "xy";
  lo_blob b = lo_blob_new(sizeof bytes, bytes);
  lo_message_add_blob(m, b);
  lo_blob_free(b);
}

app::Command command(const std::variant<OscRequest, OscRefusal>& request) {
  EXPECT_TRUE(std::holds_alternative<OscRequest>(request))
      << (std::holds_alternative<OscRefusal>(request) ? std::get<OscRefusal>(request).message : "");
  return std::get<app::Command>(std::get<OscRequest>(request));
}

std::string refusal(const std::variant<OscRequest, OscRefusal>& request) {
  EXPECT_TRUE(std::holds_alternative<OscRefusal>(request));
  return std::holds_alternative<OscRefusal>(request) ? std::get<OscRefusal>(request).message : "";
}

}  // namespace

TEST(OscRequest, EachOscTypeThroughTheCoresParsers) {
  using namespace quillora::app;
  EXPECT_EQ(std::get<SetBackground>(command(read("background", text("#FF0000")))).value.text(), "#ff0000");
  EXPECT_EQ(std::get<SetMarkerColour>(command(read("marker-colour", text("white")))).value.text(), "#ffffff");
  EXPECT_EQ(std::get<SetMarkerType>(command(read("marker-type", text("square")))).value.name(), "square");
  EXPECT_EQ(std::get<SetMarkerSize>(command(read("marker-size", real(42.5f)))).value.value(), 42.5);
  EXPECT_EQ(std::get<SetMarkerSize>(command(read("marker-size", integer(10)))).value.value(), 10);
  EXPECT_EQ(std::get<SetMarkerSize>(command(read("marker-size", text("12.5")))).value.value(), 12.5);
  EXPECT_EQ(std::get<SetLayout>(command(read("layout", text("pattern3")))).value.name(), "pattern3");
  EXPECT_EQ(std::get<SetScroll>(command(read("scroll", text("horizontal")))).value.name(), "horizontal");
  EXPECT_EQ(std::get<SetKeyBrightness>(command(read("key-brightness", integer(-1)))).value.value(), -1);
  EXPECT_EQ(std::get<SetKeyBrightness>(command(read("key-brightness", integer(0)))).value.value(), 0);  // a number first
  EXPECT_TRUE(std::get<SetLock>(command(read("lock", integer(1)))).value);
  EXPECT_FALSE(std::get<SetLock>(command(read("lock", integer(0)))).value);
  EXPECT_TRUE(std::get<SetLock>(command(read("lock", yes))).value);
  EXPECT_TRUE(std::get<SetLock>(command(read("lock", text("on")))).value);
  EXPECT_FALSE(std::get<SetFullscreen>(command(read("fullscreen", no))).value);
  EXPECT_TRUE(std::holds_alternative<Reset>(command(read("reset"))));

  const auto kind = [](std::string_view name) { return std::get<OscRequest>(read(name)).index(); };
  EXPECT_EQ(kind("state"), OscRequest(StateQuery{}).index());
  EXPECT_EQ(kind("subscribe"), OscRequest(Subscribe{}).index());
  EXPECT_EQ(kind("unsubscribe"), OscRequest(Unsubscribe{}).index());
}

TEST(OscRequest, RefusalsNameTheCommand) {
  const struct {
    std::variant<OscRequest, OscRefusal> request;
    std::string_view starts;
  } cases[] = {
      {read("colour", text("red")), "unknown command 'colour'"},
      {read("background"), "background accepts"},
      {read("background", text("red"), text("blue")), "background takes one argument"},
      {read("reset", integer(1)), "reset takes no value"},
      {read("state", integer(1)), "state takes no arguments"},
      {read("background", text("#12345")), "background accepts"},
      {read("background", integer(0xff0000)), "background accepts"},
      {read("marker-size", real(9.9f)), "marker-size accepts"},
      {read("marker-size", real(1.0f / 0.0f)), "marker-size accepts"},
      {read("marker-type", text("star")), "marker-type accepts"},
      {read("layout", text("pattern9")), "layout accepts"},
      {read("lock", integer(2)), "lock accepts"},
      {read("lock", blob), "lock takes a string, a number, true or false"},
  };
  for (const auto& c : cases) EXPECT_TRUE(refusal(c.request).starts_with(c.starts)) << refusal(c.request);
}
