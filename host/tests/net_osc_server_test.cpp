#include "net/osc_server.hpp"
#include "support/quiet_window.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace quillora;

namespace {

// A state answer has one message per command but reset: every setting, fullscreen and the lock.
constexpr std::size_t kStateValues = app::kCommands.size() - 1;

using quillora::test_support::QuietWindow;
using quillora::test_support::run_until;

// A controller's UDP socket on a loopback address of its own.
class Controller {
 public:
  // The zeroed port lets the kernel choose one; the address is what matters, since the server's
  // allow list sees it as the sender.
  explicit Controller(const char* address) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in self{};
    self.sin_family = AF_INET;
    inet_pton(AF_INET, address, &self.sin_addr);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&self), sizeof self), 0);
  }
  ~Controller() { close(fd_); }

  // Sends the bytes as they are, so a test can pass a packet that liblo would not build.
  void send_bytes(int port, const void* bytes, std::size_t size, const char* address = "127.0.0.1") const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, address, &to.sin_addr);
    sendto(fd_, bytes, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }

  void send(int port, const char* path, const char* text = nullptr, const char* address = "127.0.0.1") const {
    lo_message message = lo_message_new();
    if (text != nullptr) lo_message_add_string(message, text);
    std::size_t size = 0;
    // With no buffer given, liblo allocates one with malloc, so it is released with free.
    void* bytes = lo_message_serialise(message, path, nullptr, &size);
    send_bytes(port, bytes, size, address);
    std::free(bytes);
    lo_message_free(message);
  }

  // Every message waiting, by path: the first argument as text.
  void receive(std::map<std::string, std::string>& got) const {
    char buffer[2048];
    while (true) {
      pollfd ready{fd_, POLLIN, 0};
      // A timeout of 0 returns at once when nothing waits. Blocking here would stop the main loop,
      // and with it the server that is to send the answer.
      if (poll(&ready, 1, 0) != 1) return;
      const ssize_t size = recv(fd_, buffer, sizeof buffer, 0);
      int result = 0;
      lo_message message = lo_message_deserialise(buffer, static_cast<std::size_t>(size), &result);
      ASSERT_NE(message, nullptr);
      const std::string path = lo_get_path(buffer, size);
      // Reads the first argument without checking that there is one: the messages received here
      // must carry at least one.
      const char type = lo_message_get_types(message)[0];
      lo_arg* value = lo_message_get_argv(message)[0];
      // Anything that is neither a string nor an int32 is read as a float. A later message for the
      // same path replaces the earlier one, so the map's size counts different paths, not
      // messages.
      got[path] = type == LO_STRING ? std::string(&value->s) : type == LO_INT32 ? std::to_string(value->i) : std::to_string(value->f);
      lo_message_free(message);
    }
  }

 private:
  int fd_;
};

struct Station {
  QuietWindow window;
  app::Core core{window};
  net::RefusalLog log;
  std::unique_ptr<net::OscServer> server;

  explicit Station(std::string_view allowed = "127.0.0.1/32", std::optional<std::string> group = std::nullopt, int port = 0,
                 std::function<std::chrono::steady_clock::time_point()> clock = std::chrono::steady_clock::now) {
    auto list = control::AllowList::parse(allowed);
    auto started =
        net::OscServer::start(core, {port, "stage-left", std::get<control::AllowList>(list), std::move(group), std::move(clock)}, log);
    server = std::move(std::get<std::unique_ptr<net::OscServer>>(started));
  }
  const app::Plate& plate() const { return core.state().plate; }
};

}  // namespace

TEST(OscServer, OscsendChangesThePlate) {
  Station station;
  const std::string port = std::to_string(station.server->port());
  gchar* argv[] = {const_cast<gchar*>("oscsend"), const_cast<gchar*>("127.0.0.1"), const_cast<gchar*>(port.c_str()),
                   const_cast<gchar*>("/quillora/stage-*/background"), const_cast<gchar*>("s"), const_cast<gchar*>("#FF0000"), nullptr};
  GError* error = nullptr;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, nullptr, &error))
      << (error ? error->message : "");
  EXPECT_TRUE(run_until([&] { return station.plate().background.text() == "#ff0000"; }));
}

TEST(OscServer, RefusedMessagesChangeNothing) {
  Station station;
  const int port = station.server->port();
  const Controller outsider("127.0.0.2");
  const Controller controller("127.0.0.1");
  const std::string before = station.plate().background.text();

  outsider.send(port, "/quillora/background", "red");                  // sender not allowed
  controller.send(port, "/quillora/stage-right/background", "red");    // another station's
  controller.send(port, "/quillora/background", "ultraviolet");        // refused value
  controller.send_bytes(port, "/quillora/background\0\0\0\0,s\0\0re", 28);  // malformed
  controller.send_bytes(port, "#bundle\0\0\0\0\0\0\0\0\1", 16);
  controller.send(port, "/quillora/marker-type", "tag");  // the last, to know the rest arrived
  ASSERT_TRUE(run_until([&] { return station.plate().marker_type.name() == "tag"; }));
  EXPECT_EQ(station.plate().background.text(), before);
}

TEST(OscServer, StateAndEveryChangeToSubscribers) {
  Station station;
  const int port = station.server->port();
  const Controller controller("127.0.0.1");
  std::map<std::string, std::string> got;

  controller.send(port, "/quillora/state");
  ASSERT_TRUE(run_until([&] {
    controller.receive(got);
    return got.size() == kStateValues;
  }));
  EXPECT_EQ(got["/quillora/stage-left/background"], station.plate().background.text());
  EXPECT_EQ(got["/quillora/stage-left/lock"], "0");

  // A subscriber hears of a change whatever made it.
  controller.send(port, "/quillora/stage-left/subscribe");
  ASSERT_TRUE(run_until([&] {
    controller.receive(got);
    return got.size() == kStateValues;
  }));
  ASSERT_FALSE(station.core.submit(app::SetLock{true}, app::Source::command_line));
  EXPECT_TRUE(run_until([&] {
    controller.receive(got);
    return got["/quillora/stage-left/lock"] == "1";
  }));

  controller.send(port, "/quillora/unsubscribe");
  controller.send(port, "/quillora/marker-type", "round");
  ASSERT_TRUE(run_until([&] { return station.plate().marker_type.name() == "round"; }));
  got.clear();
  ASSERT_FALSE(station.core.submit(app::SetLock{false}, app::Source::command_line));
  g_main_context_iteration(nullptr, FALSE);
  controller.receive(got);
  EXPECT_TRUE(got.empty());
}

// A hub's device answers and is followed by its own name, beside the station.
TEST(OscServer, ADevicesStateAndChangesGoToItsSubscribers) {
  QuietWindow window;
  app::Core station_core{window};
  app::Core phone{window};
  net::DeviceChanges changes;
  const auto subscription = phone.subscribe([&](const app::State&, app::Source) { changes.tell("phone-1"); });
  net::RefusalLog log;
  auto list = control::AllowList::parse("127.0.0.1/32");
  net::OscSettings settings{0, "stage-left", std::get<control::AllowList>(list), std::nullopt};
  settings.devices = [&] { return std::vector<net::NamedCore>{{"phone-1", &phone}}; };
  settings.device_changes = &changes;
  auto server = std::get<std::unique_ptr<net::OscServer>>(net::OscServer::start(station_core, std::move(settings), log));
  const int port = server->port();
  const Controller controller("127.0.0.1");
  std::map<std::string, std::string> got;

  controller.send(port, "/quillora/phone-1/subscribe");
  ASSERT_TRUE(run_until([&] {
    controller.receive(got);
    return got.size() == kStateValues;
  }));
  EXPECT_TRUE(got.contains("/quillora/phone-1/background"));
  got.clear();
  ASSERT_FALSE(phone.submit(app::SetLock{true}, app::Source::network));
  ASSERT_TRUE(run_until([&] {
    controller.receive(got);
    return got["/quillora/phone-1/lock"] == "1";
  }));
  // The station's changes are not the device's subscriber's.
  got.clear();
  ASSERT_FALSE(station_core.submit(app::SetLock{true}, app::Source::network));
  controller.send(port, "/quillora/phone-1/unsubscribe");
  controller.send(port, "/quillora/marker-type", "round");
  ASSERT_TRUE(run_until([&] { return phone.state().plate.marker_type.name() == "round"; }));
  g_main_context_iteration(nullptr, FALSE);
  controller.receive(got);
  EXPECT_TRUE(std::none_of(got.begin(), got.end(), [](const auto& entry) { return entry.first.starts_with("/quillora/stage-left/"); }));
  got.clear();
  ASSERT_FALSE(phone.submit(app::SetLock{false}, app::Source::network));
  g_main_context_iteration(nullptr, FALSE);
  controller.receive(got);
  EXPECT_TRUE(got.empty());
}

// The worst patterns the limits allow, one for other stations and one for this station, are
// answered as promptly as any message: a matcher that searches would hold the main loop,
// and with it the station, for good. 100 ms is a sanity bound, far above what they take.
TEST(OscServer, TheWorstPatternsAreAnsweredPromptly) {
  Station station;
  const int port = station.server->port();
  const Controller controller("127.0.0.1");
  std::string groups;
  for (int i = 0; i < 27; ++i) groups += "{,,,,,,,}";
  const std::string for_others = "/quillora/" + groups + "{,,,,,,,}x/state";
  const std::string for_this_station = "/quillora/" + groups + "stage-left/state";
  std::map<std::string, std::string> got;
  const auto sent = std::chrono::steady_clock::now();
  controller.send(port, for_others.c_str());
  controller.send(port, for_this_station.c_str());
  ASSERT_TRUE(run_until([&] {
    controller.receive(got);
    return got.size() == kStateValues;
  }));
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(100));
}

// A subscription lasts a minute from its last `subscribe`: sixteen subscribers fill the
// places, a seventeenth is refused until their time is up, and one renewed stays.
TEST(OscServer, SubscriptionsExpireUnlessRenewed) {
  auto now = std::chrono::steady_clock::now();
  Station station("127.0.0.1/32", std::nullopt, 0, [&] { return now; });
  const int port = station.server->port();
  std::vector<std::unique_ptr<Controller>> early;
  std::vector<std::map<std::string, std::string>> heard(16);
  for (int i = 0; i < 16; ++i) {
    early.push_back(std::make_unique<Controller>("127.0.0.1"));
    early.back()->send(port, "/quillora/subscribe");
  }
  const auto all_heard = [&](std::string_view path, const std::string& value) {
    return run_until([&] {
      for (int i = 0; i < 16; ++i) early[i]->receive(heard[i]);
      return std::all_of(heard.begin(), heard.end(), [&](auto& got) { return got[std::string(path)] == value; });
    });
  };
  ASSERT_TRUE(all_heard("/quillora/stage-left/lock", "0"));

  const Controller late("127.0.0.1");
  std::map<std::string, std::string> got;
  late.send(port, "/quillora/subscribe");  // refused: no place is free
  late.send(port, "/quillora/state");
  ASSERT_TRUE(run_until([&] {
    late.receive(got);
    return got.size() == kStateValues;
  }));
  got.clear();
  ASSERT_FALSE(station.core.submit(app::SetLock{true}, app::Source::command_line));
  ASSERT_TRUE(all_heard("/quillora/stage-left/lock", "1"));
  late.receive(got);
  EXPECT_TRUE(got.empty());

  now += std::chrono::seconds(30);
  heard[0].clear();
  early[0]->send(port, "/quillora/subscribe");
  ASSERT_TRUE(run_until([&] {
    early[0]->receive(heard[0]);
    return heard[0].size() == kStateValues;
  }));
  now += std::chrono::seconds(31);
  late.send(port, "/quillora/subscribe");
  ASSERT_TRUE(run_until([&] {
    late.receive(got);
    return got.size() == kStateValues;
  }));
  ASSERT_FALSE(station.core.submit(app::SetLock{false}, app::Source::command_line));
  ASSERT_TRUE(run_until([&] {
    early[0]->receive(heard[0]);
    late.receive(got);
    return heard[0]["/quillora/stage-left/lock"] == "0" && got["/quillora/stage-left/lock"] == "0";
  }));
  early[1]->receive(heard[1]);
  EXPECT_EQ(heard[1]["/quillora/stage-left/lock"], "1");
}

// Sixteen subscribers that go away (their ports closed) are dropped at the next change, as
// the port-unreachable answers to it come back, and their places are free again.
TEST(OscServer, SubscribersThatCannotBeReachedAreDropped) {
  Station station;
  const int port = station.server->port();
  {
    std::vector<std::unique_ptr<Controller>> gone;
    std::vector<std::map<std::string, std::string>> heard(16);
    for (int i = 0; i < 16; ++i) {
      gone.push_back(std::make_unique<Controller>("127.0.0.1"));
      gone.back()->send(port, "/quillora/subscribe");
    }
    ASSERT_TRUE(run_until([&] {
      for (int i = 0; i < 16; ++i) gone[i]->receive(heard[i]);
      return std::all_of(heard.begin(), heard.end(), [](const auto& got) { return got.size() == kStateValues; });
    }));
  }
  const Controller late("127.0.0.1");
  std::map<std::string, std::string> got;
  bool locked = false;
  // Each round makes a change, which is sent to whoever is still subscribed, and asks again.
  ASSERT_TRUE(run_until([&] {
    locked = !locked;
    EXPECT_FALSE(station.core.submit(app::SetLock{.value = locked}, app::Source::command_line));
    late.send(port, "/quillora/subscribe");
    late.receive(got);
    return got.size() == kStateValues;
  }));
  ASSERT_FALSE(station.core.submit(app::SetMarkerType{decltype(app::Plate::marker_type)("square")}, app::Source::command_line));
  EXPECT_TRUE(run_until([&] {
    late.receive(got);
    return got["/quillora/stage-left/marker-type"] == "square";
  }));
}

TEST(OscServer, APortInUseIsOneLine) {
  Station station;
  QuietWindow window;
  app::Core core(window);
  net::RefusalLog log;
  const auto second = net::OscServer::start(core, {station.server->port(), "other", control::AllowList::loopback(), std::nullopt}, log);
  ASSERT_TRUE(std::holds_alternative<net::ListenFailure>(second));
  const auto& failure = std::get<net::ListenFailure>(second);
  EXPECT_NE(failure.message.find("OSC port " + std::to_string(station.server->port())), std::string::npos);
  EXPECT_EQ(failure.message.find('\n'), std::string::npos);
  EXPECT_EQ(failure.cause, "in use by another program");
  EXPECT_EQ(failure.message.find("cannot find free port"), std::string::npos) << failure.message;
}

// What the sheet and the control page show of a listen failure, from the errno.
TEST(ListenFailure, NamesTheCause) {
  const struct {
    int error;
    const char* cause;  // empty: no short words, the line says the system's
    const char* line;
  } cases[] = {
      {EADDRINUSE, "in use by another program", "HTTP port 80 cannot be used: in use by another program"},
      {EACCES, "permission refused (ports below 1024 need privileges)", "HTTP port 80 cannot be used: permission refused"},
      {EADDRNOTAVAIL, "no such address on this computer", "HTTP port 80 cannot be used: no such address on this computer"},
      {ENOBUFS, "", "HTTP port 80 cannot be used: No buffer space available"},
  };
  for (const auto& c : cases) {
    const auto failure = net::socket_failure("HTTP port 80", c.error);
    EXPECT_EQ(failure.cause, c.cause);
    EXPECT_TRUE(failure.message.starts_with(c.line)) << failure.message;
  }
}

// The group cannot be joined: the reason is the line, not a port in use.
TEST(OscServer, AGroupThatCannotBeJoinedIsNoPortInUse) {
  QuietWindow window;
  app::Core core(window);
  net::RefusalLog log;
  const auto started = net::OscServer::start(core, {0, "stage-left", control::AllowList::loopback(), "10.1.2.3"}, log);
  ASSERT_TRUE(std::holds_alternative<net::ListenFailure>(started));
  const auto& failure = std::get<net::ListenFailure>(started);
  EXPECT_TRUE(failure.cause.empty()) << failure.cause;
  EXPECT_NE(failure.message.find("OSC multicast group 10.1.2.3"), std::string::npos) << failure.message;
  EXPECT_NE(failure.message.find("Invalid argument"), std::string::npos) << failure.message;
}

// Stations in one multicast group share its port: one packet reaches each of them, and each
// still checks its sender. Sent from this computer, the packet leaves by the default route,
// so its sender is this computer's own network address.
TEST(OscServer, OnePacketToTheMulticastGroupReachesEveryStation) {
  const char* group = "239.255.42.99";
  Station first("0.0.0.0/0", group);
  const int port = first.server->port();
  Station second("0.0.0.0/0", group, port);
  Station loopback_only("127.0.0.0/8", group, port);
  const Controller controller("0.0.0.0");
  controller.send(port, "/quillora/background", "red", group);
  EXPECT_TRUE(run_until([&] { return first.plate().background.text() == "#ff0000" && second.plate().background.text() == "#ff0000"; }));
  // The kernel queued the packet for every member at once: it waits to be read, if at all.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_NE(loopback_only.plate().background.text(), "#ff0000");
}
