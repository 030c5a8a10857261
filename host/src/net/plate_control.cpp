#include "net/plate_control.hpp"

#include <glib.h>

#include <utility>

#include "control/key_file.hpp"
#include "control/page_address.hpp"

namespace quillora::net {

PlateControl::PlateControl(app::Core& core, ControlSettings settings) : core_(core), settings_(std::move(settings)) {}

std::optional<std::string> PlateControl::key(std::string& error) const {
  const auto& path = settings_.key_file ? settings_.key_file : settings_.default_key_file;
  if (!path) {
    error = "HTTP control needs a key file, and there is no user-data folder (give --control-key-file)";
    return std::nullopt;
  }
  auto loaded = control::load_key(*path, !settings_.key_file);
  if (auto* failed = std::get_if<control::KeyError>(&loaded)) {
    error = failed->message;
    return std::nullopt;
  }
  return std::get<std::string>(std::move(loaded));
}

std::vector<std::string> PlateControl::start() {
  on_ = true;
  std::vector<std::string> lines;
  if (!osc_) {
    osc_port_taken_ = false;
    auto started = OscServer::start(core_, {settings_.osc_port, settings_.name, settings_.allowed}, log_);
    if (auto* server = std::get_if<std::unique_ptr<OscServer>>(&started)) {
      osc_ = std::move(*server);
      osc_error_.clear();
    } else {
      osc_error_ = std::get<std::string>(started);
      osc_port_taken_ = true;
      lines.push_back(osc_error_ + "; the plate runs without OSC control");
    }
  }
  if (!http_) {
    http_port_taken_ = false;
    std::string error;
    if (const auto found = key(error)) {
      auto started = HttpServer::start(core_, {settings_.http_port, settings_.name, *found}, log_);
      if (auto* server = std::get_if<std::unique_ptr<HttpServer>>(&started)) {
        http_ = std::move(*server);
      } else {
        error = std::get<std::string>(started);
        http_port_taken_ = true;
      }
    }
    http_error_ = error;
    if (!error.empty()) lines.push_back(error + "; the plate runs without HTTP control");
    if (http_ && settings_.page_files) http_->serve_page_files(settings_.page_files);
    if (http_ && settings_.drawn) http_->describe_drawn(settings_.drawn);
  }
  if (!discovery_ && settings_.discovery && (osc_ || http_)) {
    const Publication publication{settings_.name, osc_ ? static_cast<unsigned>(osc_->port()) : 0u,
                                  http_ ? static_cast<unsigned>(http_->port()) : 0u};
    auto started = Discovery::start(publication, [this](const std::vector<control::FoundPlate>& found) {
      if (http_) http_->set_found_plates(found);
    });
    if (auto* discovery = std::get_if<std::unique_ptr<Discovery>>(&started)) {
      discovery_ = std::move(*discovery);
    } else {
      lines.push_back(std::get<std::string>(started));
    }
  }
  return lines;
}

void PlateControl::stop() {
  on_ = false;
  discovery_.reset();
  osc_.reset();
  http_.reset();
  osc_error_.clear();
  http_error_.clear();
  osc_port_taken_ = false;
  http_port_taken_ = false;
}

nlohmann::json PlateControl::status() const {
  const auto server = [](int port, bool listening, const std::string& error, bool taken) {
    nlohmann::json part = {{"port", port}, {"listening", listening}};
    if (!error.empty()) part["error"] = error;
    if (taken) part["portInUse"] = true;
    return part;
  };
  nlohmann::json status = {
      {"on", on_},
      {"name", settings_.name},
      {"osc", server(osc_ ? osc_->port() : settings_.osc_port, osc_ != nullptr, osc_error_, osc_port_taken_)},
      {"http", server(http_ ? http_->port() : settings_.http_port, http_ != nullptr, http_error_, http_port_taken_)}};
  if (http_) {
    const std::string address =
        control::page_address(local_addresses(), g_get_host_name(), static_cast<unsigned>(http_->port()));
    status["page"] = {{"address", address}, {"qr", control::qr_rows(address)}};
  }
  return status;
}

}  // namespace quillora::net
