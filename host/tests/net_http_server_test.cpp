#include "net/http_server.hpp"
#include "control/signing.hpp"
#include "control/state_update.hpp"
#include "support/quiet_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace quillora;

namespace {

using quillora::test_support::QuietWindow;
using quillora::test_support::run_until;

const std::string kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

struct Reply {
  int status = 0;
  nlohmann::json body;
  std::string text;  // all curl wrote before the status (headers too, with -D -)
};

// curl, run while the main loop serves it: its status and JSON body.
Reply curl(std::vector<std::string> arguments) {
  std::vector<const char*> argv = {"curl", "-s", "-w", "\n%{http_code}"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
  EXPECT_NE(process, nullptr) << (error ? error->message : "");
  if (process == nullptr) return {};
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
  const auto newline = result.out.rfind('\n');
  Reply reply;
  reply.status = std::stoi(result.out.substr(newline + 1));
  reply.text = result.out.substr(0, newline);
  reply.body = nlohmann::json::parse(reply.text, nullptr, false);
  return reply;
}

struct Station {
  QuietWindow window;
  app::Core core{window};
  net::RefusalLog log;
  std::unique_ptr<net::HttpServer> server;
  std::string url;

  explicit Station(const std::string& key = kKey, std::string name = "stage-left") {
    auto started = net::HttpServer::start(core, {0, std::move(name), key}, log);
    server = std::move(std::get<std::unique_ptr<net::HttpServer>>(started));
    url = "http://127.0.0.1:" + std::to_string(server->port());
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(server->port()); }
};

const std::string kBearer = "Authorization: Bearer " + kKey;
const std::string kJson = "Content-Type: application/json";

// A session opened on a station as a control page opens one: its key, if the station proved it
// holds this key, and the signatures it makes.
struct Session {
  std::string id;
  control::Digest key{};
  bool proven = false;
  std::uint64_t counter = 0;

  Session(const Station& station, const std::string& key_text = kKey) {
    const std::string nonce(64, 'c');
    const Reply got = curl({"-X", "POST", "--data", R"({"nonce":")" + nonce + R"("})", station.url + "/session"});
    EXPECT_EQ(got.status, 200) << got.text;
    id = got.body.value("session", "");
    key = control::session_key(control::page_key(key_text), nonce, id);
    const auto proof = control::read_hex(got.body.value("proof", ""));
    proven = proof && control::same_digest(*proof, control::station_proof(key, station.host()));
  }
  std::string token(std::string_view method, const std::string& host, std::string_view path, std::string_view body = "") {
    ++counter;
    return id + "." + std::to_string(counter) + "." + control::hex(control::request_mac(key, {method, host, path, counter, body}));
  }
};

// curl's answer header of that name, without the line's end.
std::string answer_header(const Reply& reply, const std::string& name) {
  const auto at = reply.text.find(name + ": ");
  if (at == std::string::npos) return {};
  const auto start = at + name.size() + 2;
  return reply.text.substr(start, reply.text.find('\r', start) - start);
}

// The body after curl's -D - headers.
std::string answer_body(const Reply& reply) { return reply.text.substr(reply.text.find("\r\n\r\n") + 4); }

}  // namespace

TEST(HttpServer, StateAndPartialUpdatesWithTheKey) {
  Station station;
  Reply got = curl({"-H", kBearer, station.url + "/state"});
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body["background"], station.core.state().plate.background.text());
  EXPECT_EQ(got.body["marker-colour"], "#000000");  // the default black, spelt as every colour is

  got = curl({"-X", "PATCH", "-H", kBearer, "-H", "Origin: " + station.url, "-H", "Content-Type: application/json; charset=utf-8",
              "--data", R"({"background":"red","lock":true})", station.url + "/state"});
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body["background"], "#ff0000");
  EXPECT_EQ(station.core.state().plate.background.text(), "#ff0000");
  EXPECT_TRUE(station.core.state().locked);

  got = curl({"-X", "POST", "-H", kBearer, "-H", "Content-Type: Application/JSON", "--data", R"({"background":"blue","marker-colour":"#FFF"})",
              station.url + "/state"});
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body["background"], "#0047bb");
  EXPECT_EQ(got.body["marker-colour"], "#ffffff");

  got = curl({"-X", "POST", "-H", kBearer, station.url + "/reset"});
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(station.core.state().plate, app::Plate{});
}

TEST(HttpServer, RefusalsChangeNothing) {
  Station station;
  const app::State before = station.core.state();
  const std::string update = R"({"background":"red"})";
  const std::string state = station.url + "/state";
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* field;  // named in the answer, when one is at fault
  } cases[] = {
      {{"-X", "PATCH", "--data", update, state}, 401, nullptr},
      {{"-X", "PATCH", "-H", "Authorization: Bearer " + std::string(64, '0'), "-H", kJson, "--data", update, state}, 401, nullptr},
      {{"-X", "PATCH", "-H", kBearer, "-H", kJson, "-H", "Origin: http://evil.example", "--data", update, state}, 403, nullptr},
      {{"-X", "PATCH", "-H", kBearer, "-H", kJson, "-H", "Host: evil.example", "--data", update, state}, 403, nullptr},
      // Names whoever answers on the network for them: not this machine's for sure.
      {{"-X", "PATCH", "-H", kBearer, "-H", kJson, "-H", "Host: stage-left.local", "--data", update, state}, 403, nullptr},
      {{"-X", "PATCH", "-H", kBearer, "-H", kJson, "-H", std::string("Host: ") + g_get_host_name() + ".local", "--data", update, state}, 403, nullptr},
      {{"-X", "PATCH", "-H", kBearer, "-H", kJson, "-H", std::string("Host: ") + g_get_host_name() + ":9080", "--data", update, state}, 403, nullptr},
      {{"-X", "PATCH", "-H", kBearer, "-H", kJson, "-H", "Origin: http://stage-left.local:9080", "--data", update, state}, 403, nullptr},
      {{"-X", "PATCH", "-H", kBearer, "-H", kJson, "--data", "{\"background\":", state}, 400, "body"},
      {{"-X", "PATCH", "-H", kBearer, "-H", kJson, "--data", R"({"background":"red","marker-size":5})", state}, 400, "marker-size"},
      {{"-X", "PATCH", "-H", kBearer, "-H", kJson, "--data", R"({"colour":"red"})", state}, 400, "colour"},
      {{"-X", "PATCH", "-H", kBearer, "-H", kJson, "--data", "{\"background\":\"red\"," + std::string(20000, ' ') + "}", state}, 413, nullptr},
      {{"-X", "PATCH", "-H", kBearer, "-H", kJson, "-H", "Transfer-Encoding: chunked", "--data", update, state}, 411, nullptr},
      // JSON sent as a form (curl's --data alone), as text, or with no type at all.
      {{"-X", "PATCH", "-H", kBearer, "--data", update, state}, 415, nullptr},
      {{"-X", "POST", "-H", kBearer, "-H", "Content-Type: text/plain", "--data", update, state}, 415, nullptr},
      {{"-X", "PATCH", "-H", kBearer, "-H", "Content-Type:", "--data", update, state}, 415, nullptr},
      {{"-X", "PATCH", "-H", kBearer, "-H", "Content-Type: application/jsonp", "--data", update, state}, 415, nullptr},
      {{"-X", "POST", station.url + "/reset"}, 401, nullptr},
      {{"-X", "DELETE", "-H", kBearer, state}, 405, nullptr},
  };
  for (const auto& c : cases) {
    const Reply got = curl(c.arguments);
    EXPECT_EQ(got.status, c.status) << c.arguments[c.arguments.size() - 2];
    EXPECT_TRUE(got.body.contains("error")) << got.body.dump();
    if (c.field != nullptr) {
      EXPECT_EQ(got.body.value("field", ""), c.field);
    }
    EXPECT_EQ(got.body.dump().find(kKey), std::string::npos);
  }
  EXPECT_EQ(station.core.state(), before);
}

TEST(HttpServer, APortInUseIsOneLine) {
  Station station;
  QuietWindow window;
  app::Core core(window);
  net::RefusalLog log;
  const auto second = net::HttpServer::start(core, {station.server->port(), "other", kKey}, log);
  ASSERT_TRUE(std::holds_alternative<net::ListenFailure>(second));
  EXPECT_NE(std::get<net::ListenFailure>(second).message.find("HTTP port " + std::to_string(station.server->port())), std::string::npos);
  EXPECT_EQ(std::get<net::ListenFailure>(second).cause, "in use by another program");
}

namespace {

// A WebSocket client on /changes: every text it gets, or the error that ended its handshake.
struct Listener {
  SoupSession* session = soup_session_new();
  SoupWebsocketConnection* connection = nullptr;
  bool finished = false;
  std::string error;
  std::vector<nlohmann::json> got;

  // The key as a Bearer header, or a protocol offered beside "quillora" as a browser does.
  Listener(const std::string& url, const char* key, const std::string& offered = {}) {
    SoupMessage* message = soup_message_new("GET", (url + "/changes").c_str());
    char* protocols[] = {const_cast<char*>("quillora"), const_cast<char*>(offered.c_str()), nullptr};
    if (key != nullptr) {
      soup_message_headers_replace(soup_message_get_request_headers(message), "Authorization", (std::string("Bearer ") + key).c_str());
    }
    soup_session_websocket_connect_async(
        session, message, nullptr, offered.empty() ? nullptr : protocols, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto& self = *static_cast<Listener*>(data);
          GError* error = nullptr;
          self.connection = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
          if (error != nullptr) self.error = error->message;
          g_clear_error(&error);
          if (self.connection != nullptr) {
            g_signal_connect(self.connection, "message", G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* bytes, gpointer data) {
                               gsize size = 0;
                               const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                               static_cast<Listener*>(data)->got.push_back(nlohmann::json::parse(std::string(text, size)));
                             }),
                             &self);
          }
          self.finished = true;
        },
        this);
    g_object_unref(message);
  }
  ~Listener() {
    if (connection != nullptr) g_object_unref(connection);
    g_object_unref(session);
  }
};

}  // namespace

TEST(HttpServer, WebSocketGetsEveryChangeWithTheKeyOnly) {
  Station station;
  Listener refused(station.url, nullptr);
  Listener listener(station.url, kKey.c_str());
  ASSERT_TRUE(run_until([&] { return refused.finished && listener.finished && listener.got.size() >= 1; }));
  EXPECT_EQ(refused.connection, nullptr);
  EXPECT_EQ(listener.got[0]["lock"], false);

  const std::size_t before = listener.got.size();
  ASSERT_FALSE(station.core.submit(app::SetLock{true}, app::Source::command_line));
  ASSERT_TRUE(run_until([&] { return listener.got.size() > before; }));
  EXPECT_EQ(listener.got[before]["lock"], true);
}

TEST(HttpServer, WebSocketTakesASignatureAsAnOfferedProtocolAndBeatsWhileQuiet) {
  Station station;
  Session session(station);
  ASSERT_TRUE(session.proven);
  const std::string good = "quillora-auth." + session.token("GET", station.host(), "/changes");
  Listener replayed(station.url, nullptr, good);
  Listener listener(station.url, nullptr, good);
  Listener key_offered(station.url, nullptr, "quillora-key." + kKey);
  Listener other_path(station.url, nullptr, "quillora-auth." + session.token("GET", station.host(), "/state"));
  ASSERT_TRUE(run_until([&] { return replayed.finished && listener.finished && key_offered.finished && other_path.finished; }));
  // One of the two offering the same signature got in; the key itself opens nothing.
  EXPECT_EQ((replayed.connection != nullptr) + (listener.connection != nullptr), 1);
  EXPECT_EQ(key_offered.connection, nullptr);
  EXPECT_EQ(other_path.connection, nullptr);
  Listener& open = listener.connection != nullptr ? listener : replayed;
  // The plain protocol is chosen; the signature is never echoed.
  EXPECT_STREQ(soup_websocket_connection_get_protocol(open.connection), "quillora");
  // With no change, the state comes again, so a page can tell a silent station from a quiet one.
  const auto since = std::chrono::steady_clock::now();
  ASSERT_TRUE(run_until([&] { return open.got.size() >= 2; }, std::chrono::seconds(10)));
  EXPECT_GT(std::chrono::steady_clock::now() - since, std::chrono::milliseconds(1000));
  EXPECT_EQ(open.got[1], open.got[0]);
}

TEST(HttpServer, SignedRequestsPassOnceAndTheirAnswersCarryAProof) {
  Station station;
  Session session(station);
  ASSERT_TRUE(session.proven);
  Session stranger(station, std::string(64, 'b'));
  EXPECT_FALSE(stranger.proven);  // a page of another set sees this station cannot prove it
  const std::string state = station.url + "/state";
  const std::string body = R"({"background":"red"})";
  const std::string token = session.token("PATCH", station.host(), "/state", body);
  Reply got = curl({"-X", "PATCH", "-D", "-", "-H", "Authorization: Quillora " + token, "-H", kJson, "--data", body, state});
  EXPECT_EQ(got.status, 200) << got.text;
  EXPECT_EQ(station.core.state().plate.background.text(), "#ff0000");
  const std::string proof = answer_header(got, "Quillora-Proof");
  EXPECT_EQ(proof, control::hex(control::answer_proof(session.key, session.counter, 200, answer_body(got)))) << got.text;

  const app::State before = station.core.state();
  const std::string lock = R"({"lock":true})";
  const std::string other_host = "localhost:" + std::to_string(station.server->port());
  const struct {
    const char* what;
    std::string authorization, body;
  } refused[] = {
      {"replayed", "Quillora " + token, body},
      {"a tampered body", "Quillora " + session.token("PATCH", station.host(), "/state", body), lock},
      {"signed for another Host", "Quillora " + session.token("PATCH", other_host, "/state", lock), lock},
      {"of another set", "Quillora " + stranger.token("PATCH", station.host(), "/state", lock), lock},
      {"in no session", "Quillora " + std::string(64, '1') + ".1." + std::string(64, '2'), lock},
  };
  for (const auto& c : refused) {
    got = curl({"-X", "PATCH", "-D", "-", "-H", "Authorization: " + c.authorization, "-H", kJson, "--data", c.body, state});
    EXPECT_EQ(got.status, 401) << c.what;
    EXPECT_EQ(answer_header(got, "Quillora-Proof"), "") << c.what;
  }
  EXPECT_EQ(station.core.state(), before);
  // A refusal after the signature passed is proven too, so the page believes its reason.
  got = curl({"-X", "PATCH", "-D", "-", "-H", "Authorization: Quillora " + session.token("PATCH", station.host(), "/state", R"({"colour":1})"),
              "-H", kJson, "--data", R"({"colour":1})", state});
  EXPECT_EQ(got.status, 400);
  EXPECT_EQ(answer_header(got, "Quillora-Proof"), control::hex(control::answer_proof(session.key, session.counter, 400, answer_body(got))));
  // Scripts keep the Bearer header; a bad session request is refused.
  EXPECT_EQ(curl({"-H", kBearer, state}).status, 200);
  EXPECT_EQ(curl({"-X", "POST", "--data", R"({"nonce":"12"})", station.url + "/session"}).status, 400);
  EXPECT_EQ(curl({"-X", "POST", "-H", "Host: stage-left.local", "--data", R"({"nonce":")" + std::string(64, 'c') + R"("})", station.url + "/session"}).status, 403);
}

TEST(HttpServer, ControlPageForAnyoneOnThisMachinesNamesOnly) {
  Station station;
  EXPECT_EQ(curl({station.url + "/"}).status, 401);  // no page to give: nothing without the key
  station.server->serve_page_files([](std::string_view key) -> std::optional<std::string> {
    if (key == "/control.html") return std::string("<!DOCTYPE html><title>plates</title>");
    return std::nullopt;
  });
  Reply got = curl({"-D", "-", station.url + "/"});
  EXPECT_EQ(got.status, 200);
  EXPECT_NE(got.text.find("<title>plates</title>"), std::string::npos);
  EXPECT_NE(got.text.find("Content-Type: text/html; charset=utf-8"), std::string::npos) << got.text;
  EXPECT_NE(got.text.find("frame-ancestors 'none'"), std::string::npos) << got.text;
  EXPECT_EQ(curl({"-H", "Host: evil.example", station.url + "/"}).status, 403);
  // A page file the build lacks, and everything else of the embedded content.
  EXPECT_EQ(curl({station.url + "/_bundle/static/js/web/control-abc.js"}).status, 404);
  EXPECT_EQ(curl({station.url + "/index.html"}).status, 401);
}

TEST(HttpServer, OnlyTheControlPagesOfStationsThatProvedTheKeyMayAsk) {
  Station station;
  Station stage(kKey, "stage-right");
  Station spoof(std::string(64, 'b'), "spoof");
  const app::State before = station.core.state();
  const std::string state = station.url + "/state";
  const std::vector<std::string> preflight = {"-X", "OPTIONS", "-D", "-", "-H", "Access-Control-Request-Method: PATCH", state};
  auto with_origin = [](std::vector<std::string> arguments, const std::string& origin) {
    arguments.insert(arguments.begin(), {"-H", "Origin: " + origin});
    return arguments;
  };
  // Before discovery finds it, its page is any other site's.
  EXPECT_EQ(curl(with_origin(preflight, stage.url)).status, 403);

  const auto port = [](const Station& p) { return static_cast<unsigned>(p.server->port()); };
  station.server->set_found_stations({{"spoof", "127.0.0.1", 9000, port(spoof), false},
                                  {"stage-left", "127.0.0.1", 9000, port(station), true},
                                  {"stage-right", "127.0.0.1", 9000, port(stage), false}});
  Reply listed;
  ASSERT_TRUE(run_until([&] {
    listed = curl({"-H", kBearer, station.url + "/plates"});
    return listed.body["plates"][2].value("proven", false);
  }));
  EXPECT_EQ(listed.body["self"], "stage-left");
  EXPECT_EQ(listed.body["plates"][0]["proven"], false);  // announced itself, cannot prove the key
  EXPECT_EQ(listed.body["plates"][1]["proven"], true);

  Reply got = curl(with_origin(preflight, stage.url));
  EXPECT_EQ(got.status, 204);
  EXPECT_NE(got.text.find("Access-Control-Allow-Origin: " + stage.url), std::string::npos) << got.text;
  EXPECT_NE(got.text.find("Access-Control-Allow-Headers: Authorization, Content-Type"), std::string::npos) << got.text;
  EXPECT_EQ(curl(with_origin(preflight, spoof.url)).status, 403);
  EXPECT_EQ(curl(with_origin({"-X", "PATCH", "-H", kBearer, "--data", R"({"lock":true})", state}, spoof.url)).status, 403);
  EXPECT_EQ(station.core.state(), before);

  got = curl(with_origin({"-X", "PATCH", "-D", "-", "--data", R"({"lock":true})", state}, stage.url));
  EXPECT_EQ(got.status, 401);
  EXPECT_NE(got.text.find("Access-Control-Allow-Origin: " + stage.url), std::string::npos) << got.text;
  EXPECT_NE(got.text.find("Access-Control-Expose-Headers: Quillora-Proof"), std::string::npos) << got.text;
  EXPECT_EQ(station.core.state(), before);
  got = curl(with_origin({"-X", "PATCH", "-H", kBearer, "-H", kJson, "--data", R"({"lock":true})", state}, stage.url));
  EXPECT_EQ(got.status, 200);
  EXPECT_TRUE(station.core.state().locked);
  EXPECT_EQ(curl({station.url + "/plates"}).status, 401);
}

namespace {

TEST(HttpServer, DevicesReachTheirJoinAddressAndPageWithoutTheKeyAndPlatesGoByName) {
  net::RefusalLog hub_log;
  auto hub = net::DeviceHub::make({.station_name = "stage-left"}, hub_log);
  ASSERT_NE(hub, nullptr);
  Station station;
  station.server->serve_page_files([](std::string_view key) -> std::optional<std::string> {
    if (key == "/index.html") return "<html>plate</html>";
    return std::nullopt;
  });
  station.server->serve_devices(*hub);
  const std::string code = hub->code().text();

  const Reply join = curl({"-D", "-", "-o", "/dev/null", station.url + "/join/" + code});
  EXPECT_EQ(join.status, 303);
  EXPECT_NE(join.text.find("Location: /device/#join=" + code), std::string::npos) << join.text;
  EXPECT_EQ(curl({station.url + "/join/ZZZZZZZZ"}).status, 404);
  const Reply page = curl({station.url + "/device/"});
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.text, "<html>plate</html>");
  EXPECT_EQ(curl({station.url + "/device/missing.js"}).status, 404);
  // The socket opens only from the station's own page, offering a code or a token; one of the
  // right shape that is refused is told so after the upgrade, by a close code a browser reads.
  const auto socket = [&](const std::string& protocol, const std::string& origin) {
    return curl({"-H", "Connection: Upgrade", "-H", "Upgrade: websocket", "-H", "Sec-WebSocket-Version: 13", "-H",
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==", "-H", "Sec-WebSocket-Protocol: " + protocol, "-H", "Origin: " + origin,
                 "-o", "/dev/null", "--max-time", "2", station.url + "/device/socket"})
        .status;
  };
  EXPECT_EQ(socket("quillora-join.ZZZZZZZZ", station.url), 101);
  EXPECT_EQ(socket("quillora-device." + std::string(64, 'a'), station.url), 101);
  EXPECT_EQ(socket("quillora-join.ZZZZ", station.url), 401);
  EXPECT_EQ(socket("quillora-device." + std::string(63, 'a'), station.url), 401);
  EXPECT_EQ(socket("quillora", station.url), 401);
  EXPECT_EQ(socket("quillora-join." + code, "http://evil.example"), 403);
  EXPECT_EQ(socket("quillora-join." + code, station.url), 101);

  EXPECT_EQ(curl({station.url + "/plates/stage-left/state"}).status, 401);
  EXPECT_EQ(curl({"-H", kBearer, station.url + "/plates/stage-left/state"}).status, 200);
  EXPECT_EQ(curl({"-X", "PATCH", "-H", kBearer, "-H", kJson, "-d", R"({"background": "blue"})", station.url + "/plates/stage-left/state"}).status,
            200);
  EXPECT_EQ(control::state_json(station.core.state())["background"], "#0047bb");
  const Reply unknown = curl({"-X", "PATCH", "-H", kBearer, "-H", kJson, "-d", R"({"background": "blue"})", station.url + "/plates/phone-1/state"});
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body["error"], "no plate named \"phone-1\"");
  EXPECT_EQ(curl({"-X", "DELETE", "-H", kBearer, station.url + "/plates/stage-left"}).status, 409);
  EXPECT_EQ(curl({"-X", "DELETE", "-H", kBearer, station.url + "/plates/phone-1"}).status, 404);

  const Reply fresh = curl({"-X", "POST", "-H", kBearer, station.url + "/join/new"});
  EXPECT_EQ(fresh.status, 200);
  EXPECT_NE(fresh.body["join"]["code"], code);
  EXPECT_TRUE(fresh.body["join"]["address"].get<std::string>().ends_with(":" + std::to_string(station.server->port()) + "/join/" +
                                                                          fresh.body["join"]["code"].get<std::string>()));
  EXPECT_EQ(curl({station.url + "/join/" + code}).status, 404);
  EXPECT_EQ(curl({"-X", "POST", station.url + "/join/new"}).status, 401);
}

}  // namespace

namespace {

// A WebSocket client that says one thing at once, as a phone says hello, then waits to be
// closed: the close code and reason it was sent, and any error on the way (a peer that ends
// the connection before the close is answered breaks the pipe).
struct Closed {
  SoupSession* session = soup_session_new();
  SoupWebsocketConnection* connection = nullptr;
  bool opened = false;
  bool closed = false;
  unsigned short code = 0;
  std::string reason;
  std::string error;

  Closed(const std::string& url, const std::string& origin, const std::string& protocol, const char* key = nullptr) {
    SoupMessage* message = soup_message_new("GET", url.c_str());
    if (key != nullptr) {
      soup_message_headers_replace(soup_message_get_request_headers(message), "Authorization", (std::string("Bearer ") + key).c_str());
    }
    char* protocols[] = {const_cast<char*>(protocol.c_str()), nullptr};
    soup_session_websocket_connect_async(
        session, message, origin.c_str(), protocols, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto& self = *static_cast<Closed*>(data);
          self.connection = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, nullptr);
          self.opened = true;
          if (self.connection == nullptr) return;
          g_signal_connect(self.connection, "closed", G_CALLBACK(+[](SoupWebsocketConnection* connection, gpointer data) {
                             auto& self = *static_cast<Closed*>(data);
                             self.code = soup_websocket_connection_get_close_code(connection);
                             const char* reason = soup_websocket_connection_get_close_data(connection);
                             self.reason = reason != nullptr ? reason : "";
                             self.closed = true;
                           }),
                           &self);
          g_signal_connect(self.connection, "error", G_CALLBACK(+[](SoupWebsocketConnection*, GError* error, gpointer data) {
                             static_cast<Closed*>(data)->error = error->message;
                           }),
                           &self);
          soup_websocket_connection_send_text(self.connection, "{}");
        },
        this);
    g_object_unref(message);
  }
  Closed(const Closed&) = delete;
  Closed& operator=(const Closed&) = delete;
  ~Closed() {
    if (connection != nullptr) {
      g_signal_handlers_disconnect_by_data(connection, this);
      g_object_unref(connection);
    }
    g_object_unref(session);
  }
};

}  // namespace

TEST(HttpServer, ASocketPastTheCapIsToldWhyByItsCloseFrame) {
  net::RefusalLog hub_log;
  auto hub = net::DeviceHub::make({.station_name = "stage-left"}, hub_log);
  ASSERT_NE(hub, nullptr);
  QuietWindow window;
  app::Core core(window);
  net::RefusalLog log;
  // Room on the listener for every socket from this one address, so only the caps refuse.
  control::ConnectionLimits limits = net::kHttpLimits;
  limits.total = 512;
  limits.per_peer = 512;
  auto started = net::HttpServer::start(core, {0, "stage-left", kKey, limits}, log);
  auto server = std::move(std::get<std::unique_ptr<net::HttpServer>>(started));
  server->serve_devices(*hub);
  const std::string url = "http://127.0.0.1:" + std::to_string(server->port());
  const std::string join = "quillora-join." + hub->code().text();

  // The cases: the stream's listeners, then the devices' sockets (twice the set, for devices
  // still leaving as they come back).
  struct Case {
    std::string path, protocol;
    const char* key;
    std::size_t cap;
    std::string reason;
  };
  for (const Case& c : {Case{"/changes", "quillora", kKey.c_str(), 16, "too many listeners"},
                        Case{"/device/socket", join, nullptr, 128, "too many devices"}}) {
    SCOPED_TRACE(c.path);
    std::vector<std::unique_ptr<Closed>> held;
    for (std::size_t i = 0; i < c.cap; ++i) held.push_back(std::make_unique<Closed>(url + c.path, url, c.protocol, c.key));
    ASSERT_TRUE(run_until([&] { return std::all_of(held.begin(), held.end(), [](const auto& s) { return s->opened; }); }));
    ASSERT_TRUE(std::none_of(held.begin(), held.end(), [](const auto& s) { return s->connection == nullptr || s->closed; }));
    Closed past(url + c.path, url, c.protocol, c.key);
    ASSERT_TRUE(run_until([&] { return past.closed; }));
    EXPECT_EQ(past.code, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION);
    EXPECT_EQ(past.reason, c.reason);
    EXPECT_EQ(past.error, "");
  }
}
