#include "net/http_server.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "content/rules.hpp"
#include "control/page_files.hpp"
#include "control/random_hex.hpp"
#include "control/station_proofs.hpp"
#include "control/state_update.hpp"
#include "control/refusal_line.hpp"
#include "platform/gobject.hpp"

namespace quillora::net {
namespace {

constexpr std::size_t kMaxSockets = 16;
constexpr std::string_view kDeviceSocketPath = "/device/socket";
// How often a device's socket is pinged, and how long what it is sent may go unacknowledged
// before the device counts as gone.
constexpr guint kDevicePingSeconds = 5;
constexpr unsigned kDeviceSilenceMs = 15'000;
constexpr std::string_view kStaleCode =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
    "<title>Quillora</title></head><body><p>This join code is not valid any more. Ask for the new one on the station's "
    "sheet.</p></body></html>";
// The device's page may run its own inline start script; nothing may frame it or learn
// where it came from.
constexpr std::pair<const char*, const char*> kDeviceHeaders[] = {
    {"Content-Security-Policy", "frame-ancestors 'none'; base-uri 'none'; form-action 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"Cache-Control", "no-cache"},
};
// Each stream gets the state at least this often, so a page sees a station that went silent.
constexpr guint kHeartbeatMs = 2000;

void respond(SoupServerMessage* message, unsigned status, const nlohmann::json& body, const std::optional<SignedAnswer>& proving = std::nullopt) {
  const std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  soup_server_message_set_status(message, status, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  if (proving) {
    const std::string proof = control::hex(control::answer_proof(proving->key, proving->counter, status, text));
    soup_message_headers_replace(headers, std::string(control::kProofHeader).c_str(), proof.c_str());
  }
  soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, text.data(), text.size());
}

std::optional<std::string_view> header(SoupServerMessage* message, const char* name) {
  const char* value = soup_message_headers_get_one(soup_server_message_get_request_headers(message), name);
  if (value == nullptr) return std::nullopt;
  return value;
}

}  // namespace

std::vector<std::string> local_addresses() {
  std::vector<std::string> addresses;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return addresses;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr) continue;
    char text[INET6_ADDRSTRLEN] = {};
    if (entry->ifa_addr->sa_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
    } else if (entry->ifa_addr->sa_family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr, text, sizeof text);
    } else {
      continue;
    }
    addresses.emplace_back(text);
  }
  freeifaddrs(list);
  return addresses;
}

void close_unkept(SoupWebsocketConnection* connection, unsigned short code, const char* reason) {
  using Kept = platform::Object<SoupWebsocketConnection>;
  auto kept = std::make_unique<Kept>(static_cast<SoupWebsocketConnection*>(g_object_ref(connection)));
  // Disconnecting lets go of the reference, through the handler's destroy notification.
  g_signal_connect_data(
      connection, "closed", G_CALLBACK(+[](SoupWebsocketConnection* closed, gpointer data) { g_signal_handlers_disconnect_by_data(closed, data); }),
      kept.release(), +[](gpointer data, GClosure*) { std::unique_ptr<Kept>(static_cast<Kept*>(data)); }, G_CONNECT_DEFAULT);
  soup_websocket_connection_close(connection, code, reason);
}

HttpServer::HttpServer(app::Core& core, RefusalLog& log, std::string_view key) : core_(core), log_(log), sessions_(key) {}

std::variant<std::unique_ptr<HttpServer>, ListenFailure> HttpServer::start(app::Core& core, const HttpSettings& settings, RefusalLog& log) {
  std::unique_ptr<HttpServer> server(new HttpServer(core, log, settings.key));
  server->server_.reset(soup_server_new("server-header", "Quillora", nullptr));
  SoupServer* soup = server->server_.get();
  // libsoup runs only the handlers of the most specific path, so the WebSocket's path gets
  // the checks of its own.
  soup_server_add_early_handler(soup, nullptr, early, server.get(), nullptr);
  soup_server_add_early_handler(soup, "/changes", early, server.get(), nullptr);
  soup_server_add_handler(soup, nullptr, handle, server.get(), nullptr);
  // The plain protocol is the one chosen when a browser offers it beside its signature.
  static const std::string protocol(control::kWebSocketProtocol);
  char* protocols[] = {const_cast<char*>(protocol.c_str()), nullptr};
  soup_server_add_websocket_handler(soup, "/changes", nullptr, protocols, websocket, server.get(), nullptr);
  // The device's protocol differs for each device: the early check chooses it.
  soup_server_add_early_handler(soup, std::string(kDeviceSocketPath).c_str(), early, server.get(), nullptr);
  soup_server_add_websocket_handler(soup, std::string(kDeviceSocketPath).c_str(), nullptr, nullptr, device_socket, server.get(),
                                    nullptr);
  HttpServer* self = server.get();
  Listener::Hooks hooks{nullptr, [self](int fd, const sockaddr_storage&, socklen_t, Listener::Id id) { self->take(fd, id); },
                        [self](Listener::Id id) {
                          // Closed at once, its descriptor free: libsoup's next read fails and
                          // lets the socket go, where an end of stream would have it take the
                          // headers so far as a whole request.
                          if (const auto open = self->open_.find(id); open != self->open_.end()) {
                            g_socket_close(open->second->socket, nullptr);
                          }
                        }};
  auto listening = Listener::start({"HTTP port", "HTTP from", settings.port, Reach::everywhere, true, settings.limits}, std::move(hooks), log);
  if (auto* failure = std::get_if<ListenFailure>(&listening)) return std::move(*failure);
  server->listener_ = std::get<std::unique_ptr<Listener>>(std::move(listening));
  const int port = server->listener_->port();
  g_signal_connect(soup, "request-read", G_CALLBACK(request_read), self);
  g_signal_connect(soup, "request-finished", G_CALLBACK(request_done), self);
  g_signal_connect(soup, "request-aborted", G_CALLBACK(request_done), self);

  server->station_name_ = settings.station_name;
  // Names anyone on the network can answer for (<host>.local, a bare host name) are left out.
  server->policy_ = control::HttpPolicy{settings.key, {"localhost"}, local_addresses(), static_cast<unsigned>(port), 16 * 1024, {}};
  server->subscription_ = core.subscribe([self](const app::State&, app::Source) { self->send_stream(); });
  server->heartbeat_ = g_timeout_add(kHeartbeatMs, heartbeat, self);
  server->prover_ = std::make_unique<StationProver>(settings.key, [self] {
    self->policy_.station_origins = control::proven_station_origins(self->found_, self->prover_->proofs());
  });
  return server;
}

std::string HttpServer::stream_text() const {
  nlohmann::json state = control::state_json(core_.state());
  if (hub_) state["devices"] = hub_->online_states();
  return state.dump();
}

void HttpServer::send_stream() {
  if (sockets_.empty()) return;
  const std::string text = stream_text();
  for (SoupWebsocketConnection* socket : sockets_) {
    if (soup_websocket_connection_get_state(socket) == SOUP_WEBSOCKET_STATE_OPEN) soup_websocket_connection_send_text(socket, text.c_str());
  }
}

gboolean HttpServer::heartbeat(gpointer self) {
  auto& server = *static_cast<HttpServer*>(self);
  server.send_stream();
  return G_SOURCE_CONTINUE;
}

HttpServer::~HttpServer() {
  subscription_.reset();
  if (heartbeat_ != 0) g_source_remove(heartbeat_);
  prover_.reset();
  // Disconnecting the clients below ends their requests, which must not reach this server.
  if (server_) g_signal_handlers_disconnect_by_data(server_.get(), this);
  listener_.reset();
  for (const auto& [id, open] : open_) g_object_weak_unref(G_OBJECT(open->socket), socket_gone, open.get());
  for (SoupWebsocketConnection* socket : sockets_) {
    g_signal_handlers_disconnect_by_data(socket, this);
    g_object_unref(socket);
  }
  if (server_) soup_server_disconnect(server_.get());
}

void HttpServer::take(int fd, Listener::Id id) {
  GError* error = nullptr;
  GSocket* socket = g_socket_new_from_fd(fd, &error);
  if (socket == nullptr) {
    g_clear_error(&error);
    close(fd);
    listener_->closed(id);
    return;
  }
  auto open = std::make_unique<Open>(Open{this, id, socket, {g_socket_get_remote_address(socket, nullptr), &g_object_unref}});
  std::unique_ptr<GSocketAddress, decltype(&g_object_unref)> local(g_socket_get_local_address(socket, nullptr), &g_object_unref);
  std::unique_ptr<GSocketConnection, decltype(&g_object_unref)> connection(g_socket_connection_factory_create_connection(socket),
                                                                           &g_object_unref);
  g_object_weak_ref(G_OBJECT(socket), socket_gone, open.get());
  GSocketAddress* remote = open->remote.get();
  open_.emplace(id, std::move(open));
  // libsoup holds the socket through the connection from here on.
  g_object_unref(socket);
  soup_server_accept_iostream(server_.get(), G_IO_STREAM(connection.get()), local.get(), remote, nullptr);
}

void HttpServer::socket_gone(gpointer data, GObject*) {
  auto& open = *static_cast<Open*>(data);
  HttpServer& server = *open.server;
  const Listener::Id id = open.id;
  server.listener_->closed(id);
  server.open_.erase(id);
}

std::optional<Listener::Id> HttpServer::connection_of(SoupServerMessage* message) const {
  GSocketAddress* remote = soup_server_message_get_remote_address(message);
  for (const auto& [id, open] : open_) {
    if (open->remote.get() == remote) return id;
  }
  return std::nullopt;
}

void HttpServer::request_read(SoupServer*, SoupServerMessage* message, gpointer self) {
  auto& server = *static_cast<HttpServer*>(self);
  if (const auto id = server.connection_of(message)) {
    server.listener_->request_read(*id);
    server.reading_[message] = *id;
  }
}

void HttpServer::request_done(SoupServer*, SoupServerMessage* message, gpointer self) {
  auto& server = *static_cast<HttpServer*>(self);
  const auto reading = server.reading_.find(message);
  if (reading == server.reading_.end()) return;
  server.listener_->answered(reading->second);
  server.reading_.erase(reading);
}

void HttpServer::set_found_stations(std::vector<control::FoundStation> found) {
  found_ = std::move(found);
  prover_->set_found(found_);
  policy_.station_origins = control::proven_station_origins(found_, prover_->proofs());
}

void HttpServer::refuse(SoupServerMessage* message, unsigned status, const std::string& text, const std::string& field,
                        const std::optional<SignedAnswer>& proving) {
  nlohmann::json body = {{"error", text}};
  if (!field.empty()) body["field"] = field;
  respond(message, status, body, proving);
  if (status == 401) {
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "WWW-Authenticate", "Bearer");
  }
  const char* peer = soup_server_message_get_remote_host(message);
  log_.note(control::refusal_line(std::string("HTTP from ") + (peer != nullptr ? peer : "?"),
                                  field.empty() ? text : field + ": " + text));
}

void HttpServer::early(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
  auto& server = *static_cast<HttpServer*>(self);
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
  SoupMessageHeaders* answer = soup_server_message_get_response_headers(message);
  const std::string_view method = soup_server_message_get_method(message);
  const bool preflight = method == "OPTIONS";
  const std::string_view where = path;
  const bool reading = method == "GET" || method == "HEAD";
  const bool page = reading && server.read_file_ && control::page_file(path);
  // What a device reaches without the key: its join address, its page and its socket.
  const bool device_socket = server.hub_ && where == kDeviceSocketPath;
  const bool device_open = server.hub_ && reading && (where.starts_with("/join/") || where.starts_with("/device/"));
  // A page of an allowed origin may read the answer, refusals included.
  const auto origin = header(message, "Origin");
  if (origin && control::allowed_origin(server.policy_, *origin)) {
    soup_message_headers_replace(answer, "Access-Control-Allow-Origin", std::string(*origin).c_str());
    soup_message_headers_replace(answer, "Access-Control-Expose-Headers", std::string(control::kProofHeader).c_str());
    soup_message_headers_append(answer, "Vary", "Origin");
  }
  // A body of unknown length could grow past the limit before it is known.
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CHUNKED) {
    server.refuse(message, 411, "a body needs a Content-Length");
    return;
  }
  const goffset length = soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH
                             ? soup_message_headers_get_content_length(headers)
                             : 0;
  control::HttpRequestFacts facts{header(message, "Host"), origin, header(message, "Authorization"),
                                  static_cast<std::size_t>(std::max<goffset>(length, 0)), std::nullopt, true};
  const bool stream = std::string_view(path) == "/changes";
  if (stream) facts.websocket_protocols = header(message, "Sec-WebSocket-Protocol");
  const bool opening = method == "POST" && std::string_view(path) == "/session";
  facts.needs_key = !preflight && !page && !opening && !device_open;
  if (const auto refusal = control::check_request(server.policy_, facts)) {
    server.refuse(message, refusal->status, refusal->message);
    return;
  }
  if (device_socket) {
    // A device's page is served by this station and opens its socket from there; its one
    // protocol names the join code or its token, and the answer chooses exactly that.
    const std::string own = "http://" + std::string(facts.host.value_or(""));
    if (!origin || g_ascii_strcasecmp(std::string(*origin).c_str(), own.c_str()) != 0) {
      server.refuse(message, 403, "a device's socket comes from this station's own page");
      return;
    }
    // A code or token of the right shape is refused after the upgrade, by a close code the
    // page can read; what has no such shape is refused here.
    const std::string_view offered = header(message, "Sec-WebSocket-Protocol").value_or("");
    if (!devices::read_offered_protocol(offered)) {
      server.refuse(message, 401, "no join code or device token offered");
      return;
    }
    soup_message_headers_replace(answer, "Sec-WebSocket-Protocol", std::string(offered).c_str());
    return;
  }
  // A signed request's session is known before its body is read; a stream has no body, so
  // its signature is checked whole here.
  if (const auto signature = facts.needs_key ? control::signature_of(facts) : std::nullopt) {
    const auto now = control::Sessions::Clock::now();
    if (stream) {
      const auto checked = server.sessions_.check(*signature, {method, *facts.host, path, 0, {}}, now);
      if (const auto* refusal = std::get_if<control::HttpRefusal>(&checked)) {
        server.refuse(message, refusal->status, refusal->message);
        return;
      }
    } else if (!server.sessions_.known(*signature, now)) {
      server.refuse(message, 401, "unknown or expired session");
      return;
    }
  }
  if (preflight) {
    soup_message_headers_replace(answer, "Access-Control-Allow-Methods", "GET, PATCH, POST, DELETE");
    soup_message_headers_replace(answer, "Access-Control-Allow-Headers", "Authorization, Content-Type");
    soup_message_headers_replace(answer, "Access-Control-Max-Age", "600");
    soup_server_message_set_status(message, 204, nullptr);
  }
}

void HttpServer::handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
  auto& server = *static_cast<HttpServer*>(self);
  const std::string_view method = soup_server_message_get_method(message);
  const std::string_view where = path;
  if (server.hub_ && (method == "GET" || method == "HEAD")) {
    if (where.starts_with("/join/")) {
      const std::string_view code = where.substr(6);
      if (server.hub_->code_in_force(code)) {
        // The code goes on in the fragment, which no log or Referer carries.
        soup_server_message_set_status(message, 303, nullptr);
        soup_message_headers_replace(soup_server_message_get_response_headers(message), "Location",
                                     ("/device/#join=" + std::string(code)).c_str());
      } else {
        const char* peer = soup_server_message_get_remote_host(message);
        server.log_.note(control::refusal_line(std::string("HTTP from ") + (peer != nullptr ? peer : "?"), "a join code not in force"));
        soup_server_message_set_status(message, 404, nullptr);
        soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_STATIC, kStaleCode.data(), kStaleCode.size());
      }
      return;
    }
    if (where.starts_with("/device/") && where != kDeviceSocketPath) return server.serve_device_file(message, where.substr(8));
  }
  if (method == "GET" || method == "HEAD") {
    if (const auto file = server.read_file_ ? control::page_file(where) : std::nullopt) {
      const auto body = server.read_file_(file->key);
      if (!body) {
        respond(message, 404, {{"error", "no such file"}});
        return;
      }
      SoupMessageHeaders* answer = soup_server_message_get_response_headers(message);
      for (const auto& [name, value] : control::kPageHeaders) {
        soup_message_headers_replace(answer, std::string(name).c_str(), std::string(value).c_str());
      }
      soup_server_message_set_status(message, 200, nullptr);
      soup_server_message_set_response(message, std::string(file->content_type).c_str(), SOUP_MEMORY_COPY, body->data(), body->size());
      return;
    }
  }
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  const std::string_view text(body->data != nullptr ? body->data : "", static_cast<std::size_t>(body->length));
  if (where == "/session" && method == "POST") {
    server.open_session(message, text);
    return;
  }
  // The early check let a signed request through by its session alone: now its body is in.
  std::optional<SignedAnswer> proving;
  const auto authorization = header(message, "Authorization");
  if (const auto signature = authorization ? control::signature_from_authorization(*authorization) : std::nullopt) {
    const control::SignedRequest request{method, header(message, "Host").value_or(""), where, 0, text};
    const auto checked = server.sessions_.check(*signature, request, control::Sessions::Clock::now());
    if (const auto* refusal = std::get_if<control::HttpRefusal>(&checked)) {
      server.refuse(message, refusal->status, refusal->message);
      return;
    }
    proving = SignedAnswer{std::get<control::Digest>(checked), signature->counter};
  }
  if (where == "/plates" && method == "GET") {
    nlohmann::json stations = control::stations_with_proofs(server.station_name_, server.found_, server.prover_->proofs());
    if (server.control_) stations["control"] = server.control_();
    if (server.hub_) {
      for (const auto& device : server.hub_->listing(static_cast<unsigned>(server.port()))) stations["plates"].push_back(device);
    }
    respond(message, 200, stations, proving);
    return;
  }
  if (server.hub_ && where == "/join/new" && method == "POST") {
    if (!server.hub_->new_code()) return server.refuse(message, 503, "no random numbers for a join code", {}, proving);
    respond(message, 200, {{"join", server.hub_->join(static_cast<unsigned>(server.port()))}}, proving);
    return;
  }
  if (where.starts_with("/plates/")) {
    const std::string_view rest = where.substr(8);
    const auto slash = rest.find('/');
    const std::string_view name = rest.substr(0, slash);
    const std::string_view route = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (route.empty() && method == "DELETE") {
      if (name == server.station_name_) return server.refuse(message, 409, "the station itself cannot be removed", {}, proving);
      if (!server.hub_ || !server.hub_->remove(name)) {
        return server.refuse(message, 404, "no plate named \"" + std::string(name) + "\"", {}, proving);
      }
      respond(message, 200, {{"devices", server.hub_->devices()}}, proving);
      return;
    }
    if (route != "/state" && route != "/reset") {
      respond(message, 404, {{"error", "no such request"}}, proving);
      return;
    }
    bool offline = false;
    app::Core* core = server.plate_core(name, offline);
    if (core == nullptr) {
      // A device away from its hub: what it showed last, and no commands until it is back.
      if (offline && route == "/state" && method == "GET") return respond(message, 200, server.hub_->known_state(name), proving);
      if (offline) return server.refuse(message, 409, "device \"" + std::string(name) + "\" is not online", {}, proving);
      return server.refuse(message, 404, "no plate named \"" + std::string(name) + "\"", {}, proving);
    }
    return server.act(message, *core, route, method, text, proving);
  }
  if (where == "/drawn" && method == "GET") {
    const nlohmann::json drawn = server.drawn_ ? server.drawn_() : nlohmann::json();
    if (drawn.is_null()) {
      respond(message, 404, {{"error", "the page has not drawn the plate yet"}}, proving);
    } else {
      respond(message, 200, drawn, proving);
    }
    return;
  }
  if (where == "/state" || where == "/reset") return server.act(message, server.core_, where, method, text, proving);
  respond(message, where == "/session" ? 405 : 404, {{"error", "no such request"}}, proving);
}

app::Core* HttpServer::plate_core(std::string_view name, bool& offline) const {
  if (name == station_name_) return &core_;
  if (!hub_) return nullptr;
  app::Core* core = hub_->core(name);
  offline = core == nullptr && hub_->knows(name);
  return core;
}

// One plate's /state or /reset: the station's own or a device's, with the same checks.
void HttpServer::act(SoupServerMessage* message, app::Core& core, std::string_view route, std::string_view method,
                     std::string_view text, const std::optional<SignedAnswer>& proving) {
  if (route == "/state" && method == "GET") {
    respond(message, 200, control::state_json(core.state()), proving);
    return;
  }
  std::vector<app::Command> commands;
  if (route == "/state" && (method == "PATCH" || method == "POST")) {
    if (!control::json_media_type(header(message, "Content-Type"))) {
      refuse(message, 415, "an update is JSON: send it with Content-Type: application/json", {}, proving);
      return;
    }
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) {
      refuse(message, 400, "not JSON", "body", proving);
      return;
    }
    auto read = control::read_update(json);
    if (auto* error = std::get_if<control::FieldError>(&read)) {
      refuse(message, 400, error->message, error->field, proving);
      return;
    }
    commands = std::get<std::vector<app::Command>>(std::move(read));
  } else if (route == "/reset" && method == "POST") {
    commands.push_back(app::Reset{});
  } else {
    respond(message, 405, {{"error", "no such request"}}, proving);
    return;
  }
  for (const app::Command& command : commands) {
    if (const auto refusal = core.submit(command, app::Source::network)) {
      refuse(message, 409, refusal->message, std::string(app::command_name(command)), proving);
      return;
    }
  }
  respond(message, 200, control::state_json(core.state()), proving);
}

void HttpServer::serve_device_file(SoupServerMessage* message, std::string_view rest) {
  // The plate page the program's window loads, from the same embedded content.
  const std::string key = rest.empty() ? std::string("/index.html") : content::make_key(content::percent_decode(rest));
  const auto body = read_file_ ? read_file_(key) : std::nullopt;
  if (!body) {
    respond(message, 404, {{"error", "no such file"}});
    return;
  }
  SoupMessageHeaders* answer = soup_server_message_get_response_headers(message);
  for (const auto& [name, value] : kDeviceHeaders) soup_message_headers_replace(answer, name, value);
  soup_server_message_set_status(message, 200, nullptr);
  soup_server_message_set_response(message, std::string(content::content_type(key, *body)).c_str(), SOUP_MEMORY_COPY, body->data(),
                                   body->size());
}

void HttpServer::serve_devices(DeviceHub& hub) {
  hub_ = &hub;
  hub_subscription_ = hub.subscribe([this](const std::string&) { send_stream(); });
}

void HttpServer::open_session(SoupServerMessage* message, std::string_view body) {
  const auto client_nonce = control::read_session_request(body);
  if (!client_nonce) {
    refuse(message, 400, "a session is asked with {\"nonce\": <64 hex digits>}", "nonce");
    return;
  }
  auto server_nonce = control::random_hex();
  if (!server_nonce) {
    refuse(message, 503, "no random numbers for a session");
    return;
  }
  const auto opened = sessions_.open(*client_nonce, std::move(*server_nonce), header(message, "Host").value_or(""),
                                     control::Sessions::Clock::now());
  respond(message, 200, {{"session", opened.session}, {"proof", control::hex(opened.proof)}});
}

void HttpServer::websocket(SoupServer*, SoupServerMessage* message, const char*, SoupWebsocketConnection* connection, gpointer self) {
  auto& server = *static_cast<HttpServer*>(self);
  // The stream lives as long as its listener: no deadline from here on.
  if (const auto reading = server.reading_.find(message); reading != server.reading_.end()) {
    server.listener_->hold(reading->second);
    server.reading_.erase(reading);
  }
  if (server.sockets_.size() == kMaxSockets) {
    close_unkept(connection, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, "too many listeners");
    return;
  }
  server.sockets_.push_back(static_cast<SoupWebsocketConnection*>(g_object_ref(connection)));
  g_signal_connect(connection, "closed", G_CALLBACK(websocket_closed), self);
  soup_websocket_connection_send_text(connection, server.stream_text().c_str());
}

void HttpServer::device_socket(SoupServer*, SoupServerMessage* message, const char*, SoupWebsocketConnection* connection,
                               gpointer self) {
  auto& server = *static_cast<HttpServer*>(self);
  if (const auto reading = server.reading_.find(message); reading != server.reading_.end()) {
    server.listener_->hold(reading->second);
    // A phone that leaves without a word (out of Wi-Fi, its battery gone) is noticed: the
    // socket's pings go unanswered, and unanswered data ends the connection.
    if (const auto open = server.open_.find(reading->second); open != server.open_.end()) {
      const unsigned timeout_ms = kDeviceSilenceMs;
      setsockopt(g_socket_get_fd(open->second->socket), IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout_ms, sizeof timeout_ms);
    }
    server.reading_.erase(reading);
  }
  soup_websocket_connection_set_keepalive_interval(connection, kDevicePingSeconds);
  const char* peer = soup_server_message_get_remote_host(message);
  const char* offered = soup_websocket_connection_get_protocol(connection);
  const auto offer = devices::read_offered_protocol(offered != nullptr ? offered : "");
  if (!offer) {
    close_unkept(connection, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, "no device protocol");
    return;
  }
  server.hub_->take(connection, *offer, peer != nullptr ? peer : "?");
}

void HttpServer::websocket_closed(SoupWebsocketConnection* connection, gpointer self) {
  auto& server = *static_cast<HttpServer*>(self);
  const auto found = std::find(server.sockets_.begin(), server.sockets_.end(), connection);
  if (found == server.sockets_.end()) return;
  server.sockets_.erase(found);
  g_signal_handlers_disconnect_by_data(connection, self);
  g_object_unref(connection);
}

}  // namespace quillora::net
