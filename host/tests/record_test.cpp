#include <gtest/gtest.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/core.hpp"
#include "record/drawn.hpp"
#include "record/log_folder.hpp"
#include "record/plate_export.hpp"
#include "record/shot_log.hpp"
#include "record/writer.hpp"
#include "support/quiet_window.hpp"

namespace quillora::record {
namespace {

using quillora::test_support::QuietWindow;

namespace fs = std::filesystem;
using nlohmann::json;

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/quillora-record-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    path = name;
  }
  void TearDown() override { fs::remove_all(path); }
  std::string read(const fs::path& name) const {
    std::ifstream in(path / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // A file last changed two days ago, as everything but the newest writes is.
  void write_old(const fs::path& name, const std::string& text) const {
    std::ofstream(path / name) << text;
    fs::last_write_time(path / name, fs::file_time_type::clock::now() - std::chrono::hours(48));
  }
  fs::path path;
};

// "<64 times `digit`>.png", as a still is named.
std::string still(char digit) { return std::string(64, digit) + ".png"; }

// A day's line naming `still_name`, as the writer writes it.
std::string line_naming(const std::string& still_name) { return R"({"still":")" + still_name + "\",\"n\":1}\n"; }

// A disk that fills up half way through a write.
ssize_t write_half(int fd, const void* data, std::size_t size) {
  const ssize_t written = ::write(fd, data, size / 2);
  errno = ENOSPC;
  return written;
}

TEST_F(Folder, AppendsWholeLinesAndCutsBackOneThatDidNotFit) {
  LogFolder folder(path);
  EXPECT_EQ(folder.append("2026-12-17", "{\"a\":1}\n"), std::nullopt);
  EXPECT_EQ(folder.append("2026-12-17", "{\"a\":2}\n"), std::nullopt);
  LogFolder full(path, {}, &write_half);
  const auto failure = full.append("2026-12-17", "{\"a\":3,\"long\":\"enough to be cut\"}\n");
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->find("No space left"), std::string::npos) << *failure;
  EXPECT_EQ(read("2026-12-17.jsonl"), "{\"a\":1}\n{\"a\":2}\n");
}

TEST_F(Folder, SavesAStillOnceUnderItsName) {
  LogFolder folder(path);
  const std::vector<std::uint8_t> first{1, 2, 3};
  const std::vector<std::uint8_t> other{9};
  EXPECT_EQ(folder.save_once(still('a'), first), std::nullopt);
  EXPECT_EQ(folder.save_once(still('a'), other), std::nullopt);
  EXPECT_EQ(read(still('a')), std::string("\1\2\3"));
  LogFolder full(path, {}, &write_half);
  EXPECT_TRUE(full.save_once(still('d'), first).has_value());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{still('a')}) << "no part file stays behind";
}

TEST_F(Folder, CountsAndRemovesOnlyTheNamesTheLogWrites) {
  // A pictures folder chosen for the log: the user's photos and files beside it, some named
  // almost like the log's, and links to pictures kept elsewhere.
  const std::vector<std::string> theirs = {
      "IMG_0001.png", "holiday.png", std::string(64, 'A') + ".png", std::string(63, 'a') + ".png",
      std::string(64, 'a') + ".png.orig", still('c') + ".part.keep", "2026-12-10.jsonl.bak", "2026-1-10.jsonl",
      "notes.txt"};
  const std::string photo(200'000, 'p');
  for (const std::string& name : theirs) write_old(name, photo);
  fs::create_directories(path / "elsewhere");
  write_old("elsewhere/photo.png", photo);
  fs::create_symlink(path / "elsewhere" / "photo.png", path / still('b'));
  fs::create_symlink(path / "elsewhere" / "photo.png", path / "2026-12-12.jsonl");
  fs::create_directory(path / "2026-12-11.jsonl");
  for (const char* day : {"2026-12-13", "2026-12-14", "2026-12-15", "2026-12-16", "2026-12-17"}) {
    LogFolder(path).append(day, std::string(100, 'x') + "\n");
  }

  // Five days of 100 bytes are well within 100,000 bytes: only the number of days prunes.
  LogFolder(path, {.days = 3, .bytes = 100'000}).prune("2026-12-17");
  EXPECT_FALSE(fs::exists(path / "2026-12-13.jsonl"));
  EXPECT_FALSE(fs::exists(path / "2026-12-14.jsonl"));
  for (const char* day : {"2026-12-15.jsonl", "2026-12-16.jsonl", "2026-12-17.jsonl"}) {
    EXPECT_TRUE(fs::exists(path / day)) << day;
  }
  for (const std::string& name : theirs) EXPECT_TRUE(read(name) == photo) << name;
  EXPECT_TRUE(read("elsewhere/photo.png") == photo);
  EXPECT_TRUE(fs::is_symlink(path / still('b')));
  EXPECT_TRUE(fs::is_symlink(path / "2026-12-12.jsonl"));
  EXPECT_TRUE(fs::is_directory(path / "2026-12-11.jsonl"));
}

TEST_F(Folder, KeepsEveryStillAKeptLineNamesAndClearsTheLogsLitter) {
  LogFolder(path).append("2026-12-14", line_naming(still('1')) + line_naming(still('3')));
  // Spaces around the colon, as another program might write the line.
  LogFolder(path).append("2026-12-15", R"({"still" : ")" + still('2') + "\"}\n");
  LogFolder(path).append("2026-12-17", line_naming(still('3')));
  // All written long ago; only the newest leftovers are not.
  for (const char digit : {'1', '2', '3', '4'}) write_old(still(digit), "still");
  write_old(still('6') + ".part", "half");
  write_old(still('7') + ".Ab3xY9.part", "half");
  std::ofstream(path / still('5')) << "a still whose line is on its way";
  std::ofstream(path / (still('8') + ".Zz0000.part")) << "being written";

  LogFolder(path, {.days = 2, .bytes = 1 << 20}).prune("2026-12-17");
  EXPECT_FALSE(fs::exists(path / "2026-12-14.jsonl"));
  EXPECT_FALSE(fs::exists(path / still('1'))) << "named by a removed day only";
  EXPECT_TRUE(fs::exists(path / still('2'))) << "named by a kept day, however old";
  EXPECT_TRUE(fs::exists(path / still('3'))) << "named by today's line too";
  EXPECT_FALSE(fs::exists(path / still('4'))) << "named by no line";
  EXPECT_TRUE(fs::exists(path / still('5')));
  EXPECT_FALSE(fs::exists(path / (still('6') + ".part")));
  EXPECT_FALSE(fs::exists(path / (still('7') + ".Ab3xY9.part")));
  EXPECT_TRUE(fs::exists(path / (still('8') + ".Zz0000.part")));
}

TEST_F(Folder, CountsTodayAndClearsLitterBeforeAnyDay) {
  LogFolder(path).append("2026-12-16", line_naming(still('1')));
  LogFolder(path).append("2026-12-17", line_naming(still('2')));
  write_old(still('1'), std::string(1000, 's'));
  write_old(still('2'), std::string(1000, 's'));
  write_old(still('3'), std::string(5000, 's'));

  // Over 3,000 bytes with the still no line names; within them without it.
  LogFolder(path, {.days = 30, .bytes = 3000}).prune("2026-12-17");
  EXPECT_FALSE(fs::exists(path / still('3')));
  EXPECT_TRUE(fs::exists(path / "2026-12-16.jsonl"));
  EXPECT_TRUE(fs::exists(path / still('1')));

  // Today's file and still count: yesterday goes. Today's never does, even over the bound.
  LogFolder(path, {.days = 30, .bytes = 1500}).prune("2026-12-17");
  EXPECT_FALSE(fs::exists(path / "2026-12-16.jsonl"));
  EXPECT_FALSE(fs::exists(path / still('1')));
  LogFolder(path, {.days = 30, .bytes = 10}).prune("2026-12-17");
  EXPECT_TRUE(fs::exists(path / "2026-12-17.jsonl"));
  EXPECT_TRUE(fs::exists(path / still('2')));
}

TEST_F(Folder, OpensNothingThroughALinkOrPipePlantedInTheFolder) {
  fs::create_directories(path / "elsewhere");
  const fs::path theirs = path / "elsewhere" / "theirs.txt";
  std::ofstream(theirs) << "their own words\n";
  fs::create_symlink(theirs, path / "2026-12-17.jsonl");
  fs::create_symlink(path / "elsewhere" / "missing.txt", path / "2026-12-18.jsonl");
  fs::create_symlink(theirs, path / still('a'));
  fs::create_symlink(theirs, path / (still('b') + ".part"));
  ASSERT_EQ(::mkfifo((path / "2026-12-19.jsonl").c_str(), 0644), 0);
  const int reader = ::open((path / "2026-12-19.jsonl").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);

  LogFolder folder(path);
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"2026-12-17", "is a symbolic link, which the shot log does not follow"},
      {"2026-12-18", "is a symbolic link, which the shot log does not follow"},
      {"2026-12-19", "is not a plain file"},
  };
  for (const auto& [day, why] : refused) {
    const std::string failure = folder.append(day, "{\"n\":1}\n").value_or("written");
    EXPECT_NE(failure.find(day + ".jsonl " + why), std::string::npos) << failure;
  }
  const std::string failure = folder.save_once(still('a'), std::vector<std::uint8_t>{1, 2}).value_or("saved");
  EXPECT_NE(failure.find(still('a') + " is a symbolic link"), std::string::npos) << failure;
  EXPECT_EQ(folder.save_once(still('b'), std::vector<std::uint8_t>{1, 2}), std::nullopt);
  EXPECT_EQ(read(still('b')), "\1\2");
  EXPECT_FALSE(fs::is_symlink(path / still('b')));

  EXPECT_EQ(read("elsewhere/theirs.txt"), "their own words\n");
  EXPECT_FALSE(fs::exists(path / "elsewhere" / "missing.txt"));
  char piped[64];
  EXPECT_LE(::read(reader, piped, sizeof piped), 0) << "nothing written into the pipe";
  ::close(reader);

  // A folder given as a link is the user's choice: the log goes where it leads.
  fs::create_symlink(path / "elsewhere", path / "chosen");
  EXPECT_EQ(LogFolder(path / "chosen").append("2026-12-17", "{\"n\":2}\n"), std::nullopt);
  EXPECT_EQ(read("elsewhere/2026-12-17.jsonl"), "{\"n\":2}\n");
}

TEST_F(Folder, WriterComplainsOnceWhileTheFolderCannotBeWrittenAndGoesOn) {
  std::ofstream(path / "file") << "a file where the folder should be";
  fs::create_directories(path / "planted");
  std::ofstream(path / "theirs.txt") << "their own words\n";
  fs::create_symlink(path / "theirs.txt", path / "planted" / "2026-12-17.jsonl");
  const std::vector<std::pair<fs::path, std::string>> failing = {
      {path / "file" / "records", "the shot log is not written: cannot open"},
      {path / "planted", "the shot log is not written: " + (path / "planted" / "2026-12-17.jsonl").string() +
                             " is a symbolic link, which the shot log does not follow"},
  };
  for (const auto& [folder, complaint] : failing) {
    std::vector<std::string> complaints;
    {
      Writer writer(LogFolder(folder), [&](std::string_view line) { complaints.emplace_back(line); });
      for (int n = 0; n < 5; ++n) writer.post({"2026-12-17", {{"n", n}}, nullptr});
    }
    ASSERT_EQ(complaints.size(), 1u) << folder;
    EXPECT_EQ(complaints[0].find(complaint), 0u) << complaints[0];
  }
  EXPECT_EQ(read("theirs.txt"), "their own words\n");

  std::vector<std::string> complaints;
  {
    Writer writer(LogFolder(path / "records"), [&](std::string_view line) { complaints.emplace_back(line); });
    writer.post({"2026-12-17", {{"n", 1}}, std::make_shared<const Still>(Still{still('d'), {1}})});
    writer.post({"2026-12-17", {{"n", 2}}, nullptr});
  }
  EXPECT_TRUE(complaints.empty());
  EXPECT_EQ(read("records/2026-12-17.jsonl"), "{\"n\":1}\n{\"n\":2}\n");
  EXPECT_EQ(read("records/" + still('d')), "\1");
}

// A steady clock that moves only when the test moves it.
class TestClock {
 public:
  std::function<Writer::Clock::time_point()> now() {
    return [this] { return Writer::Clock::time_point(std::chrono::milliseconds(at_.load())); };
  }
  void advance(std::chrono::milliseconds by) { at_ += by.count(); }

 private:
  std::atomic<std::int64_t> at_{1'000'000};
};

// The day file's lines, once it has `count` of them (or what it has after a generous time).
std::vector<json> lines_once(const fs::path& file, std::size_t count) {
  std::vector<json> lines;
  test_support::run_until([&] {
    lines.clear();
    std::ifstream in(file);
    for (std::string text; std::getline(in, text);) lines.push_back(json::parse(text));
    return lines.size() >= count;
  });
  return lines;
}

TEST_F(Folder, WriterMergesAFloodIntoItsTurnsAndAlwaysWritesTheLastLine) {
  TestClock clock;
  {
    Writer writer(LogFolder(path / "stopped"), [](std::string_view) {}, clock.now());
    for (int n = 0; n < 1000; ++n) writer.post({"2026-12-17", {{"n", n}}, nullptr});
  }
  std::vector<json> expected;
  for (int n = 0; n < Writer::kLinesAtOnce; ++n) expected.push_back({{"n", n}});
  // Written as the writer stops, though its turn has not come.
  expected.push_back({{"n", 999}, {"merged", 1000 - Writer::kLinesAtOnce - 1}});
  EXPECT_EQ(lines_once(path / "stopped" / "2026-12-17.jsonl", expected.size()), expected);

  // The held line goes at its turn, a tenth of a second on; a quiet while gives the lines
  // at once back.
  Writer writer(LogFolder(path / "running"), [](std::string_view) {}, clock.now());
  for (int n = 0; n < 25; ++n) writer.post({"2026-12-17", {{"n", n}}, nullptr});
  clock.advance(std::chrono::milliseconds(1000 / Writer::kLinesPerSecond));
  const auto lines = lines_once(path / "running" / "2026-12-17.jsonl", 21);
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines.back(), (json{{"n", 24}, {"merged", 4}}));
  clock.advance(std::chrono::seconds(2));
  for (int n = 25; n < 45; ++n) writer.post({"2026-12-17", {{"n", n}}, nullptr});
  EXPECT_EQ(lines_once(path / "running" / "2026-12-17.jsonl", 41).back(), (json{{"n", 44}}));
}

json drawn_tag_plate() {
  return {
      {"name", "corners, tags"},
      {"plate", {{"iconName", "tag"}}},
      {"width", 1920},
      {"height", 1080},
      {"ratio", 1},
      {"mmPerDevicePx", 0.25},
      {"confirmed", true},
      {"markers",
       {{{"index", 0},
         {"glyph", "tag"},
         {"tagId", 0},
         {"centre", {192, 108}},
         {"corners", {{172, 88}, {212, 88}, {212, 128}, {172, 128}}}}}},
      {"chart", {{"kind", "checkerboard"}, {"columns", 13}, {"rows", 6}, {"first", {120, 60}}, {"cell", 120}}},
  };
}

TEST(ShotLog, WritesALineForEachChangeOnceThePageHasDrawnIt) {
  QuietWindow window;
  app::Core core(window);
  core.start();
  std::vector<Entry> entries;
  const auto at = std::chrono::system_clock::from_time_t(1'797'500'000) + std::chrono::milliseconds(120);
  ShotLog log(core, {"DP-1", 1920, 1080, 1}, [&](Entry entry) { entries.push_back(std::move(entry)); },
              [&] { return at; });
  core.page_reported(app::read_plate_change(json{{"iconName", "tag"}}), false, 0);
  EXPECT_TRUE(entries.empty()) << "nothing until the page says what it drew";

  log.drawn(*read_drawn(drawn_tag_plate()));
  ASSERT_EQ(entries.size(), 1u);
  const json& line = entries[0].line;
  EXPECT_TRUE(std::regex_match(line["time"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.120[+-]\d\d:\d\d)")));
  EXPECT_EQ(entries[0].day, line["time"].get<std::string>().substr(0, 10));
  EXPECT_EQ(line["version"], 2);
  EXPECT_EQ(line["monitor"], (json{{"name", "DP-1"}, {"widthPx", 1920}, {"heightPx", 1080}, {"widthMm", 480.0},
                                   {"heightMm", 270.0}, {"scale", 1}, {"confirmed", true}}));
  EXPECT_EQ(line["plate"]["iconName"], "tag");
  EXPECT_EQ(line["plate"]["backgroundColor"], app::Plate{}.background.text());
  EXPECT_EQ(line["markers"][0]["tagId"], 0);
  EXPECT_EQ(line["markers"][0]["centreMm"], json::parse("[48.0, 27.0]"));
  EXPECT_EQ(line["markers"][0]["cornersMm"][2], json::parse("[53.0, 32.0]"));
  EXPECT_EQ(line["chart"]["innerCorners"], json::parse("[13, 6]"));
  EXPECT_EQ(line["chart"]["cellMm"], 30.0);

  log.drawn(*read_drawn(drawn_tag_plate()));
  EXPECT_EQ(entries.size(), 1u) << "the same picture again writes nothing";
  core.page_reported(app::read_plate_change(json{{"iconName", "tag"}}), true, 0);
  ASSERT_EQ(entries.size(), 2u) << "locking is a change";
  EXPECT_EQ(entries[1].line["locked"], true);

  // The core's plate changes: nothing until the page has drawn the new one.
  ASSERT_EQ(core.submit(std::get<app::Command>(app::parse_command_json(R"({"command":"marker-type","value":"square"})")),
                        app::Source::network),
            std::nullopt);
  EXPECT_EQ(entries.size(), 2u);
  json square = drawn_tag_plate();
  square["plate"]["iconName"] = "square";
  square["markers"][0].erase("tagId");
  square["markers"][0]["glyph"] = "square";
  square["mmPerDevicePx"] = nullptr;
  square["record"] = true;
  log.drawn(*read_drawn(square));
  ASSERT_EQ(entries.size(), 3u);
  const json& third = entries[2].line;
  EXPECT_EQ(third["markers"][0]["centreMm"], nullptr);
  EXPECT_EQ(third["monitor"]["widthMm"], nullptr);
  EXPECT_FALSE(third["markers"][0].contains("tagId"));

  // Switched off in the sheet.
  square["record"] = false;
  square["markers"][0]["centre"] = json::array({10, 10});
  log.drawn(*read_drawn(square));
  EXPECT_EQ(entries.size(), 3u);
}

TEST(ShotLog, NamesTheStillByItsDigestAndHandsItToTheWriter) {
  QuietWindow window;
  app::Core core(window);
  core.start();
  std::vector<Entry> entries;
  ShotLog log(core, {"DP-1", 1920, 1080, 1}, [&](Entry entry) { entries.push_back(std::move(entry)); });
  core.page_reported(app::read_plate_change(json{{"iconName", "tag"}}), false, 0);
  log.drawn(*read_drawn(drawn_tag_plate()));
  // The eight bytes of a PNG's signature and one more, in base64.
  log.still("iVBORw0KGgoA");
  ASSERT_EQ(entries.size(), 2u);
  ASSERT_TRUE(entries[1].still);
  // sha256sum of those nine bytes.
  EXPECT_EQ(entries[1].still->name, "843ac23b1736b4487ec81cf7c07ddd9bb46ae5b7818c2c3843d99d62fa75f3c9.png");
  EXPECT_EQ(entries[1].line["still"], entries[1].still->name);
  EXPECT_EQ(entries[1].still->png.size(), 9u);
  EXPECT_FALSE(entries[0].line.contains("still"));
  EXPECT_FALSE(entries[0].still);

  // The same picture again, and lines after it, share the one copy.
  log.still("iVBORw0KGgoA");
  core.page_reported(app::read_plate_change(json{{"iconName", "tag"}}), true, 0);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].still, entries[1].still);

  log.still(std::nullopt);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_FALSE(entries[3].line.contains("still"));
  EXPECT_FALSE(entries[3].still);
  log.still("bm90IGEgcGljdHVyZQ==");  // "not a picture"
  EXPECT_EQ(entries.size(), 4u);
}

// The first bytes of a PNG `width` × `height` pixels (signature and header chunk), in base64.
std::string png_head(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (const std::uint32_t side : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(side >> shift));
  }
  gchar* text = g_base64_encode(bytes.data(), bytes.size());
  std::string base64 = text;
  g_free(text);
  return base64;
}

// Counts the writes of a still's bytes, then writes.
std::atomic<std::size_t> still_size{0};
std::atomic<int> still_writes{0};
ssize_t count_still_writes(int fd, const void* data, std::size_t size) {
  if (size == still_size) ++still_writes;
  return ::write(fd, data, size);
}

TEST_F(Folder, AThousandLockTogglesInASecondWriteAFewLinesAndTheStillOnce) {
  QuietWindow window;
  app::Core core(window);
  core.start();
  core.page_reported(app::read_plate_change(json{{"iconName", "tag"}}), false, 0);
  const std::string png = png_head(1920, 1080);
  still_size = 24;
  still_writes = 0;
  TestClock clock;
  std::set<const Still*> copies;
  {
    Writer writer(LogFolder(path, {}, &count_still_writes), [](std::string_view) {}, clock.now());
    ShotLog log(core, {"DP-1", 1920, 1080, 1}, [&](Entry entry) {
      copies.insert(entry.still.get());
      writer.post(std::move(entry));
    });
    log.drawn(*read_drawn(drawn_tag_plate()));
    log.still(png);
    // The clock stands still: all within one turn.
    for (int n = 0; n < 1000; ++n) {
      const auto lock = app::parse_command_json(json{{"command", "lock"}, {"value", n % 2 == 0}}.dump());
      ASSERT_EQ(core.submit(std::get<app::Command>(lock), app::Source::network), std::nullopt);
    }
  }
  std::vector<json> lines;
  for (const auto& entry : fs::directory_iterator(path)) {
    if (entry.path().extension() != ".jsonl") continue;
    std::ifstream in(entry.path());
    for (std::string text; std::getline(in, text);) lines.push_back(json::parse(text));
  }
  // The drawn plate, its still, 1,000 toggles: 1,002 lines given, the first ones and the last written.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(Writer::kLinesAtOnce + 1));
  EXPECT_EQ(lines.back()["locked"], false);
  EXPECT_EQ(lines.back()["merged"], 1002 - Writer::kLinesAtOnce - 1);
  EXPECT_EQ(lines.back()["still"], lines[1]["still"]);
  for (std::size_t n = 1; n < lines.size(); ++n) EXPECT_LE(lines[n - 1]["time"], lines[n]["time"]);
  EXPECT_EQ(copies.size(), 2u) << "no still, then one copy of it for every line";
  EXPECT_EQ(still_writes, 1);
}

TEST(PlateCapture, WaitsForTheCorePlateAtTheAskedSizeAndAStillOfThatSize) {
  QuietWindow window;
  app::Core core(window);
  core.start();
  core.page_reported(app::read_plate_change(json{{"iconName", "tag"}}), false, 0);
  PlateCapture capture(core, 1920, 1080, true);
  json other = drawn_tag_plate();
  other["plate"]["iconName"] = "square";
  capture.drawn(*read_drawn(other));
  capture.still(png_head(1920, 1080));
  EXPECT_FALSE(capture.result()) << "a description of another plate";
  json smaller = drawn_tag_plate();
  smaller["width"] = 1280;
  capture.drawn(*read_drawn(smaller));
  EXPECT_FALSE(capture.result()) << "a description at another size";
  capture.drawn(*read_drawn(drawn_tag_plate()));
  capture.still(png_head(1280, 1080));
  EXPECT_FALSE(capture.result()) << "a still of another size";
  capture.still(std::nullopt);
  EXPECT_FALSE(capture.result()) << "the still was dropped";
  capture.still(png_head(1920, 1080));
  const auto result = capture.result();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->drawn, read_drawn(drawn_tag_plate()));
  EXPECT_EQ(result->png.size(), 24u);

  PlateCapture markers_only(core, 1920, 1080, false);
  markers_only.drawn(*read_drawn(drawn_tag_plate()));
  EXPECT_TRUE(markers_only.result());
}

TEST(MarkersCsv, GivesEachCentreInTheLogsMillimetresOrNothingWithoutASize) {
  json description = drawn_tag_plate();
  description["mmPerDevicePx"] = 0.2645833333;
  description["markers"].push_back({{"index", 1}, {"glyph", "tag"}, {"tagId", 7}, {"centre", {1727.5, 971}},
                                    {"corners", {{1700, 950}, {1755, 950}, {1755, 992}, {1700, 992}}}});
  description["markers"].push_back({{"index", 2}, {"glyph", "add"}, {"centre", {0.5, 0}},
                                    {"corners", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}}});
  const auto drawn = read_drawn(description);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(markers_csv(*drawn),
            "name,x_mm,y_mm,z_mm\n"
            "tag0,50.800,28.575,0\n"
            "tag7,457.068,256.910,0\n"
            "marker2,0.132,0.000,0\n");
  // The same figures as the shot log's, to the CSV's micrometre.
  const json geometry = geometry_json(*drawn);
  EXPECT_NEAR(geometry["markers"][1]["centreMm"][0].get<double>(), 457.068, 0.0005);
  EXPECT_NEAR(geometry["markers"][1]["centreMm"][1].get<double>(), 256.910, 0.0005);

  description["mmPerDevicePx"] = nullptr;
  EXPECT_EQ(markers_csv(*read_drawn(description)), std::nullopt);
}

TEST(Drawn, RefusesMalformedDescriptions) {
  const std::vector<std::pair<const char*, json>> breaks = {
      {"width", "1920"},
      {"width", 0},
      {"ratio", -1},
      {"mmPerDevicePx", 1e9},
      {"confirmed", nullptr},
      {"markers", json::array({{{"index", 0}}})},
      {"chart", {{"kind", "spiral"}}},
      {"plate", json::array()},
      {"record", "yes"},
  };
  ASSERT_TRUE(read_drawn(drawn_tag_plate()).has_value());
  for (const auto& [key, value] : breaks) {
    json description = drawn_tag_plate();
    description[key] = value;
    EXPECT_FALSE(read_drawn(description).has_value()) << key << " = " << value.dump();
  }
  json corners = drawn_tag_plate();
  corners["markers"][0]["corners"].erase(3);
  EXPECT_FALSE(read_drawn(corners).has_value());
}

}  // namespace
}  // namespace quillora::record
