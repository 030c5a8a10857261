#include "net/http_server.hpp"
#include "net/osc_server.hpp"
#include "net/osc_tcp_server.hpp"
#include "support/quiet_window.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <lo/lo.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

// The servers' accepting side, through the HTTP and OSC-over-TCP servers with lowered limits:
// connections that never finish are closed, the caps leave room for a request that does, a
// stream lives on, and a listening socket that stops listening is opened again.

using namespace quillora;
using namespace std::chrono_literals;

namespace {

using quillora::test_support::QuietWindow;
using quillora::test_support::run_until;

const std::string kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// A TCP connection of the test's own, from `from` (a loopback address) to the server.
class Client {
 public:
  Client(const char* from, const char* to, int port) {
    const bool v6 = std::string_view(to).find(':') != std::string_view::npos;
    fd_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    sockaddr_storage self{}, server{};
    socklen_t length = 0;
    if (v6) {
      auto& a = reinterpret_cast<sockaddr_in6&>(self);
      a.sin6_family = AF_INET6;
      inet_pton(AF_INET6, from, &a.sin6_addr);
      auto& b = reinterpret_cast<sockaddr_in6&>(server);
      b.sin6_family = AF_INET6;
      b.sin6_port = htons(static_cast<std::uint16_t>(port));
      inet_pton(AF_INET6, to, &b.sin6_addr);
      length = sizeof(sockaddr_in6);
    } else {
      auto& a = reinterpret_cast<sockaddr_in&>(self);
      a.sin_family = AF_INET;
      inet_pton(AF_INET, from, &a.sin_addr);
      auto& b = reinterpret_cast<sockaddr_in&>(server);
      b.sin_family = AF_INET;
      b.sin_port = htons(static_cast<std::uint16_t>(port));
      inet_pton(AF_INET, to, &b.sin_addr);
      length = sizeof(sockaddr_in);
    }
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&self), length), 0) << from;
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&server), length) == 0;
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client() { close(fd_); }

  bool connected() const { return connected_; }
  void send(std::string_view bytes) const { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  void send(const std::vector<std::uint8_t>& bytes) const { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Reads what waits (into `got`); true once the server has closed the connection.
  bool closed_by_server(std::string* got = nullptr) {
    char buffer[4096];
    while (true) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 0) != 1) return false;
      const ssize_t size = recv(fd_, buffer, sizeof buffer, 0);
      if (size <= 0) return true;
      if (got != nullptr) got->append(buffer, static_cast<std::size_t>(size));
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// The status of a keyed GET /state, with the main loop running: 0 when it got no answer.
int keyed_state(const std::string& host, int port) {
  const std::string url = "http://" + host + ":" + std::to_string(port) + "/state";
  const std::string bearer = "Authorization: Bearer " + kKey;
  const char* argv[] = {"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "5", "-H", bearer.c_str(), url.c_str(), nullptr};
  GSubprocess* process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr);
  if (process == nullptr) return 0;
  struct Result {
    bool done = false;
    std::string out;
  } result;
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
  return std::atoi(result.out.c_str());
}

// Runs the main loop for a while: what a test waits out is the deadline itself.
void run_for(std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  run_until([&] { return std::chrono::steady_clock::now() >= until; });
}

// The process's listening sockets on `port`.
std::vector<int> listening_on(int port) {
  std::vector<int> found;
  DIR* folder = opendir("/proc/self/fd");
  while (const dirent* entry = readdir(folder)) {
    const int fd = std::atoi(entry->d_name);
    int listening = 0;
    socklen_t size = sizeof listening;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (fd <= 2 || getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening == 0) continue;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
    const int bound = address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port)
                                                    : ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
    if (bound == port) found.push_back(fd);
  }
  closedir(folder);
  return found;
}

struct HttpStation {
  QuietWindow window;
  app::Core core{window};
  net::RefusalLog log;
  std::unique_ptr<net::HttpServer> server;

  explicit HttpStation(control::ConnectionLimits limits) {
    auto started = net::HttpServer::start(core, {0, "stage-left", kKey, limits}, log);
    server = std::move(std::get<std::unique_ptr<net::HttpServer>>(started));
  }
  int port() const { return server->port(); }
};

}  // namespace

TEST(HttpListener, UnfinishedRequestsAreClosedAndKeyedOnesAnsweredWhileTheyHoldEveryPlace) {
  HttpStation station({8, 2, 1500ms, 1500ms, 5s, true});
  // Headers begun and never finished, from many addresses and from each family's loopback.
  std::vector<std::unique_ptr<Client>> flood;
  for (int i = 0; i < 12; ++i) {
    const std::string from = "127.0.0." + std::to_string(10 + i);
    flood.push_back(std::make_unique<Client>(from.c_str(), "127.0.0.1", station.port()));
  }
  for (int i = 0; i < 4; ++i) flood.push_back(std::make_unique<Client>("::1", "::1", station.port()));
  for (const auto& client : flood) {
    ASSERT_TRUE(client->connected());
    client->send("GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  }
  // A request that comes whole takes the place of the oldest unfinished one, on either family.
  EXPECT_EQ(keyed_state("127.0.0.1", station.port()), 200);
  EXPECT_EQ(keyed_state("[::1]", station.port()), 200);
  // Every unfinished connection is closed: over the caps at once, the rest at their deadline.
  EXPECT_TRUE(run_until([&] {
    return std::all_of(flood.begin(), flood.end(), [](const auto& client) { return client->closed_by_server(); });
  }));
  EXPECT_EQ(keyed_state("127.0.0.1", station.port()), 200);
}

TEST(HttpListener, AStreamOutlivesEveryDeadline) {
  HttpStation station({8, 4, 300ms, 300ms, 300ms, true});
  Client stream("127.0.0.1", "127.0.0.1", station.port());
  stream.send("GET /changes HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
              "Authorization: Bearer " + kKey + "\r\n\r\n");
  std::string got;
  ASSERT_TRUE(run_until([&] { return stream.closed_by_server(&got) || got.find("\"lock\":false") != std::string::npos; }));
  ASSERT_NE(got.find("101 Switching Protocols"), std::string::npos) << got;
  run_for(1500ms);
  ASSERT_FALSE(station.core.submit(app::SetLock{true}, app::Source::command_line));
  EXPECT_TRUE(run_until([&] { return stream.closed_by_server(&got) || got.find("\"lock\":true") != std::string::npos; }));
  EXPECT_NE(got.find("\"lock\":true"), std::string::npos);
}

TEST(HttpListener, ASocketThatStopsListeningIsOpenedAgainOnItsPort) {
  HttpStation station(net::kHttpLimits);
  const auto sockets = listening_on(station.port());
  ASSERT_EQ(sockets.size(), 2u);  // IPv4 and IPv6
  // Behind the server's back, as an accept watch dropped by the library once was.
  for (const int fd : sockets) shutdown(fd, SHUT_RDWR);
  ASSERT_TRUE(listening_on(station.port()).empty());
  EXPECT_TRUE(run_until([&] { return listening_on(station.port()).size() == 2; }));
  EXPECT_EQ(keyed_state("127.0.0.1", station.port()), 200);
  EXPECT_EQ(keyed_state("[::1]", station.port()), 200);
}

namespace {

std::vector<std::uint8_t> osc_packet(const char* path) {
  lo_message message = lo_message_new();
  std::size_t size = 0;
  void* bytes = lo_message_serialise(message, path, nullptr, &size);
  std::vector<std::uint8_t> serialised(static_cast<std::uint8_t*>(bytes), static_cast<std::uint8_t*>(bytes) + size);
  std::free(bytes);
  lo_message_free(message);
  return control::osc_frame(serialised);
}

}  // namespace

TEST(OscTcpListener, ConnectionsThatNeverFinishAFrameCloseAndAQuietControllerStays) {
  QuietWindow window;
  app::Core core(window);
  net::RefusalLog log;
  auto started = net::OscTcpServer::start(core, {0, "stage-left", control::AllowList::loopback(), {4, 4, 500ms, 1h, 1h, false}}, log);
  auto server = std::move(std::get<std::unique_ptr<net::OscTcpServer>>(started));
  Client controller("127.0.0.1", "127.0.0.1", server->port());
  controller.send(osc_packet("/quillora/stage-left/state"));
  std::string answers;
  ASSERT_TRUE(run_until([&] { return controller.closed_by_server(&answers) || answers.find("/quillora/stage-left/lock") != std::string::npos; }));

  Client silent("127.0.0.1", "127.0.0.1", server->port());
  Client halfway("127.0.0.1", "127.0.0.1", server->port());
  halfway.send(std::string_view("\0\0", 2));
  EXPECT_TRUE(run_until([&] { return silent.closed_by_server() && halfway.closed_by_server(); }));
  // Long past the deadline of a first frame, the controller that sent one is still heard.
  answers.clear();
  controller.send(osc_packet("/quillora/stage-left/state"));
  EXPECT_TRUE(run_until([&] { return controller.closed_by_server(&answers) || answers.find("/quillora/stage-left/lock") != std::string::npos; }));
  EXPECT_NE(answers.find("/quillora/stage-left/lock"), std::string::npos);
}

namespace {

// The address this process's socket of `type` on `port` is bound to ("127.0.0.1").
std::string bound_address(int type, int port) {
  std::string found;
  DIR* folder = opendir("/proc/self/fd");
  while (const dirent* entry = readdir(folder)) {
    const int fd = std::atoi(entry->d_name);
    int kind = 0;
    socklen_t size = sizeof kind;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (fd <= 2 || getsockopt(fd, SOL_SOCKET, SO_TYPE, &kind, &size) != 0 || kind != type) continue;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET) continue;
    if (ntohs(address.sin_port) != port) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    found = text;
  }
  closedir(folder);
  return found;
}

}  // namespace

// OSC has no key: when only this computer may send, nothing else can even reach the port.
TEST(OscListeners, OnlyThisComputerListensOnLoopbackAndNamedNetworksEverywhere) {
  QuietWindow window;
  app::Core core(window);
  net::RefusalLog log;
  for (const auto& [ranges, address] : {std::pair{"127.0.0.1/32", "127.0.0.1"}, std::pair{"127.0.0.1,192.0.2.0/24", "0.0.0.0"}}) {
    const auto allowed = std::get<control::AllowList>(control::AllowList::parse(ranges));
    auto udp = net::OscServer::start(core, {0, "stage-left", allowed, std::nullopt}, log);
    EXPECT_EQ(bound_address(SOCK_DGRAM, std::get<std::unique_ptr<net::OscServer>>(udp)->port()), address) << ranges;
    auto tcp = net::OscTcpServer::start(core, {0, "stage-left", allowed}, log);
    EXPECT_EQ(bound_address(SOCK_STREAM, std::get<std::unique_ptr<net::OscTcpServer>>(tcp)->port()), address) << ranges;
  }
}
