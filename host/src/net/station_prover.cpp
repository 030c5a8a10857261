#include "net/station_prover.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "control/random_hex.hpp"

namespace quillora::net {
namespace {

// A session's answer is two hex strings in a small object; anything longer is not one.
constexpr std::size_t kMaxAnswer = 4096;

std::string authority(const control::FoundStation& station) {
  const bool v6 = station.address.find(':') != std::string::npos;
  const std::string host = v6 ? "[" + station.address + "]" : station.address;
  return station.http_port == 80 ? host : host + ":" + std::to_string(station.http_port);
}

}  // namespace

struct StationProver::Asking {
  StationProver* prover;
  control::FoundStation station;
  std::string nonce;
  std::unique_ptr<GCancellable, decltype(&g_object_unref)> cancellable;
  std::unique_ptr<SoupMessage, decltype(&g_object_unref)> message{nullptr, &g_object_unref};
  std::unique_ptr<GInputStream, decltype(&g_object_unref)> stream{nullptr, &g_object_unref};
  std::array<char, kMaxAnswer> body{};
};

StationProver::StationProver(std::string_view key, std::function<void()> changed)
    : page_key_(control::page_key(key)), changed_(std::move(changed)) {
  session_.reset(soup_session_new_with_options("timeout", 5u, "user-agent", "Quillora", nullptr));
  cancellable_.reset(g_cancellable_new());
  timer_ = g_timeout_add_seconds(1, tick, this);
}

StationProver::~StationProver() {
  g_source_remove(timer_);
  // Answers still on their way find the cancellable cancelled and leave this alone.
  g_cancellable_cancel(cancellable_.get());
}

void StationProver::set_found(std::vector<control::FoundStation> found) {
  found_ = std::move(found);
  ask_due();
}

gboolean StationProver::tick(gpointer self) {
  static_cast<StationProver*>(self)->ask_due();
  return G_SOURCE_CONTINUE;
}

void StationProver::ask_due() {
  for (control::FoundStation& station : proofs_.due(found_, control::StationProofs::Clock::now())) {
    auto nonce = control::random_hex();
    auto asking = std::make_unique<Asking>(this, std::move(station), nonce.value_or(""),
                                           std::unique_ptr<GCancellable, decltype(&g_object_unref)>(
                                               G_CANCELLABLE(g_object_ref(cancellable_.get())), &g_object_unref));
    const std::string url = "http://" + authority(asking->station) + "/session";
    asking->message.reset(soup_message_new("POST", url.c_str()));
    if (!nonce || !asking->message) {
      answered(*asking, false);
      continue;
    }
    const std::string body = nlohmann::json{{"nonce", asking->nonce}}.dump();
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(asking->message.get(), "application/json", bytes);
    g_bytes_unref(bytes);
    SoupMessage* message = asking->message.get();
    GCancellable* cancellable = asking->cancellable.get();
    soup_session_send_async(session_.get(), message, G_PRIORITY_DEFAULT, cancellable, sent, asking.release());
  }
}

void StationProver::sent(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Asking> asking(static_cast<Asking*>(data));
  GError* error = nullptr;
  asking->stream.reset(soup_session_send_finish(SOUP_SESSION(source), result, &error));
  g_clear_error(&error);
  if (g_cancellable_is_cancelled(asking->cancellable.get())) return;
  if (!asking->stream || soup_message_get_status(asking->message.get()) != SOUP_STATUS_OK) {
    asking->prover->answered(*asking, false);
    return;
  }
  GInputStream* stream = asking->stream.get();
  GCancellable* cancellable = asking->cancellable.get();
  Asking* reading = asking.release();
  g_input_stream_read_all_async(stream, reading->body.data(), reading->body.size(), G_PRIORITY_DEFAULT, cancellable, read, reading);
}

void StationProver::read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Asking> asking(static_cast<Asking*>(data));
  gsize length = 0;
  GError* error = nullptr;
  const bool whole = g_input_stream_read_all_finish(G_INPUT_STREAM(source), result, &length, &error) != FALSE;
  g_clear_error(&error);
  if (g_cancellable_is_cancelled(asking->cancellable.get())) return;
  bool proven = false;
  if (whole && length < kMaxAnswer) {
    const auto answer = nlohmann::json::parse(std::string_view(asking->body.data(), length), nullptr, false);
    const auto text = [&](const char* name) {
      return answer.is_object() && answer.contains(name) && answer[name].is_string() ? answer[name].get<std::string>() : std::string();
    };
    const auto session = control::read_hex(text("session"));
    const auto proof = control::read_hex(text("proof"));
    if (session && proof) {
      const auto key = control::session_key(asking->prover->page_key_, asking->nonce, control::hex(*session));
      proven = control::same_digest(*proof, control::station_proof(key, authority(asking->station)));
    }
  }
  asking->prover->answered(*asking, proven);
}

void StationProver::answered(const Asking& asking, bool proven) {
  proofs_.record(asking.station, proven, control::StationProofs::Clock::now());
  if (changed_) changed_();
}

}  // namespace quillora::net
