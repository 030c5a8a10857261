#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "control/found_stations.hpp"
#include "control/http_policy.hpp"
#include "control/key_file.hpp"
#include "control/page_files.hpp"
#include "control/state_update.hpp"
#include "control/refusal_line.hpp"

using namespace quillora::control;

namespace {

const std::string kKey(64, 'a');

HttpPolicy policy() {
  return HttpPolicy{kKey, {"localhost"}, {"127.0.0.1", "::1", "192.168.1.20"}, 9080, 1024, {}};
}

}  // namespace

TEST(HttpPolicy, WhoMayAsk) {
  const std::string bearer = "Bearer " + kKey;
  const std::string wrong = "Bearer " + std::string(63, 'a') + "b";
  const std::string short_key = "Bearer " + std::string(63, 'a');
  const std::string long_key = "Bearer " + kKey + "a";
  const struct {
    std::optional<std::string_view> host, origin, authorization;
    std::size_t body;
    std::optional<unsigned> status;  // nothing: let through
  } cases[] = {
      {"localhost:9080", std::nullopt, bearer, 0, std::nullopt},
      {"LOCALHOST", std::nullopt, bearer, 0, std::nullopt},
      {"127.0.0.1:9080", "http://127.0.0.1:9080", bearer, 1024, std::nullopt},
      {"[::1]:9080", "http://[::1]:9080", bearer, 0, std::nullopt},
      // Names anyone on the network may answer for.
      {"stage-left.local:9080", std::nullopt, bearer, 0, 403},
      {"localhost:9080", "http://stage-left.local:9080", bearer, 0, 403},
      {"studio:9080", std::nullopt, bearer, 0, 403},
      {"192.168.1.20:9080", std::nullopt, bearer, 0, std::nullopt},
      // DNS rebinding: a foreign name that resolves here.
      {"evil.example:9080", std::nullopt, bearer, 0, 403},
      {"192.168.1.21:9080", std::nullopt, bearer, 0, 403},
      {std::nullopt, std::nullopt, bearer, 0, 403},
      {"", std::nullopt, bearer, 0, 403},
      {"localhost:90x0", std::nullopt, bearer, 0, 403},
      {"[::1", std::nullopt, bearer, 0, 403},
      {"localhost.evil.example", std::nullopt, bearer, 0, 403},
      // Other sites' pages, and this machine's other servers.
      {"localhost:9080", "http://evil.example", bearer, 0, 403},
      {"localhost:9080", "http://localhost:3000", bearer, 0, 403},
      {"localhost:9080", "http://localhost", bearer, 0, 403},
      {"localhost:9080", "https://localhost:9080", bearer, 0, 403},
      {"localhost:9080", "null", bearer, 0, 403},
      // The key.
      {"localhost:9080", std::nullopt, std::nullopt, 0, 401},
      {"localhost:9080", std::nullopt, kKey, 0, 401},
      {"localhost:9080", std::nullopt, wrong, 0, 401},
      {"localhost:9080", std::nullopt, short_key, 0, 401},
      {"localhost:9080", std::nullopt, long_key, 0, 401},
      {"localhost:9080", std::nullopt, "Bearer ", 0, 401},
      {"localhost:9080", std::nullopt, bearer, 1025, 413},
  };
  for (const auto& c : cases) {
    const auto refusal = check_request(policy(), {c.host, c.origin, c.authorization, c.body, std::nullopt, true});
    EXPECT_EQ(refusal ? std::optional(refusal->status) : std::nullopt, c.status)
        << c.host.value_or("(no host)") << " " << c.origin.value_or("(no origin)") << " " << c.body;
    if (refusal) {
      EXPECT_EQ(refusal->message.find(std::string(16, 'a')), std::string::npos) << refusal->message;
    }
  }
  HttpPolicy keyless = policy();
  keyless.key.clear();
  EXPECT_EQ(check_request(keyless, {"localhost", std::nullopt, "Bearer ", 0, std::nullopt, true})->status, 401u);
}

TEST(HttpPolicy, PeersPagesAndSignaturesOnAWebSocket) {
  HttpPolicy peers = policy();
  peers.station_origins = quillora::control::station_origins({{"stage-right", "192.168.1.21", 9000, 9080, false},
                                               {"car", "fd00::7", 9000, 9081, false},
                                               {"stage-left", "192.168.1.20", 9000, 9080, true}});
  EXPECT_EQ(peers.station_origins, (std::vector<std::string>{"http://192.168.1.21:9080", "http://[fd00::7]:9081"}));
  const std::string bearer = "Bearer " + kKey;
  // A well-formed signature goes on to the sessions' check; the key itself no longer opens a stream.
  const std::string signature = std::string(64, '5') + ".1." + std::string(64, '7');
  const std::string signed_header = "Quillora " + signature;
  const std::string offered = "quillora, quillora-auth." + signature;
  const std::string offered_first = "quillora-auth." + signature + " ,quillora";
  const std::string offered_key = "quillora, quillora-key." + kKey;
  const std::string offered_bad = "quillora, quillora-auth." + std::string(64, '5') + ".0." + std::string(64, '7');
  const std::string key_as_signature = "Quillora " + kKey;
  const std::string wrong_bearer = "Bearer " + std::string(64, 'b');
  const struct {
    std::optional<std::string_view> host, origin, authorization, protocols;
    bool needs_key;
    std::optional<unsigned> status;
  } cases[] = {
      // Another station's control page, with the key; without it, it gets nothing.
      {"localhost:9080", "http://192.168.1.21:9080", bearer, std::nullopt, true, std::nullopt},
      {"localhost:9080", "http://[FD00::7]:9081", bearer, std::nullopt, true, std::nullopt},
      {"localhost:9080", "http://192.168.1.21:9080", std::nullopt, std::nullopt, true, 401},
      {"localhost:9080", "http://192.168.1.21:9081", bearer, std::nullopt, true, 403},
      {"localhost:9080", "http://192.168.1.21:9080.evil.example", bearer, std::nullopt, true, 403},
      // The page's files and a preflight need no key, but still this station's name and an allowed page.
      {"localhost:9080", std::nullopt, std::nullopt, std::nullopt, false, std::nullopt},
      {"localhost:9080", "http://192.168.1.21:9080", std::nullopt, std::nullopt, false, std::nullopt},
      {"evil.example:9080", std::nullopt, std::nullopt, std::nullopt, false, 403},
      {"localhost:9080", "http://evil.example", std::nullopt, std::nullopt, false, 403},
      // A signature in the header or as an offered WebSocket protocol.
      {"localhost:9080", "http://192.168.1.21:9080", signed_header, std::nullopt, true, std::nullopt},
      {"localhost:9080", std::nullopt, std::nullopt, offered, true, std::nullopt},
      {"localhost:9080", std::nullopt, std::nullopt, offered_first, true, std::nullopt},
      {"localhost:9080", std::nullopt, std::nullopt, offered_key, true, 401},
      {"localhost:9080", std::nullopt, std::nullopt, offered_bad, true, 401},
      {"localhost:9080", std::nullopt, std::nullopt, "quillora", true, 401},
      {"localhost:9080", std::nullopt, key_as_signature, std::nullopt, true, 401},
      // A header that is there decides: a wrong Bearer is not saved by a signed protocol.
      {"localhost:9080", std::nullopt, wrong_bearer, offered, true, 401},
  };
  for (const auto& c : cases) {
    const auto refusal = check_request(peers, {c.host, c.origin, c.authorization, 0, c.protocols, c.needs_key});
    EXPECT_EQ(refusal ? std::optional(refusal->status) : std::nullopt, c.status)
        << c.origin.value_or("(no origin)") << " " << c.protocols.value_or("(no protocols)") << " " << c.needs_key;
  }
  // Without discovery no other origin is allowed.
  EXPECT_FALSE(allowed_origin(policy(), "http://192.168.1.21:9080"));
}

TEST(PageFiles, OnlyTheControlPageAndItsFiles) {
  EXPECT_EQ(page_file("/")->key, "/control.html");
  EXPECT_EQ(page_file("/")->content_type, "text/html; charset=utf-8");
  EXPECT_EQ(page_file("/favicon.ico")->key, "/favicon.ico");
  EXPECT_EQ(page_file("/_bundle/static/js/web/control-DEefy_v-Z.js")->content_type, "text/javascript");
  for (const char* path : {"/index.html", "/state", "/_bundle/static/js/web/index-abc.js", "/_bundle/static/js/web/control-.js",
                           "/_bundle/static/js/web/control-../../x.js", "/_bundle/static/js/web/control-a/b.js", "/sw.js", ""}) {
    EXPECT_EQ(page_file(path), std::nullopt) << path;
  }
}

TEST(FoundStations, ListedForTheControlPage) {
  const auto json = stations_json("stage-left", {{"car", "fd00::7", 9000, 9081, false}});
  EXPECT_EQ(json, nlohmann::json::parse(R"({"self":"stage-left","plates":[{"name":"car","address":"fd00::7","osc-port":9000,"http-port":9081,"self":false}]})"));
  EXPECT_EQ(stations_json("x", {})["plates"], nlohmann::json::array());
}

TEST(FoundStations, DevicesAreReadWithTheirHubAndListedAfterIt) {
  const auto device = read_found("phone-1", "192.168.1.20", 9080, device_txt("stage-left", 9000, 9080, "phone-1"), false);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->via, "stage-left");
  EXPECT_EQ(device->osc_port, 9000u);
  EXPECT_EQ(station_line(*device), "phone-1 via stage-left");
  FoundStation hub{"stage-left", "192.168.1.20", 9000, 9080, false};
  FoundStation other{"stage-right", "192.168.1.21", 9000, 9080, false};
  FoundStation orphan{"tablet-1", "192.168.1.22", 9000, 9080, false};
  orphan.via = "car";
  std::vector<FoundStation> found = {*device, hub, other, orphan};
  std::vector<std::string> names;
  for (const FoundStation& each : listing_order(found)) names.push_back(station_line(each));
  EXPECT_EQ(names, (std::vector<std::string>{"stage-left 192.168.1.20 osc 9000 http 9080", "phone-1 via stage-left",
                                             "stage-right 192.168.1.21 osc 9000 http 9080", "tablet-1 via car"}));
}

TEST(FoundStations, ReadFromTheNetworkWithSuspicion) {
  const std::vector<std::string> ours = service_txt(9000, 9080);
  EXPECT_EQ(read_found("stage-left", "192.168.1.20", 9080, ours, false), (FoundStation{"stage-left", "192.168.1.20", 9000, 9080, false}));
  EXPECT_EQ(read_found("car", "fd00::7", 9081, {"app=quillora", "osc=x"}, true), (FoundStation{"car", "fd00::7", 0, 9081, true}));
  const struct {
    const char* name;
    const char* address;
    unsigned port;
    std::vector<std::string> txt;
  } refused[] = {
      {"printer", "192.168.1.9", 631, {"path=/"}},                  // another web server
      {"stage left", "192.168.1.20", 9080, ours},                     // not a station name
      {"stage-left", "evil.example/x", 9080, ours},                   // not an address literal
      {"stage-left", "192.168.1.20", 0, ours},
      {"stage-left", "192.168.1.20", 70000, ours},
  };
  for (const auto& c : refused) EXPECT_EQ(read_found(c.name, c.address, c.port, c.txt, false), std::nullopt) << c.name << " " << c.address;
  EXPECT_EQ(read_found("phone-1", "192.168.1.20", 9080, {"app=quillora", "via=stage left"}, false), std::nullopt);

}

TEST(FoundStations, KeptUnderTheirOwnServiceRecords) {
  // Interface 2 and 3, IPv4 (0): one station seen on two networks is two records.
  std::vector<FoundStation> found;
  EXPECT_TRUE(add_found(found, {"stage-right", "10.0.0.2", 9000, 9080, false, 2, 0}));
  EXPECT_TRUE(add_found(found, {"car", "10.0.0.3", 9000, 9080, false, 2, 0}));
  EXPECT_TRUE(add_found(found, {"stage-right", "192.168.7.2", 9000, 9080, false, 3, 0}));
  EXPECT_TRUE(add_found(found, {"stage-right", "10.0.0.2", 9001, 9081, false, 2, 0}));  // the same record, moved ports
  EXPECT_FALSE(add_found(found, {"stage-right", "10.0.0.2", 9001, 9081, false, 2, 0}));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(station_line(found[0]), "car 10.0.0.3 osc 9000 http 9080");
  EXPECT_EQ(station_line(found[1]), "stage-right 10.0.0.2 osc 9001 http 9081");

  // A withdrawal names one record: the station of that name on the other network stays.
  EXPECT_TRUE(remove_found(found, {2, 0, "stage-right"}));
  EXPECT_FALSE(remove_found(found, {2, 0, "stage-right"}));
  EXPECT_FALSE(remove_found(found, {4, 0, "car"}));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(station_line(found[1]), "stage-right 192.168.7.2 osc 9000 http 9080");
}

TEST(KeyFile, MadeOnceReadableByItsUserOnly) {
  const auto folder = std::filesystem::temp_directory_path() / ("quillora-key-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  const auto path = folder / "control" / "key";

  EXPECT_TRUE(std::holds_alternative<KeyError>(load_key(path, false)));
  const auto made = load_key(path, true);
  ASSERT_TRUE(std::holds_alternative<std::string>(made));
  const std::string key = std::get<std::string>(made);
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(std::get<std::string>(load_key(path, true)), key);  // kept, not made again

  const auto other = folder / "other";
  EXPECT_NE(std::get<std::string>(load_key(other, true)), key);

  // Refused: readable by others, not a key, a link.
  chmod(path.c_str(), 0644);
  const auto open = std::get<KeyError>(load_key(path, true)).message;
  EXPECT_NE(open.find("chmod 600"), std::string::npos);
  EXPECT_EQ(open.find(key), std::string::npos);
  chmod(path.c_str(), 0600);
  std::ofstream(other) << "not a key\n";
  EXPECT_TRUE(std::holds_alternative<KeyError>(load_key(other, true)));
  std::filesystem::create_symlink(path, folder / "link");
  EXPECT_TRUE(std::holds_alternative<KeyError>(load_key(folder / "link", true)));
  std::filesystem::remove_all(folder);
}

TEST(RefusalLine, PrintableAndShort) {
  EXPECT_EQ(refusal_line("OSC from 127.0.0.2", "unknown command /x"), "control: refused OSC from 127.0.0.2: unknown command /x");
  EXPECT_EQ(refusal_line("HTTP", "a\nb\x1b[31m\\\xff"), "control: refused HTTP: a\\x0ab\\x1b[31m\\x5c\\xff");
  const std::string line = refusal_line("HTTP", std::string(10000, 'x'));
  EXPECT_LT(line.size(), 300u);
  EXPECT_TRUE(line.ends_with("..."));
}

TEST(StateUpdate, PartialUpdatesAndTheFieldAtFault) {
  using namespace quillora::app;
  const auto read = read_update(nlohmann::json::parse(R"({"background":"red","marker-size":12.5,"lock":true,"marker-type":"tag"})"));
  ASSERT_TRUE((std::holds_alternative<std::vector<Command>>(read)));
  const auto& commands = std::get<std::vector<Command>>(read);
  ASSERT_EQ(commands.size(), 4u);  // in the table's order
  EXPECT_EQ(std::get<SetBackground>(commands[0]).value.text(), "#ff0000");
  EXPECT_EQ(std::get<SetMarkerType>(commands[1]).value.name(), "tag");
  EXPECT_EQ(std::get<SetMarkerSize>(commands[2]).value.value(), 12.5);
  EXPECT_TRUE(std::get<SetLock>(commands[3]).value);
  // A background and the key's brightness in one update: the brightness holds, whatever the
  // body's order, since a background sets the plain key first.
  const auto both = read_update(nlohmann::json::parse(R"({"key-brightness":-1,"background":"blue"})"));
  ASSERT_TRUE((std::holds_alternative<std::vector<Command>>(both)));
  EXPECT_TRUE(std::holds_alternative<SetBackground>(std::get<std::vector<Command>>(both)[0]));
  EXPECT_TRUE(std::get<std::vector<Command>>(read_update(nlohmann::json::object())).empty());

  const struct {
    const char* body;
    const char* field;
  } refused[] = {
      {"[]", "body"},
      {"\"background\"", "body"},
      {R"({"colour":"red"})", "colour"},
      {R"({"background":"red","marker-size":"big"})", "marker-size"},
      {R"({"marker-size":101})", "marker-size"},
      {R"({"lock":1})", "lock"},
      {R"({"layout":"pattern6"})", "layout"},
      {R"({"reset":null})", "reset"},
  };
  for (const auto& c : refused) {
    const auto result = read_update(nlohmann::json::parse(c.body));
    ASSERT_TRUE(std::holds_alternative<FieldError>(result)) << c.body;
    EXPECT_EQ(std::get<FieldError>(result).field, c.field) << c.body;
    EXPECT_FALSE(std::get<FieldError>(result).message.empty());
  }
}

TEST(StateUpdate, TheStateReadsBackAsAnUpdate) {
  // What GET gives, PATCH takes: every field of the state by its command's name.
  quillora::app::State state;
  state.plate.chart = decltype(state.plate.chart)("grid");
  state.locked = true;
  for (const auto& shown : {state, quillora::app::State{}}) {
    const nlohmann::json json = state_json(shown);
    const auto read = read_update(json);
    ASSERT_TRUE((std::holds_alternative<std::vector<quillora::app::Command>>(read)))
        << std::get<FieldError>(read).field << ": " << std::get<FieldError>(read).message;
    EXPECT_EQ(std::get<std::vector<quillora::app::Command>>(read).size(), json.size());
  }
}
