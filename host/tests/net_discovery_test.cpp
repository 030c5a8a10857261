/*
 * Runs net::Discovery against a real avahi-daemon on a private system bus, and once against a bus
 * address where nothing listens. The fixture starts the bus, points DBUS_SYSTEM_BUS_ADDRESS at it
 * and then starts the daemon, so the order of its steps matters. Discovery reports through the
 * GLib main loop, so the tests wait with run_until instead of sleeping or blocking. Names end in
 * the process id, which lets a test pick out its own plates.
 */
#include "net/discovery.hpp"
#include "support/quiet_window.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace quillora;

namespace {

using quillora::test_support::run_until;

GSubprocess* spawn(const std::vector<std::string>& arguments, GSubprocessFlags flags = G_SUBPROCESS_FLAGS_NONE) {
  // These pointers borrow from the strings in arguments, and the closing null marks the end of the
  // list for g_subprocess_newv.
  std::vector<const char*> argv;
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

// An avahi-daemon of the test's own on loopback only, on a system bus of its own (the
// variable DBUS_SYSTEM_BUS_ADDRESS leads every client there), in a mount namespace of its
// own so that its pid file meets no other daemon's.
class OwnAvahi : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's sockets and
    // configuration.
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
    std::ofstream(folder_ / "avahi.conf") << "[server]\nhost-name=quillora-test-" << getpid()
                                          << "\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\nenable-dbus=yes\n"
                                             "[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\npublish-workstation=no\n";
    bus_ = spawn({"dbus-daemon", "--nofork", "--config-file=" + (folder_ / "bus.conf").string()});
    // The socket file shows that the bus is listening. The daemon connects to the bus as it
    // starts, so it must not be spawned earlier.
    ASSERT_TRUE(run_until([&] { return std::filesystem::exists(bus); }, std::chrono::seconds(10)));
    // Set before the daemon is spawned, because a child inherits the environment as it is at that
    // moment.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + bus).c_str(), 1);
    // unshare and the shell's exec both replace the running program without forking, so the
    // process held here is the daemon itself and stop() kills it directly. The tmpfs is mounted
    // only inside the new mount namespace and goes away with it.
    daemon_ = spawn({"unshare", "-m", "sh", "-c",
                     "mkdir -p /run/avahi-daemon && mount -t tmpfs none /run/avahi-daemon && "
                     "exec avahi-daemon --no-chroot --no-drop-root --no-rlimits -f " +
                         (folder_ / "avahi.conf").string()},
                    G_SUBPROCESS_FLAGS_STDERR_SILENCE);
  }
  void TearDown() override {
    // The daemon is a client of the bus, so it is stopped first.
    stop(daemon_);
    stop(bus_);
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::filesystem::remove_all(folder_);
  }

  // Started once the daemon answers on the bus.
  std::unique_ptr<net::Discovery> discovery(std::optional<net::Publication> publish, net::Discovery::Changed changed = {}) {
    std::unique_ptr<net::Discovery> started;
    EXPECT_TRUE(run_until(
        [&] {
          // An attempt made before the daemon is ready returns the other alternative, which is
          // dropped, and the next turn tries again. For this reason publish and changed are passed
          // as they are, not moved. After 20 seconds without success the caller gets null.
          auto attempt = net::Discovery::start(publish, changed);
          if (auto* ok = std::get_if<std::unique_ptr<net::Discovery>>(&attempt)) started = std::move(*ok);
          return started != nullptr;
        },
        std::chrono::seconds(20)));
    return started;
  }

  std::filesystem::path folder_;
  GSubprocess* bus_ = nullptr;
  GSubprocess* daemon_ = nullptr;
};

}  // namespace

namespace {

// The plates of this test only: another test's daemon on loopback is heard too.
std::vector<control::FoundPlate> ours(const std::vector<control::FoundPlate>& found, const std::string& suffix) {
  std::vector<control::FoundPlate> kept;
  for (const auto& plate : found) {
    if (plate.name.ends_with(suffix)) kept.push_back(plate);
  }
  return kept;
}

}  // namespace

TEST_F(OwnAvahi, PlatesPublishFindEachOtherAndGo) {
  const std::string suffix = "-" + std::to_string(getpid());
  const std::string left_name = "stage-left" + suffix;
  const std::string right_name = "stage-right" + suffix;
  auto left = discovery(net::Publication{left_name, 9000, 9080});
  ASSERT_NE(left, nullptr);
  auto right = discovery(net::Publication{right_name, 9001, 9081});
  int changes = 0;
  // Without a publication this one only listens, so it sees both plates and owns neither.
  auto watcher = discovery(std::nullopt, [&](const std::vector<control::FoundPlate>&) { ++changes; });
  // Another web server on the network is not a plate.
  GSubprocess* printer = spawn({"avahi-publish", "-s", "printer" + suffix, "_http._tcp", "631"}, G_SUBPROCESS_FLAGS_STDOUT_SILENCE);
  // The printer's name carries the suffix as well, so ours() would keep it: a count of exactly two
  // shows that discovery itself left it out. The left plate also counts itself, hence two there
  // too.
  ASSERT_TRUE(run_until([&] { return ours(watcher->found(), suffix).size() == 2 && ours(left->found(), suffix).size() == 2; }));
  // The comparison depends on order, with the left plate before the right one; the own checks
  // below index by that same order.
  EXPECT_EQ(ours(watcher->found(), suffix), (std::vector<control::FoundPlate>{{left_name, "127.0.0.1", 9000, 9080, false},
                                                                              {right_name, "127.0.0.1", 9001, 9081, false}}));
  EXPECT_TRUE(ours(left->found(), suffix)[0].own);
  EXPECT_FALSE(ours(left->found(), suffix)[1].own);
  EXPECT_GE(changes, 2);

  // OSC controllers find the plate by its OSC service.
  const std::string browsed = output_of({"avahi-browse", "-rtp", "_osc._udp"});
  // avahi-browse ends by itself after listing what it knows (-t), resolves addresses and ports
  // (-r) and separates fields with semicolons (-p), which is what these searches match.
  EXPECT_NE(browsed.find(left_name + ";_osc._udp"), std::string::npos) << browsed;
  EXPECT_NE(browsed.find(";127.0.0.1;9000;"), std::string::npos) << browsed;
  EXPECT_NE(browsed.find("\"app=quillora\""), std::string::npos) << browsed;

  // Destroying the object withdraws its service, and the watcher learns of that only through the
  // main loop.
  right.reset();
  ASSERT_TRUE(run_until([&] { return ours(watcher->found(), suffix).size() == 1; }));
  EXPECT_EQ(ours(watcher->found(), suffix)[0].name, left_name);
  stop(printer);
}

TEST(Discovery, WithoutADaemonOneLine) {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quillora-bus", 1);
  const auto started = net::Discovery::start(net::Publication{"stage-left", 9000, 9080}, {});
  // Unset before the first assertion, since a failing ASSERT returns at once and would leave the
  // dead address to later tests in this process.
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  ASSERT_TRUE(std::holds_alternative<std::string>(started));
  const std::string& line = std::get<std::string>(started);
  EXPECT_NE(line.find("no avahi-daemon"), std::string::npos) << line;
  EXPECT_EQ(line.find('\n'), std::string::npos);
}
