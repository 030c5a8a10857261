#include "net/station.hpp"
#include "support/quiet_window.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace quillora;

namespace {

using quillora::test_support::QuietWindow;

struct Folder {
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("station-" + std::to_string(::getpid()));
  Folder() { std::filesystem::create_directories(path); }
  ~Folder() { std::filesystem::remove_all(path); }
};

// `key` as the user's own key file, or else the user-data folder's.
net::ControlSettings settings(std::string name, int osc_port, int http_port, const std::filesystem::path& key, bool own_key = false) {
  net::ControlSettings made;
  made.name = std::move(name);
  (own_key ? made.key_file : made.default_key_file) = key;
  made.osc_port = osc_port;
  made.http_port = http_port;
  made.discovery = false;  // the servers alone; discovery has tests of its own
  return made;
}

}  // namespace

TEST(Station, StartsBothServersAndMakesTheKeyOnlyItsUserMayRead) {
  QuietWindow window;
  app::Core core(window);
  Folder folder;
  net::Station station(core, settings("stage", 0, 0, folder.path / "control-key"));
  EXPECT_EQ(station.status()["on"], false);
  EXPECT_EQ(station.status()["osc"]["listening"], false);

  EXPECT_TRUE(station.start().empty());
  const nlohmann::json status = station.status();
  EXPECT_EQ(status["on"], true);
  EXPECT_EQ(status["name"], "stage");
  EXPECT_EQ(status["osc"]["listening"], true);
  EXPECT_EQ(status["http"]["listening"], true);
  EXPECT_GT(status["osc"]["port"].get<int>(), 0);
  EXPECT_EQ(status["oscTcp"]["listening"], true);
  EXPECT_EQ(status["oscTcp"]["port"], status["osc"]["port"]);  // one number for both
  EXPECT_GT(status["http"]["port"].get<int>(), 0);
  EXPECT_FALSE(status["http"].contains("error"));
  const std::string page = status["page"]["address"];
  std::string port_part = ":";
  port_part += std::to_string(status["http"]["port"].get<int>());
  port_part += '/';
  EXPECT_TRUE(page.starts_with("http://") && page.ends_with(port_part)) << page;
  EXPECT_FALSE(status["page"]["qr"].empty());
  struct stat made {};
  ASSERT_EQ(::stat((folder.path / "control-key").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0600u);
  std::string key;
  std::ifstream(folder.path / "control-key") >> key;
  EXPECT_EQ(status.dump().find(key), std::string::npos);

  station.stop();
  EXPECT_EQ(station.status()["on"], false);
  EXPECT_EQ(station.status()["http"]["listening"], false);
  EXPECT_FALSE(station.status().contains("page"));
  // The same key again on the next start.
  EXPECT_TRUE(station.start().empty());
  std::string again;
  std::ifstream(folder.path / "control-key") >> again;
  EXPECT_EQ(again, key);
}

TEST(Station, AServerThatCannotStartLeavesTheOtherRunning) {
  QuietWindow window;
  app::Core core(window);
  Folder folder;
  net::Station first(core, settings("a", 0, 0, folder.path / "control-key"));
  ASSERT_TRUE(first.start().empty());
  const int osc_port = first.status()["osc"]["port"];
  const int http_port = first.status()["http"]["port"];

  // The OSC port taken, over UDP and TCP, and a key file named that is not there.
  net::Station second(core, settings("b", osc_port, 0, folder.path / "missing.key", true));
  const auto lines = second.start();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("OSC port " + std::to_string(osc_port) + " cannot be used"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("OSC TCP port " + std::to_string(osc_port) + " cannot be used"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("missing.key"), std::string::npos) << lines[2];
  const std::string in_use = "in use by another program";
  EXPECT_EQ(second.status()["oscTcp"]["cause"], in_use);
  EXPECT_EQ(second.status()["on"], true);
  EXPECT_EQ(second.status()["osc"]["listening"], false);
  EXPECT_EQ(second.status()["osc"]["port"], osc_port);
  EXPECT_TRUE(second.status()["osc"].contains("error"));
  EXPECT_EQ(second.status()["osc"]["cause"], in_use);
  EXPECT_EQ(lines[0].find("cannot find free port"), std::string::npos) << lines[0];
  // A key that cannot be used has no cause of a socket's.
  EXPECT_TRUE(second.status()["http"].contains("error"));
  EXPECT_FALSE(second.status()["http"].contains("cause"));

  // The HTTP port taken, with a good key: OSC still starts.
  net::Station third(core, settings("c", 0, http_port, folder.path / "control-key"));
  const auto more = third.start();
  ASSERT_EQ(more.size(), 1u);
  EXPECT_NE(more[0].find("HTTP port " + std::to_string(http_port) + " cannot be used"), std::string::npos) << more[0];
  EXPECT_EQ(third.status()["osc"]["listening"], true);
  EXPECT_EQ(third.status()["http"]["listening"], false);
  EXPECT_EQ(third.status()["http"]["cause"], in_use);
  EXPECT_NE(more[0].find(in_use), std::string::npos) << more[0];
  EXPECT_FALSE(third.status().contains("page"));
}
