#pragma once

#include <libsoup/soup.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "net/listen_failure.hpp"
#include "net/listener.hpp"
#include "app/core.hpp"
#include "control/found_stations.hpp"
#include "control/http_policy.hpp"
#include "control/sessions.hpp"
#include "net/device_hub.hpp"
#include "net/station_prover.hpp"
#include "net/refusal_log.hpp"

// The station's HTTP server (libsoup 3, on the GLib main loop). A Listener takes each
// connection, under its caps and deadlines, and hands it to libsoup. Every request passes
// control::check_request before its body is read, a signed one its session's check
// (control::Sessions, formats in control/signing.hpp) once it is; the answer to a signed
// request carries its proof in "Quillora-Proof". Then:
//   GET /                 the control page and its files (control::page_file), without the key
//   OPTIONS *             the CORS preflight of another station's control page, without the key
//   POST /session         {"nonce": n} → {"session": s, "proof": p}, without the key
//   GET /plates           this station's name and the stations found, each with whether this
//                         station has proven it (control::stations_with_proofs), and how its
//                         servers run ("control")
//   GET /state            the state as JSON (control::state_json)
//   PATCH or POST /state  a partial update in the same shape (application/json, else 415); 400
//                         names the field at fault
//   POST /reset           every plate setting back to its default
//   GET /changes          a WebSocket that gets the whole state after every change and at
//                         least every 2 s (with "devices": the states of the devices online);
//                         a Bearer header or an offered protocol "quillora-auth.<signature>"
// With a DeviceHub (serve_devices), also, without the key: GET /join/<code> (303 to the
// device page while the code is in force), GET /device/... (the plate page and its files) and
// the device's WebSocket /device/socket (Origin "http://<Host>", one offered protocol naming a
// join code or a device token, chosen as it was offered; one the hub does not admit is closed
// with 4401); and with the key: POST /join/new, GET, PATCH or POST
// /plates/<name>/state, POST /plates/<name>/reset and DELETE /plates/<name>, for the station's
// own name or a device's.
namespace quillora::net {

// A browser opens a few connections to a station and keeps its stream open; a request comes
// whole within milliseconds on a set's network.
// Room for the sockets of 64 joined devices beside the browsers.
inline constexpr control::ConnectionLimits kHttpLimits{.total = 128,
                                                       .per_peer = 16,
                                                       .unfinished = std::chrono::seconds(10),
                                                       .idle = std::chrono::seconds(15),
                                                       .answer = std::chrono::seconds(30),
                                                       .idle_makes_room = true};

// Closes a socket that no one here keeps, as a handler turning it away does. libsoup lets go
// of the socket when the handler returns, which would end the connection before the peer has
// answered the close; the socket is held until its close is done.
void close_unkept(SoupWebsocketConnection* connection, unsigned short code, const char* reason);

struct HttpSettings {
  int port = 9080;  // 0: any free port (tests)
  std::string station_name;
  std::string key;
  control::ConnectionLimits limits = kHttpLimits;
};

// The session key and counter of a signed request: its answer carries a proof made with them.
struct SignedAnswer {
  control::Digest key;
  std::uint64_t counter = 0;
};

// The embedded file under a key, if any.
using FileReader = std::function<std::optional<std::string>(std::string_view key)>;

class HttpServer {
 public:
  // Listens on every address, or says why it cannot.
  static std::variant<std::unique_ptr<HttpServer>, ListenFailure> start(app::Core& core, const HttpSettings& settings, RefusalLog& log);
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  ~HttpServer();

  int port() const { return listener_->port(); }
  // Gives the control page and its files from these (without it, there is no page).
  void serve_page_files(FileReader read_file) { read_file_ = std::move(read_file); }
  // What discovery found: listed at /plates; their control pages may ask this station once
  // this station has proven they hold the key.
  void set_found_stations(std::vector<control::FoundStation> found);
  // Serves GET /drawn from this: what the screen shows, or null while nothing is known.
  void describe_drawn(std::function<nlohmann::json()> drawn) { drawn_ = std::move(drawn); }
  // Adds this to GET /plates as "control": how this station's servers run (Station::servers).
  void describe_control(std::function<nlohmann::json()> control) { control_ = std::move(control); }
  // Lets devices join through `hub` (it outlives this server), and drives them by name.
  void serve_devices(DeviceHub& hub);

 private:
  // A connection handed to libsoup, until libsoup lets its socket go.
  struct Open {
    HttpServer* server;
    Listener::Id id;
    GSocket* socket;  // not held: its weak reference says when it goes
    std::unique_ptr<GSocketAddress, decltype(&g_object_unref)> remote;  // the one libsoup gives each message
  };

  HttpServer(app::Core& core, RefusalLog& log, std::string_view key);
  void take(int fd, Listener::Id id);
  static void socket_gone(gpointer open, GObject* socket);
  std::optional<Listener::Id> connection_of(SoupServerMessage* message) const;
  static void request_read(SoupServer*, SoupServerMessage* message, gpointer self);
  static void request_done(SoupServer*, SoupServerMessage* message, gpointer self);
  static void early(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);
  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);
  static void websocket(SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* connection, gpointer self);
  static void websocket_closed(SoupWebsocketConnection* connection, gpointer self);
  static void device_socket(SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* connection, gpointer self);
  // The stream's text: the station's state, with the devices' online.
  std::string stream_text() const;
  void send_stream();
  // The core a name drives: the station's own or a device's online; nothing for an unknown
  // name, and `offline` set for a device that is known but not online.
  app::Core* plate_core(std::string_view name, bool& offline) const;
  void act(SoupServerMessage* message, app::Core& core, std::string_view route, std::string_view method, std::string_view body,
           const std::optional<SignedAnswer>& proving);
  void serve_device_file(SoupServerMessage* message, std::string_view rest);
  static gboolean heartbeat(gpointer self);
  void open_session(SoupServerMessage* message, std::string_view body);
  void refuse(SoupServerMessage* message, unsigned status, const std::string& text, const std::string& field = {},
              const std::optional<SignedAnswer>& proving = std::nullopt);

  app::Core& core_;
  RefusalLog& log_;
  control::HttpPolicy policy_;
  std::string station_name_;
  std::function<nlohmann::json()> drawn_;
  std::function<nlohmann::json()> control_;
  FileReader read_file_;
  std::vector<control::FoundStation> found_;
  control::Sessions sessions_;
  std::unique_ptr<StationProver> prover_;
  guint heartbeat_ = 0;
  std::unique_ptr<SoupServer, decltype(&g_object_unref)> server_{nullptr, &g_object_unref};
  std::unique_ptr<Listener> listener_;
  std::map<Listener::Id, std::unique_ptr<Open>> open_;
  std::map<SoupServerMessage*, Listener::Id> reading_;  // a whole request read, its answer under way
  std::vector<SoupWebsocketConnection*> sockets_;  // each holds a reference
  app::Subscription subscription_;
  DeviceHub* hub_ = nullptr;
  app::Subscription hub_subscription_;
};

// This machine's addresses, as literals (for the Host check).
std::vector<std::string> local_addresses();

}  // namespace quillora::net
