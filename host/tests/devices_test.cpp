#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "devices/device_message.hpp"
#include "devices/join_code.hpp"
#include "devices/offered_protocol.hpp"
#include "devices/registry.hpp"
#include "devices/rejoin.hpp"

using namespace quillora::devices;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kScreen =
    R"({"cssWidth": 390, "cssHeight": 844, "ratio": 3, "mm": {"width": 71.5, "height": 154.9}, "mmSource": "model", "model": "iPhone 14"})";

Screen phone() { return *read_screen(nlohmann::json::parse(kScreen)); }

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillora-devices-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::filesystem::path file() const { return path_ / kRegistryFile; }

 private:
  std::filesystem::path path_;
};

TEST(JoinCode, IsEightCrockfordCharactersTakenInAnyCaseForADay) {
  const auto now = JoinCode::Clock::now();
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const auto code = JoinCode::make(now);
    ASSERT_TRUE(code);
    ASSERT_EQ(code->text().size(), 8u);
    EXPECT_EQ(code->text().find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ"), std::string::npos) << code->text();
    seen.insert(code->text());
  }
  EXPECT_GT(seen.size(), 195u);

  const auto code = *JoinCode::make(now);
  std::string lower = code.text();
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(code.admits(code.text(), now));
  EXPECT_TRUE(code.admits(lower, now + 23h));
  EXPECT_FALSE(code.admits(code.text(), now + 24h));
  EXPECT_FALSE(code.admits(code.text().substr(0, 7), now));
  EXPECT_FALSE(code.admits(code.text() + "0", now));
  std::string other = code.text();
  other[3] = other[3] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(code.admits(other, now));
  EXPECT_FALSE(code.admits("", now));
  EXPECT_EQ(code.expires(), now + 24h);
}

TEST(JoinCode, ExpiryIsWrittenInUtc) {
  EXPECT_EQ(utc_text(JoinCode::Clock::from_time_t(1830595200)), "2028-01-04T10:40:00Z");
}

TEST(OfferedProtocol, TakesACodeOrATokenOfTheRightShapeOnly) {
  using Kind = OfferedProtocol::Kind;
  const std::string token(64, 'a');
  const struct {
    std::string offered;
    std::optional<Kind> kind;
    std::string credential;
  } cases[] = {
      {"quillora-join.K7Q2M4XP", Kind::code, "K7Q2M4XP"},
      {"quillora-join.k7q2m4xp", Kind::code, "k7q2m4xp"},
      {"quillora-device." + token, Kind::token, token},
      {"quillora-device." + std::string(64, 'F'), Kind::token, std::string(64, 'F')},
      {"quillora-join.K7Q2M4X", std::nullopt, ""},
      {"quillora-join.K7Q2M4XPQ", std::nullopt, ""},
      {"quillora-join.K7Q2M4XI", std::nullopt, ""},   // no I, L, O or U in Crockford's set
      {"quillora-join.K7Q2M4X-", std::nullopt, ""},
      {"quillora-device." + token.substr(1), std::nullopt, ""},
      {"quillora-device." + token.substr(1) + "g", std::nullopt, ""},
      {"quillora-join.K7Q2M4XP, quillora", std::nullopt, ""},
      {"quillora", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto offer = read_offered_protocol(c.offered);
    ASSERT_EQ(offer.has_value(), c.kind.has_value()) << c.offered;
    if (!offer) continue;
    EXPECT_EQ(offer->kind, *c.kind) << c.offered;
    EXPECT_EQ(offer->credential, c.credential) << c.offered;
  }
}

TEST(FreeName, CountsOnFromANumberOrAddsOne) {
  const std::set<std::string> taken = {"phone-1", "phone-2", "camera-a", "stage-pc-1"};
  const auto is_taken = [&](std::string_view name) { return taken.contains(std::string(name)); };
  struct Case {
    std::string_view wanted, expected;
  };
  for (const Case& c : {Case{"", "phone-3"}, Case{"phone-1", "phone-3"}, Case{"phone-7", "phone-7"}, Case{"camera-a", "camera-a-2"},
                        Case{"stage-pc-1", "stage-pc-2"}, Case{"bad name!", "phone-3"}, Case{"tablet-1", "tablet-1"}}) {
    EXPECT_EQ(free_name(c.wanted, is_taken), c.expected) << c.wanted;
  }
  const std::string longest(63, 'a');
  const auto name = free_name(longest, [&](std::string_view n) { return n == longest; });
  EXPECT_EQ(name, std::string(61, 'a') + "-2");
}

TEST(Registry, JoinsNamesAndFindsByTokenUntilRemoved) {
  Registry registry(std::nullopt, [](std::string_view) { FAIL(); });
  const auto first = std::get<Joined>(registry.join("", "stage-pc-1", phone()));
  const auto second = std::get<Joined>(registry.join("", "stage-pc-1", phone()));
  const auto third = std::get<Joined>(registry.join("stage-pc-1", "stage-pc-1", phone()));
  EXPECT_EQ(first.name, "phone-1");
  EXPECT_EQ(second.name, "phone-2");
  EXPECT_EQ(third.name, "stage-pc-2");
  EXPECT_EQ(first.token.size(), 64u);
  EXPECT_NE(first.token, second.token);
  ASSERT_NE(registry.by_token(first.token), nullptr);
  EXPECT_EQ(registry.by_token(first.token)->name, "phone-1");
  // Only the digest is kept.
  EXPECT_NE(registry.by_token(first.token)->token_digest, first.token);
  EXPECT_EQ(registry.by_token(std::string(64, '0')), nullptr);
  EXPECT_TRUE(registry.remove("phone-1"));
  EXPECT_FALSE(registry.remove("phone-1"));
  EXPECT_EQ(registry.by_token(first.token), nullptr);
  EXPECT_EQ(std::get<Joined>(registry.join("", "stage-pc-1", phone())).name, "phone-1");
}

TEST(Registry, RefusesTheSixtyFifthDevice) {
  Registry registry(std::nullopt, [](std::string_view) {});
  for (std::size_t i = 0; i < kDevicesMax; ++i) ASSERT_TRUE(std::holds_alternative<Joined>(registry.join("", "hub", phone())));
  const auto refused = registry.join("", "hub", phone());
  ASSERT_TRUE(std::holds_alternative<JoinRefused>(refused));
  EXPECT_EQ(std::get<JoinRefused>(refused).message, "This set has 64 devices: remove one on the hub first");
  registry.remove("phone-7");
  EXPECT_EQ(std::get<Joined>(registry.join("", "hub", phone())).name, "phone-7");
}

TEST(Registry, OutlivesARestartWithOnlyDigestsInAPrivateFile) {
  TempFolder folder;
  std::string token;
  {
    Registry registry(folder.file(), [](std::string_view) { FAIL(); });
    token = std::get<Joined>(registry.join("camera-a", "hub", phone())).token;
    Device& device = *registry.by_name("camera-a");
    device.plate = {{"backgroundColor", "#0047bb"}};
    device.locked = true;
    ASSERT_EQ(registry.save(), std::nullopt);
  }
  struct stat info {};
  ASSERT_EQ(stat(folder.file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::ifstream in(folder.file());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find(token), std::string::npos);

  Registry again(folder.file(), [](std::string_view) { FAIL(); });
  const Device* device = again.by_token(token);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->name, "camera-a");
  EXPECT_EQ(device->plate, nlohmann::json({{"backgroundColor", "#0047bb"}}));
  EXPECT_TRUE(device->locked);
  EXPECT_EQ(device->screen, phone());
}

TEST(Registry, ReadsADamagedFileAsEmptyInOneLine) {
  TempFolder folder;
  const std::string digest(64, 'a');
  const std::string good_entry = R"({"name": "phone-1", "token": ")" + digest + R"(", "screen": )" + std::string(kScreen) +
                                 R"(, "plate": {}, "locked": false})";
  for (const std::string& text : {std::string("{\"devices\": ["), std::string("[]"), std::string("\xff\xfe"),
                                  "{\"devices\": [" + good_entry + ", " + good_entry + "]}",
                                  R"({"devices": [{"name": "bad name", "token": ")" + digest + R"("}]})",
                                  std::string(R"({"devices": [{"name": "phone-1", "token": "short", "plate": {}, "locked": false}]})")}) {
    std::ofstream(folder.file()) << text;
    std::vector<std::string> lines;
    Registry registry(folder.file(), [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_TRUE(registry.devices().empty()) << text;
    ASSERT_EQ(lines.size(), 1u) << text;
    EXPECT_NE(lines[0].find("damaged"), std::string::npos);
  }
  std::ofstream(folder.file()) << "{\"devices\": [" + good_entry + "]}";
  Registry registry(folder.file(), [](std::string_view) { FAIL(); });
  EXPECT_EQ(registry.devices().size(), 1u);
}

TEST(Rejoin, TheHubsRecordWinsUnlessTheDeviceWasChangedAway) {
  EXPECT_EQ(rejoin_winner(true, false), Winner::device);
  EXPECT_EQ(rejoin_winner(true, true), Winner::device);
  EXPECT_EQ(rejoin_winner(false, false), Winner::hub);
  EXPECT_EQ(rejoin_winner(false, true), Winner::device);
}

std::string hello_with(std::string_view fields) {
  return R"({"type": "hello", "name": "", "screen": )" + std::string(kScreen) +
         R"(, "plate": {"backgroundColor": "#0047bb"}, "locked": true, "fullscreen": false, "changedAway": false)" +
         std::string(fields) + "}";
}

TEST(DeviceMessage, ReadsTheProtocolsMessages) {
  const auto hello = std::get<Hello>(read_device_message(hello_with("")));
  EXPECT_EQ(hello.name, "");
  EXPECT_EQ(hello.screen.device_width(), 1170);
  EXPECT_EQ(hello.screen.device_height(), 2532);
  EXPECT_EQ(hello.screen.mm_source, MillimetreSource::model);
  ASSERT_TRUE(hello.plate);
  EXPECT_EQ(quillora::app::to_json(*hello.plate), nlohmann::json({{"backgroundColor", "#0047bb"}}));
  EXPECT_TRUE(hello.locked);

  EXPECT_TRUE(std::get<FullscreenChanged>(read_device_message(R"({"type": "fullscreen", "fullscreen": true})")).fullscreen);
  const auto screen = std::get<ScreenChanged>(read_device_message(
      R"({"type": "screen", "screen": {"cssWidth": 844, "cssHeight": 390, "ratio": 3, "mm": null, "mmSource": "unknown", "model": null}})"));
  EXPECT_EQ(screen.screen.css_width, 844);
  EXPECT_FALSE(screen.screen.mm);

  const auto state = std::get<Invoke>(read_device_message(
      R"({"type": "invoke", "id": 7, "operation": "reportState", "args": {"locked": false, "applied": 3}})"));
  EXPECT_EQ(state.id, 7u);
  EXPECT_EQ(std::get<quillora::bridge::ReportState>(state.decision).applied, 3u);
  EXPECT_TRUE(std::holds_alternative<quillora::app::SetFullscreen>(
      std::get<Invoke>(read_device_message(R"({"type": "invoke", "id": 1, "operation": "setFullscreen", "args": {"fullscreen": true}})"))
          .decision));
}

TEST(DeviceMessage, RefusesTheSheetsOperationsAsTheBridgeRefusesUnknownOnes) {
  for (std::string_view operation : {"savePlate", "controlStatus", "setControl", "newJoinCode", "removeDevice", "nothing"}) {
    const auto read = read_device_message(R"({"type": "invoke", "id": 2, "operation": ")" + std::string(operation) + R"(", "args": {}})");
    const auto& invoke = std::get<Invoke>(read);
    EXPECT_EQ(std::get<quillora::bridge::Reject>(invoke.decision).message,
              "window operation \"" + std::string(operation) + "\" not permitted");
  }
  const auto bad = std::get<Invoke>(read_device_message(R"({"type": "invoke", "id": 3, "operation": "reportState", "args": {}})"));
  EXPECT_EQ(std::get<quillora::bridge::Reject>(bad.decision).message, "malformed request: \"args.locked\" must be a boolean");
}

TEST(DeviceMessage, MalformedOrOversizedMessagesAreNotTaken) {
  const std::string big_padding(kMessageMax, ' ');
  for (const std::string& text :
       {std::string(""), std::string("[]"), std::string("{\"type\": 1}"), std::string("{\"type\": \"welcome\"}"),
        hello_with(R"(, "name": 5)"), hello_with(R"(, "name": ")" + std::string(64, 'a') + "\""), hello_with(R"(, "locked": "yes")"),
        hello_with(R"(, "screen": {"cssWidth": 0, "cssHeight": 844, "ratio": 3, "mmSource": "unknown"})"),
        hello_with(R"(, "screen": {"cssWidth": 390, "cssHeight": 844, "ratio": 3, "mm": {"width": 70, "height": 150}, "mmSource": "unknown"})"),
        hello_with(R"(, "screen": {"cssWidth": 390, "cssHeight": 844, "ratio": 3, "mm": null, "mmSource": "ruler"})"),
        hello_with(R"(, "plate": [])"), std::string(R"({"type": "invoke", "id": -1, "operation": "reportState"})"),
        std::string(R"({"type": "invoke", "id": 1, "operation": "reportState", "args": []})"),
        std::string(R"({"type": "fullscreen", "fullscreen": 1})")}) {
    const auto read = read_device_message(text);
    ASSERT_TRUE(std::holds_alternative<Malformed>(read)) << text;
    EXPECT_FALSE(std::get<Malformed>(read).too_large) << text;
  }
  // Past the ordinary size only a still is taken, and never past its own.
  const std::string long_state = R"({"type": "invoke", "id": 1, "operation": "reportState", "args": {"locked": false}, "pad": ")" + big_padding + "\"}";
  EXPECT_TRUE(std::get<Malformed>(read_device_message(long_state)).too_large);
  const std::string still = R"({"type": "invoke", "id": 1, "operation": "reportStill", "args": {"png": ")" + big_padding + "\"}}";
  EXPECT_TRUE(std::holds_alternative<quillora::bridge::ReportStill>(std::get<Invoke>(read_device_message(still)).decision));
  EXPECT_TRUE(std::get<Malformed>(read_device_message(std::string(kStillMessageMax + 1, ' '))).too_large);
}

}  // namespace
