#include "net/discovery.hpp"
#include "support/quiet_window.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

using namespace quillora;

namespace {

using quillora::test_support::run_until;

// Each program is killed when the test process dies, so a crashed test leaves none behind.
GSubprocess* spawn(const std::vector<std::string>& arguments, GSubprocessFlags flags = G_SUBPROCESS_FLAGS_NONE) {
  std::vector<const char*> argv{"setpriv", "--pdeathsig", "KILL"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(argv.data(), flags, &error);
  EXPECT_NE(process, nullptr) << arguments[0] << ": " << (error ? error->message : "");
  g_clear_error(&error);
  return process;
}

// What a program prints, run while the main loop goes on.
std::string output_of(const std::vector<std::string>& arguments) {
  GSubprocess* process = spawn(arguments, G_SUBPROCESS_FLAGS_STDOUT_PIPE);
  if (process == nullptr) return {};
  struct Result {
    bool done = false;
    std::string out;
  } result;
  // The callback is run by the main loop that run_until turns below. If reading fails, out stays
  // null and the result is an empty string; otherwise the text belongs to the caller and is freed
  // after the copy.
  g_subprocess_communicate_utf8_async(
      process, nullptr, nullptr,
      [](GObject* source, GAsyncResult* async, gpointer data) {
        auto& result = *static_cast<Result*>(data);
        gchar* out = nullptr;
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), async, &out, nullptr, nullptr);
        result.out = out != nullptr ? out : "";
        g_free(out);
        result.done = true;
      },
      &result);
  EXPECT_TRUE(run_until([&] { return result.done; }));
  g_object_unref(process);
  return result.out;
}

// Takes the pointer by reference to clear it, so a second call does nothing. A null process is
// accepted too, which lets TearDown run after a SetUp that ended early. The wait after the kill
// means that the process is gone on return.
void stop(GSubprocess*& process) {
  if (process == nullptr) return;
  g_subprocess_force_exit(process);
  g_subprocess_wait(process, nullptr, nullptr);
  g_clear_object(&process);
}

// An avahi-daemon of the test's own on a system bus of its own (the variable
// DBUS_SYSTEM_BUS_ADDRESS leads every client there), in network and mount namespaces of its
// own: its multicast stays on a loopback no other daemon is on (the desktop's would meet it on
// the machine's loopback and both would keep renaming themselves), and its pid file meets no
// other daemon's. The addresses it resolves are 127.0.0.1, on its loopback as on ours.
class OwnAvahi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(getuid(), 0u) << "the test's avahi-daemon runs in a network namespace of its own, which needs root";
    folder_ = std::filesystem::temp_directory_path() / ("quillora-avahi-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    const std::string bus = (folder_ / "bus").string();
    std::ofstream(folder_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\"><busconfig><type>system</type>"
        << "<listen>unix:path=" << bus << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
        << "<allow user=\"*\"/><allow own=\"*\"/><allow send_type=\"method_call\"/><allow send_type=\"signal\"/>"
        << "<allow send_type=\"method_return\"/><allow send_type=\"error\"/><allow receive_type=\"method_call\"/>"
        << "<allow receive_type=\"signal\"/><allow receive_type=\"method_return\"/><allow receive_type=\"error\"/>"
        << "</policy></busconfig>\n";
    std::ofstream(folder_ / "avahi.conf") << "[server]\nhost-name=quillora-test\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\n"
                                             "enable-dbus=yes\n[wide-area]\nenable-wide-area=no\n"
                                             "[publish]\npublish-hinfo=no\npublish-workstation=no\n";
    bus_ = spawn({"dbus-daemon", "--nofork", "--config-file=" + (folder_ / "bus.conf").string()});
    ASSERT_TRUE(run_until([&] { return std::filesystem::exists(bus); }, std::chrono::seconds(10)));
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + bus).c_str(), 1);
  }
  void TearDown() override {
    stop(daemon_);
    for (GSubprocess*& process : published_) stop(process);
    stop(bus_);
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::filesystem::remove_all(folder_);
  }

  void start_daemon() {
    ASSERT_EQ(daemon_, nullptr);
    daemon_ = spawn({"unshare", "--net", "--mount", "sh", "-c",
                     "ip link set lo up && mount -t tmpfs none /run && mkdir /run/avahi-daemon && "
                     "exec avahi-daemon --no-chroot --no-drop-root --no-rlimits -f " +
                         (folder_ / "avahi.conf").string()},
                    G_SUBPROCESS_FLAGS_STDERR_SILENCE);
  }
  void stop_daemon() { stop(daemon_); }

  // Started once the daemon answers on the bus.
  std::unique_ptr<net::Discovery> browser() {
    std::unique_ptr<net::Discovery> started;
    EXPECT_TRUE(run_until(
        [&] {
          auto attempt = net::Discovery::browse();
          if (auto* ok = std::get_if<std::unique_ptr<net::Discovery>>(&attempt)) started = std::move(*ok);
          return started != nullptr;
        },
        std::chrono::seconds(20)));
    return started;
  }

  // A service another program publishes, until the test's end.
  GSubprocess*& publish(const std::vector<std::string>& service) {
    std::vector<std::string> arguments{"avahi-publish", "-s"};
    arguments.insert(arguments.end(), service.begin(), service.end());
    return publish_by(spawn(arguments, G_SUBPROCESS_FLAGS_STDOUT_SILENCE));
  }
  GSubprocess*& publish_by(GSubprocess* process) { return published_.emplace_back(process); }

  // What avahi-browse, an OSC controller's view, resolves of a type: "name;address;port" lines.
  std::string browsed(const std::string& type) {
    std::string lines;
    std::istringstream out(output_of({"avahi-browse", "-rtp", type}));
    for (std::string line; std::getline(out, line);) {
      std::vector<std::string> field;
      std::istringstream parts(line);
      for (std::string part; std::getline(parts, part, ';');) field.push_back(part);
      if (field.size() >= 9 && field[0] == "=") lines += field[3] + ";" + field[7] + ";" + field[8] + "\n";
    }
    return lines;
  }

  std::filesystem::path folder_;
  GSubprocess* bus_ = nullptr;
  GSubprocess* daemon_ = nullptr;
  std::deque<GSubprocess*> published_;
};

std::vector<std::string> names(const std::vector<control::FoundStation>& found) {
  std::vector<std::string> listed;
  for (const auto& station : found) listed.push_back(station.name);
  return listed;
}

std::vector<std::string> station_service(const std::string& name, unsigned http_port) {
  return {name, "_http._tcp", std::to_string(http_port), "app=quillora", "osc=9000", "http=" + std::to_string(http_port), "path=/"};
}

}  // namespace

TEST_F(OwnAvahi, StationsPublishFindEachOtherAndGo) {
  start_daemon();
  auto left = net::Discovery::follow(net::Publication{"stage-left", 9000, 9080}, {});
  auto right = net::Discovery::follow(net::Publication{"stage-right", 9001, 9081}, {});
  int changes = 0;
  auto watcher = net::Discovery::follow(std::nullopt, [&](const std::vector<control::FoundStation>&) { ++changes; });
  // Another web server on the network is not a station.
  publish({"printer", "_http._tcp", "631"});
  ASSERT_TRUE(run_until([&] { return watcher->found().size() == 2 && left->found().size() == 2; }));
  ASSERT_EQ(watcher->found().size(), 2u);
  for (const auto& [station, expected] : {std::pair{watcher->found()[0], control::FoundStation{"stage-left", "127.0.0.1", 9000, 9080, false}},
                                        std::pair{watcher->found()[1], control::FoundStation{"stage-right", "127.0.0.1", 9001, 9081, false}}}) {
    EXPECT_EQ(station_line(station), station_line(expected));
    EXPECT_FALSE(station.own);
  }
  EXPECT_TRUE(left->found()[0].own);
  EXPECT_FALSE(left->found()[1].own);
  EXPECT_GE(changes, 2);

  // OSC controllers find the station by its OSC service.
  const std::string osc = browsed("_osc._udp");
  EXPECT_NE(osc.find("stage-left;127.0.0.1;9000\n"), std::string::npos) << osc;
  EXPECT_NE(output_of({"avahi-browse", "-rtp", "_osc._udp"}).find("\"app=quillora\""), std::string::npos);

  // Its goodbye, and then its silence, take the station off the list.
  right.reset();
  ASSERT_TRUE(run_until([&] { return watcher->found().size() == 1; }));
  EXPECT_EQ(names(watcher->found()), std::vector<std::string>{"stage-left"});
}

TEST_F(OwnAvahi, StationsFollowTheDaemonAsItComesAndGoes) {
  // Started before the daemon: it waits for it, and says so.
  auto station = net::Discovery::follow(net::Publication{"stage-left", 9000, 9080}, {});
  EXPECT_NE(station->absence().find("no avahi-daemon"), std::string::npos) << station->absence();
  for (int round = 0; round < 2; ++round) {
    start_daemon();
    ASSERT_TRUE(run_until([&] { return station->absence().empty(); }, std::chrono::seconds(30))) << "round " << round;
    ASSERT_TRUE(run_until([&] { return browsed("_http._tcp").find("stage-left;127.0.0.1;9080\n") != std::string::npos; }, std::chrono::seconds(30)))
        << "round " << round;
    // It browses again too.
    GSubprocess*& other = publish(station_service("car", 9082));
    ASSERT_TRUE(run_until([&] { return names(station->found()) == std::vector<std::string>{"car", "stage-left"}; }, std::chrono::seconds(30)))
        << "round " << round;
    stop(other);
    stop_daemon();
    // What was found through the daemon that went is forgotten.
    ASSERT_TRUE(run_until([&] { return station->found().empty(); })) << "round " << round;
  }
}

TEST_F(OwnAvahi, AtMostSoManyStationsAreFollowed) {
  start_daemon();
  auto watcher = browser();
  ASSERT_NE(watcher, nullptr);
  constexpr long kPublished = control::kMaxFoundStations + 6;
  for (long i = 0; i < kPublished; ++i) publish(station_service("car-" + std::to_string(i), static_cast<unsigned>(10000 + i)));
  ASSERT_TRUE(run_until(
      [&] {
        const std::string seen = browsed("_http._tcp");
        return std::count(seen.begin(), seen.end(), '\n') == kPublished;
      },
      std::chrono::seconds(60)));
  ASSERT_TRUE(run_until([&] { return watcher->settled(); }, std::chrono::seconds(60)));
  ASSERT_EQ(watcher->found().size(), control::kMaxFoundStations);

  // One of them goes: one left out takes its place.
  const std::string gone = watcher->found().front().name;
  stop(published_.at(static_cast<std::size_t>(std::stol(gone.substr(4)))));
  ASSERT_TRUE(run_until(
      [&] {
        const auto listed = names(watcher->found());
        return listed.size() == control::kMaxFoundStations && std::find(listed.begin(), listed.end(), gone) == listed.end();
      },
      std::chrono::seconds(30)));
}

TEST_F(OwnAvahi, AForgedGoodbyeLeavesALiveStationListed) {
  start_daemon();
  std::vector<std::vector<std::string>> lists;
  auto watcher = net::Discovery::follow(std::nullopt, [&](const std::vector<control::FoundStation>& found) { lists.push_back(names(found)); });
  ASSERT_TRUE(run_until([&] { return watcher->absence().empty(); }));
  // Another computer's station, and avahi-browse watching what the daemon reports of it.
  const std::string in_namespace = "--net=/proc/" + std::string(g_subprocess_get_identifier(daemon_)) + "/ns/net";
  publish_by(spawn({"nsenter", in_namespace, "/usr/bin/python3", QUILLORA_MDNS_PEER, "serve", "car", "9082"}, G_SUBPROCESS_FLAGS_STDOUT_SILENCE));
  ASSERT_TRUE(run_until([&] { return names(watcher->found()) == std::vector<std::string>{"car"}; }));
  const std::string seen = (folder_ / "browsed").string();
  publish_by(spawn({"sh", "-c", "exec stdbuf -oL avahi-browse -pk _http._tcp > " + seen}));
  const auto reported = [&](const std::string& prefix) {
    std::ifstream in(seen);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with(prefix) && line.find(";car;") != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(run_until([&] { return reported("+;"); }));

  // Anyone may send the withdrawal; the daemon reports the station gone, then back once it answers.
  output_of({"nsenter", in_namespace, "/usr/bin/python3", QUILLORA_MDNS_PEER, "goodbye", "car"});
  ASSERT_TRUE(run_until([&] { return reported("-;"); }, std::chrono::seconds(30)));
  // The daemon tells the watcher in the same order: once it lists a station published after the
  // withdrawal, it has had the withdrawal too.
  publish(station_service("desk", 9083));
  ASSERT_TRUE(run_until([&] { return watcher->found().size() == 2 && watcher->settled(); }, std::chrono::seconds(30)));
  EXPECT_EQ(names(watcher->found()), (std::vector<std::string>{"car", "desk"}));
  for (const auto& list : lists) EXPECT_NE(std::find(list.begin(), list.end(), "car"), list.end()) << testing::PrintToString(list);
}

TEST(Discovery, WithoutADaemonOneLine) {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quillora-bus", 1);
  const auto browsing = net::Discovery::browse();
  const auto station = net::Discovery::follow(net::Publication{"stage-left", 9000, 9080}, {});
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  ASSERT_TRUE(std::holds_alternative<std::string>(browsing));
  for (const std::string& line : {std::get<std::string>(browsing), station->absence()}) {
    EXPECT_NE(line.find("DNS-SD: no avahi-daemon"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
  EXPECT_NE(station->absence().find("once one runs"), std::string::npos) << station->absence();
}
