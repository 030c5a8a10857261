#include "bridge/dispatcher.hpp"

#include "record/saved_plate.hpp"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillora::bridge {

Dispatcher::Dispatcher(app::Window& window, app::Core& core, std::string token, Collaborators collaborators,
                       std::function<void(std::string_view)> print, std::function<DropLog::Clock::time_point()> now)
    : window_(window),
      core_(core),
      token_(std::move(token)),
      with_(std::move(collaborators)),
      print_(std::move(print)),
      now_(std::move(now)) {}

void Dispatcher::receive(std::optional<std::string_view> message, bool from_content, std::unique_ptr<Reply> reply) {
  if (!from_content) return drop("bridge: request from a page outside the content origin dropped", std::move(reply));
  if (!message) return drop("bridge: malformed request dropped", std::move(reply));
  carry_out(decide(*message, token_), std::move(reply));
}

void Dispatcher::carry_out(const Decision& decision, std::unique_ptr<Reply> reply) {
  std::visit(
      [&](const auto& what) {
        using Kind = std::decay_t<decltype(what)>;
        if constexpr (std::is_same_v<Kind, Drop>) {
          drop(what.diagnostic, std::move(reply));
        } else if constexpr (std::is_same_v<Kind, Reject>) {
          reply->reject(what.message);
        } else if constexpr (std::is_same_v<Kind, QueryFullscreen>) {
          // The state the window is in, or is about to reach once a pending change lands.
          reply->resolve(fullscreen_.reaching());
        } else if constexpr (std::is_same_v<Kind, app::SetFullscreen>) {
          set_fullscreen(what.value, std::move(reply));
        } else if constexpr (std::is_same_v<Kind, ReportField>) {
          if (with_.field) with_.field(what.field);
          reply->resolve_null();
        } else if constexpr (std::is_same_v<Kind, ReportState>) {
          if (with_.locked) with_.locked(what.locked);
          // The reply goes first: the core may send the page a message at once.
          reply->resolve_null();
          core_.page_reported(what.plate, what.locked, what.applied);
        } else if constexpr (std::is_same_v<Kind, ReportDrawn>) {
          reply->resolve_null();
          if (with_.drawn) with_.drawn(what.drawn);
        } else if constexpr (std::is_same_v<Kind, SavePlate>) {
          if (!with_.pictures_folder) return reply->reject("saving pictures is not available");
          const auto saved = record::save_plate(*with_.pictures_folder, what.stem, what.png_base64);
          if (const auto* failure = std::get_if<record::SaveFailure>(&saved)) return reply->reject(failure->reason);
          reply->resolve_json(nlohmann::json{{"path", std::get<record::SavedPlate>(saved).path}}.dump());
        } else if constexpr (std::is_same_v<Kind, QueryControl> || std::is_same_v<Kind, SetControl>) {
          if (!with_.control) return reply->reject("set control is not available");
          std::optional<bool> on;
          if constexpr (std::is_same_v<Kind, SetControl>) on = what.on;
          reply->resolve_json(with_.control(on));
        } else if constexpr (std::is_same_v<Kind, NewJoinCode>) {
          const auto status = with_.new_join_code ? with_.new_join_code() : std::nullopt;
          if (!status) return reply->reject("devices join only while set control listens on HTTP");
          reply->resolve_json(*status);
        } else if constexpr (std::is_same_v<Kind, RemoveDevice>) {
          const auto status = with_.remove_device ? with_.remove_device(what.name) : std::nullopt;
          if (!status) return reply->reject("no device named \"" + what.name + "\"");
          reply->resolve_json(*status);
        } else {
          static_assert(std::is_same_v<Kind, ReportStill>);
          reply->resolve_null();
          if (with_.still) with_.still(what.png_base64);
        }
      },
      decision);
}

void Dispatcher::drop(std::string_view diagnostic, std::unique_ptr<Reply> reply) {
  dropped_.push_back(std::move(reply));
  if (dropped_.size() > kHeldDropsMax) dropped_.pop_front();
  const auto now = now_();
  if (const auto line = drop_log_.note(diagnostic, now)) print_(*line);
  const auto due = drop_log_.flush_due();
  if (!due || drop_log_flush_) return;
  const auto wait = std::max(std::chrono::ceil<std::chrono::milliseconds>(*due - now), std::chrono::milliseconds(0));
  drop_log_flush_ = window_.after(wait, [this] {
    drop_log_flush_.reset();
    if (const auto line = drop_log_.flush(now_())) print_(*line);
  });
}

void Dispatcher::set_fullscreen(bool on, std::unique_ptr<Reply> reply) {
  const auto step = fullscreen_.request(on);
  if (step == FullscreenRequests::Step::answer_now) {
    reply->resolve_null();
    return;
  }
  awaiting_fullscreen_.push_back(std::move(reply));
  if (step == FullscreenRequests::Step::apply_and_wait) {
    window_.set_fullscreen(on);
    // Each new change gets the whole wait.
    fullscreen_wait_.reset();
  }
  if (fullscreen_wait_) return;
  fullscreen_wait_ = window_.after(kFullscreenWait, [this] {
    fullscreen_wait_.reset();
    // A change that comes back to where the window was may show no state change at all.
    fullscreen_.give_up(window_.is_fullscreen());
    settle_fullscreen();
    core_.fullscreen_changed(fullscreen_.is_fullscreen());
  });
}

void Dispatcher::window_fullscreen(bool fullscreen) {
  if (fullscreen_.confirmed(fullscreen)) settle_fullscreen();
  core_.fullscreen_changed(fullscreen_.is_fullscreen());
}

void Dispatcher::settle_fullscreen() {
  fullscreen_wait_.reset();
  for (auto& reply : std::exchange(awaiting_fullscreen_, {})) reply->resolve_null();
}

}  // namespace quillora::bridge
