#include "net/osc_tcp_server.hpp"
#include "support/quiet_window.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <lo/lo.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <bit>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace quillora;

namespace {

// A state answer has one message per command but reset: every setting, fullscreen and the lock.
constexpr std::size_t kStateValues = app::kCommands.size() - 1;

using quillora::test_support::QuietWindow;
using quillora::test_support::run_until;

// The bare OSC message, without framing, so a test can join several frames or build one that is
// too long. The bytes are copied out because liblo's buffer is freed here.
std::vector<std::uint8_t> packet(const char* path, const char* text = nullptr) {
  lo_message message = lo_message_new();
  if (text != nullptr) lo_message_add_string(message, text);
  std::size_t size = 0;
  void* bytes = lo_message_serialise(message, path, nullptr, &size);
  std::vector<std::uint8_t> serialised(static_cast<std::uint8_t*>(bytes), static_cast<std::uint8_t*>(bytes) + size);
  std::free(bytes);
  lo_message_free(message);
  return serialised;
}

// A controller's TCP connection from a loopback address of its own.
class Controller {
 public:
  // Binds before connecting, as the source address has to be fixed by then for the server to see
  // it. The kernel completes the connection to a listening socket by itself, so connect returns
  // although the main loop is not running.
  Controller(const char* address, int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in self{};
    self.sin_family = AF_INET;
    inet_pton(AF_INET, address, &self.sin_addr);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&self), sizeof self), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  }
  ~Controller() { close(fd_); }

  // The server may already have closed the connection; without MSG_NOSIGNAL, writing to it could
  // raise SIGPIPE and end the whole test program.
  void send_bytes(const std::vector<std::uint8_t>& bytes) const { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  void send(const char* path, const char* text = nullptr) const { send_bytes(control::osc_frame(packet(path, text))); }

  // The framing of what the station has sent on the connection.
  std::optional<control::OscFraming> framing() const { return frames_.framing(); }

  // Reads what waits; false once the station has closed the connection.
  bool receive(std::map<std::string, std::string>& got) {
    std::uint8_t buffer[4096];
    while (true) {
      pollfd ready{fd_, POLLIN, 0};
      // Nothing waiting means the connection is still open, as far as can be told.
      if (poll(&ready, 1, 0) != 1) return true;
      const ssize_t size = recv(fd_, buffer, sizeof buffer, 0);
      // 0 is an orderly close and a negative size an error such as a reset, which a peer can cause
      // by closing with unread data. Both count as closed.
      if (size <= 0) return false;
      // A TCP read can end inside a frame or hold several, so the bytes go through `frames_`,
      // which is a member and lasts from one call to the next.
      frames_.take(std::span(buffer, static_cast<std::size_t>(size)), [&](std::span<const std::uint8_t> bytes) {
        // liblo takes a pointer to writable bytes, and the span is const.
        std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
        int result = 0;
        lo_message message = lo_message_deserialise(copy.data(), copy.size(), &result);
        // A gtest ASSERT needs a function returning void. Here that is the lambda, so a failure
        // skips this one message and `receive` goes on.
        ASSERT_NE(message, nullptr);
        const char type = lo_message_get_types(message)[0];
        lo_arg* value = lo_message_get_argv(message)[0];
        got[lo_get_path(copy.data(), static_cast<ssize_t>(copy.size()))] =
            type == LO_STRING ? std::string(&value->s) : type == LO_INT32 ? std::to_string(value->i) : std::to_string(value->f);
        lo_message_free(message);
      });
    }
  }

 private:
  int fd_;
  control::OscFrames frames_{65536};
};

struct Station {
  QuietWindow window;
  app::Core core{window};
  net::RefusalLog log;
  std::unique_ptr<net::OscTcpServer> server;

  Station() {
    auto list = control::AllowList::parse("127.0.0.1/32");
    auto started = net::OscTcpServer::start(core, {0, "stage-left", std::get<control::AllowList>(list)}, log);
    server = std::move(std::get<std::unique_ptr<net::OscTcpServer>>(started));
  }
  const app::Plate& plate() const { return core.state().plate; }
};

}  // namespace

TEST(OscTcpServer, OscsendOverTcpChangesThePlate) {
  Station station;
  const std::string url = "osc.tcp://127.0.0.1:" + std::to_string(station.server->port());
  gchar* argv[] = {const_cast<gchar*>("oscsend"), const_cast<gchar*>(url.c_str()), const_cast<gchar*>("/quillora/stage-*/background"),
                   const_cast<gchar*>("s"), const_cast<gchar*>("#FF0000"), nullptr};
  GError* error = nullptr;
  // oscsend waits for nothing: the station reads the frame while the main loop runs.
  GPid pid = 0;
  ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                            nullptr, nullptr, &pid, &error))
      << (error ? error->message : "");
  EXPECT_TRUE(run_until([&] { return station.plate().background.text() == "#ff0000"; }));
  g_spawn_close_pid(pid);
}

TEST(OscTcpServer, AnswersAndChangesGoBackOnTheConnection) {
  Station station;
  Controller controller("127.0.0.1", station.server->port());
  std::map<std::string, std::string> got;
  // Two frames in one write, the second a subscription.
  auto both = control::osc_frame(packet("/quillora/marker-type", "tag"));
  const auto subscribe = control::osc_frame(packet("/quillora/stage-left/subscribe"));
  both.insert(both.end(), subscribe.begin(), subscribe.end());
  controller.send_bytes(both);
  ASSERT_TRUE(run_until([&] { return controller.receive(got) && got.size() == kStateValues; }));
  EXPECT_EQ(controller.framing(), control::OscFraming::length);
  EXPECT_EQ(got["/quillora/stage-left/marker-type"], "tag");
  ASSERT_FALSE(station.core.submit(app::SetLock{true}, app::Source::command_line));
  EXPECT_TRUE(run_until([&] { return controller.receive(got) && got["/quillora/stage-left/lock"] == "1"; }));
}

// A device of the hub is followed on the connection by its name, apart from the station.
TEST(OscTcpServer, ADevicesSubscriberGetsItsChangesOnTheConnection) {
  QuietWindow window;
  app::Core station_core{window};
  app::Core phone{window};
  net::DeviceChanges changes;
  const auto relay = phone.subscribe([&](const app::State&, app::Source) { changes.tell("phone-1"); });
  net::RefusalLog log;
  auto list = control::AllowList::parse("127.0.0.1/32");
  net::OscTcpSettings settings{0, "stage-left", std::get<control::AllowList>(list)};
  settings.devices = [&] { return std::vector<net::NamedCore>{{"phone-1", &phone}}; };
  settings.device_changes = &changes;
  auto server = std::get<std::unique_ptr<net::OscTcpServer>>(net::OscTcpServer::start(station_core, std::move(settings), log));
  Controller controller("127.0.0.1", server->port());
  std::map<std::string, std::string> got;
  controller.send("/quillora/phone-1/subscribe");
  ASSERT_TRUE(run_until([&] { return controller.receive(got) && got.size() == kStateValues; }));
  EXPECT_TRUE(got.contains("/quillora/phone-1/lock"));
  ASSERT_FALSE(phone.submit(app::SetLock{true}, app::Source::network));
  EXPECT_TRUE(run_until([&] { return controller.receive(got) && got["/quillora/phone-1/lock"] == "1"; }));
  // The station's own changes go to its own subscribers only.
  ASSERT_FALSE(station_core.submit(app::SetLock{true}, app::Source::network));
  controller.send("/quillora/phone-1/unsubscribe");
  controller.send("/quillora/phone-1/marker-type", "round");
  ASSERT_TRUE(run_until([&] { return phone.state().plate.marker_type.name() == "round"; }));
  got.clear();
  ASSERT_FALSE(phone.submit(app::SetLock{false}, app::Source::network));
  g_main_context_iteration(nullptr, FALSE);
  controller.receive(got);
  EXPECT_TRUE(got.empty());
}

TEST(OscTcpServer, RefusedSendersAndOversizedFramesAreClosedWithNothingChanged) {
  Station station;
  const std::string before = station.plate().background.text();
  std::map<std::string, std::string> got;

  Controller outsider("127.0.0.2", station.server->port());
  outsider.send("/quillora/background", "red");
  EXPECT_TRUE(run_until([&] { return !outsider.receive(got); }));

  // A frame over the limit closes the connection; what follows it is never taken.
  Controller flooder("127.0.0.1", station.server->port());
  auto oversized = control::osc_frame(packet("/quillora/background", std::string(70'000, 'r').c_str()));
  const auto after = control::osc_frame(packet("/quillora/background", "red"));
  oversized.insert(oversized.end(), after.begin(), after.end());
  flooder.send_bytes(oversized);
  EXPECT_TRUE(run_until([&] { return !flooder.receive(got); }));

  Controller controller("127.0.0.1", station.server->port());
  controller.send("/quillora/marker-type", "tag");  // the last, to know the rest arrived
  ASSERT_TRUE(run_until([&] { return station.plate().marker_type.name() == "tag"; }));
  EXPECT_EQ(station.plate().background.text(), before);
  EXPECT_TRUE(got.empty());
}

// A SLIP peer's frames, written out as RFC 1055 spells them with END and ESC inside a
// message, change the plate, and its answers come back in SLIP.
TEST(OscTcpServer, SlipFramesBothWays) {
  constexpr std::uint8_t kEnd = 0xc0, kEscape = 0xdb;
  Station station;
  Controller controller("127.0.0.1", station.server->port());
  // marker-size as a float whose bytes are 42 c0 db 00: END and ESC, each escaped.
  std::vector<std::uint8_t> stream = {kEnd};
  const auto address = packet("/quillora/marker-size");
  stream.insert(stream.end(), address.begin(), address.end() - 4);  // the type tags come next
  stream.insert(stream.end(), {',', 'f', 0, 0, 0x42, kEscape, 0xdc, kEscape, 0xdd, 0x00, kEnd});
  // A peer that sends no END before its packet.
  const auto subscribe = packet("/quillora/stage-left/subscribe");
  stream.insert(stream.end(), subscribe.begin(), subscribe.end());
  stream.push_back(kEnd);
  controller.send_bytes(stream);

  const double size = std::bit_cast<float>(0x42c0db00u);
  std::map<std::string, std::string> got;
  ASSERT_TRUE(run_until([&] { return controller.receive(got) && got.size() == kStateValues; }));
  EXPECT_EQ(controller.framing(), control::OscFraming::slip);
  EXPECT_EQ(station.plate().marker_size.value(), size);
  EXPECT_EQ(got["/quillora/stage-left/marker-size"], std::to_string(static_cast<float>(size)));
  ASSERT_FALSE(station.core.submit(app::SetLock{true}, app::Source::command_line));
  EXPECT_TRUE(run_until([&] { return controller.receive(got) && got["/quillora/stage-left/lock"] == "1"; }));
}
