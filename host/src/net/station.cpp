#include "net/station.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "control/key_file.hpp"
#include "app/print_line.hpp"
#include "control/page_address.hpp"

namespace quillora::net {

Station::Station(app::Core& core, ControlSettings settings) : core_(core), settings_(std::move(settings)) {}

std::optional<std::string> Station::key(std::string& error) const {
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

template <typename Server, typename Settings>
void Station::start_osc(Osc<Server>& osc, Settings settings, std::string_view without, std::vector<std::string>& lines) {
  if (osc.server) return;
  auto started = Server::start(core_, std::move(settings), log_);
  if (auto* server = std::get_if<std::unique_ptr<Server>>(&started)) {
    osc.server = std::move(*server);
    osc.failure = {};
  } else {
    osc.failure = std::get<ListenFailure>(std::move(started));
    lines.push_back(osc.failure.message + "; the plate runs without " + std::string(without));
  }
}

std::vector<std::string> Station::start() {
  on_ = true;
  std::vector<std::string> lines;
  const DeviceCores devices = [this] { return hub_ ? hub_->online() : std::vector<NamedCore>{}; };
  start_osc(udp_,
            OscSettings{settings_.osc_port, settings_.name, settings_.allowed, std::nullopt, std::chrono::steady_clock::now, devices,
                        &device_changes_},
            "OSC control", lines);
  // Over TCP on the UDP server's number unless asked otherwise (tests ask UDP for any port).
  const int tcp_port = settings_.osc_tcp_port.value_or(udp_.server ? udp_.server->port() : settings_.osc_port);
  start_osc(tcp_, OscTcpSettings{tcp_port, settings_.name, settings_.allowed, kOscTcpLimits, devices, &device_changes_}, "OSC over TCP",
            lines);
  if (settings_.multicast_group) {
    start_osc(multicast_, OscSettings{settings_.multicast_port, settings_.name, settings_.allowed, settings_.multicast_group,
                                      std::chrono::steady_clock::now, devices, &device_changes_},
              "the multicast group", lines);
  }
  if (!http_) {
    http_failure_ = {};
    std::string error;
    if (const auto found = key(error)) {
      // A new join code at every start.
      hub_ = DeviceHub::make({settings_.name, settings_.devices_file, udp_.server && !settings_.allowed.this_computer_only() ? static_cast<unsigned>(udp_.server->port()) : 0u,
                              device_log_, [](std::string_view line) { app::print_line(line); }},
                             log_);
      auto started = HttpServer::start(core_, {settings_.http_port, settings_.name, *found}, log_);
      if (auto* server = std::get_if<std::unique_ptr<HttpServer>>(&started)) {
        http_ = std::move(*server);
      } else {
        http_failure_ = std::get<ListenFailure>(std::move(started));
        error = http_failure_.message;
      }
    }
    http_failure_.message = error;
    if (!error.empty()) lines.push_back(error + "; the plate runs without HTTP control");
    if (http_ && settings_.page_files) http_->serve_page_files(settings_.page_files);
    if (http_ && settings_.drawn) http_->describe_drawn(settings_.drawn);
    if (http_) http_->describe_control([this] { return servers(); });
    if (http_ && hub_) {
      http_->serve_devices(*hub_);
      relay_ = hub_->subscribe([this](const std::string& device) { device_changes_.tell(device); });
    }
    if (!http_) hub_.reset();
  }
  // OSC that only this computer may send listens on loopback, where no one who finds the
  // station could reach it: its services are not published.
  const bool osc_published = !settings_.allowed.this_computer_only();
  if (!discovery_ && settings_.discovery && ((udp_.server && osc_published) || http_)) {
    const Publication publication{settings_.name, udp_.server && osc_published ? static_cast<unsigned>(udp_.server->port()) : 0u,
                                  http_ ? static_cast<unsigned>(http_->port()) : 0u,
                                  tcp_.server && osc_published ? static_cast<unsigned>(tcp_.server->port()) : 0u};
    discovery_ = Discovery::follow(publication, [this](const std::vector<control::FoundStation>& found) {
      // Other hubs' devices are theirs to list and drive: only stations are proven and asked.
      std::vector<control::FoundStation> stations;
      std::copy_if(found.begin(), found.end(), std::back_inserter(stations), [](const auto& f) { return f.via.empty(); });
      if (http_) http_->set_found_stations(std::move(stations));
    });
    if (hub_) {
      hub_published_ = hub_->subscribe([this](const std::string&) {
        std::vector<std::string> names;
        for (const NamedCore& device : hub_->online()) names.push_back(device.name);
        if (discovery_ && names != published_devices_) discovery_->publish_devices(published_devices_ = names);
      });
    }
    if (const std::string absence = discovery_->absence(); !absence.empty()) lines.push_back(absence);
  }
  return lines;
}

void Station::stop() {
  on_ = false;
  hub_published_.reset();
  published_devices_.clear();
  discovery_.reset();
  udp_ = {};
  tcp_ = {};
  multicast_ = {};
  http_.reset();
  relay_.reset();
  hub_.reset();
  http_failure_ = {};
}

nlohmann::json Station::servers() const {
  const auto server = [](int port, bool listening, const ListenFailure& failure) {
    nlohmann::json part = {{"port", port}, {"listening", listening}};
    if (!failure.message.empty()) part["error"] = failure.message;
    if (!failure.cause.empty()) part["cause"] = failure.cause;
    return part;
  };
  const auto osc = [&](const auto& osc, int asked) { return server(osc.server ? osc.server->port() : asked, osc.server != nullptr, osc.failure); };
  nlohmann::json status = {
      {"on", on_},
      {"name", settings_.name},
      {"osc", osc(udp_, settings_.osc_port)},
      {"oscTcp", osc(tcp_, settings_.osc_tcp_port.value_or(udp_.server ? udp_.server->port() : settings_.osc_port))},
      {"http", server(http_ ? http_->port() : settings_.http_port, http_ != nullptr, http_failure_)}};
  if (settings_.multicast_group) {
    status["multicast"] = osc(multicast_, settings_.multicast_port);
    status["multicast"]["group"] = *settings_.multicast_group;
  }
  if (http_ && hub_) {
    status["join"] = hub_->join(static_cast<unsigned>(http_->port()));
    status["devices"] = hub_->devices();
  }
  return status;
}

nlohmann::json Station::status() const {
  nlohmann::json status = servers();
  if (http_) {
    const std::string address = control::page_address(local_addresses(), static_cast<unsigned>(http_->port()));
    status["page"] = {{"address", address}, {"qr", control::qr_rows(address)}};
  }
  return status;
}

}  // namespace quillora::net
