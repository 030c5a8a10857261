#include "net/discovery.hpp"

#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include <algorithm>

namespace quillora::net {
namespace {

// How long to wait before trying a system bus that could not be reached again.
constexpr guint kRetryMs = 3000;

std::vector<std::string> txt_list(AvahiStringList* list) {
  std::vector<std::string> records;
  for (; list != nullptr; list = avahi_string_list_get_next(list)) {
    records.emplace_back(reinterpret_cast<const char*>(avahi_string_list_get_text(list)), avahi_string_list_get_size(list));
  }
  return records;
}

}  // namespace

Discovery::Discovery(bool following) : following_(following), poll_(avahi_glib_poll_new(nullptr, G_PRIORITY_DEFAULT)) {}

std::unique_ptr<Discovery> Discovery::follow(std::optional<Publication> publish, Changed changed) {
  std::unique_ptr<Discovery> discovery(new Discovery(true));
  discovery->publication_ = std::move(publish);
  discovery->changed_ = std::move(changed);
  if (discovery->connect() != 0) discovery->retry_later(kRetryMs);
  return discovery;
}

std::variant<std::unique_ptr<Discovery>, std::string> Discovery::browse() {
  std::unique_ptr<Discovery> discovery(new Discovery(false));
  if (discovery->connect() != 0) return discovery->absence();
  return discovery;
}

Discovery::~Discovery() {
  if (retry_source_ != 0) g_source_remove(retry_source_);
  if (rebrowse_source_ != 0) g_source_remove(rebrowse_source_);
  disconnect();
}

std::string Discovery::absence() const {
  if (running_) return {};
  const std::string why = error_ != 0 ? std::string(" (") + avahi_strerror(error_) + ")" : std::string(" yet");
  return "DNS-SD: no avahi-daemon" + why +
         (following_ ? ": this plate is published and finds the others once one runs; control by address still works"
                     : ": plates are not published or found; control by address still works");
}

int Discovery::connect() {
  // Following, the client waits for a daemon that is not there yet and says when it comes.
  const auto flags = following_ ? AVAHI_CLIENT_NO_FAIL : static_cast<AvahiClientFlags>(0);
  int error = 0;
  client_.reset(avahi_client_new(avahi_glib_poll_get(poll_.get()), flags, client_changed, this, &error));
  error_ = client_ ? 0 : error;
  return error_;
}

void Discovery::disconnect() {
  running_ = false;
  all_for_now_ = false;
  left_out_ = false;
  waiting_.clear();
  resolvers_.clear();
  known_.clear();
  browser_.reset();
  device_groups_.clear();
  group_.reset();
  client_.reset();
  if (!found_.empty()) {
    found_.clear();
    report();
  }
}

void Discovery::retry_later(guint delay_ms) {
  if (retry_source_ == 0) retry_source_ = g_timeout_add(delay_ms, retry, this);
}

gboolean Discovery::retry(gpointer self) {
  auto& discovery = *static_cast<Discovery*>(self);
  discovery.retry_source_ = 0;
  discovery.disconnect();
  if (discovery.connect() != 0) discovery.retry_later(kRetryMs);
  return G_SOURCE_REMOVE;
}

void Discovery::client_changed(AvahiClient* client, AvahiClientState state, void* self) {
  auto& discovery = *static_cast<Discovery*>(self);
  discovery.running_ = state != AVAHI_CLIENT_CONNECTING && state != AVAHI_CLIENT_FAILURE;
  switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
      if (discovery.publication_) discovery.publish(client);
      for (const std::string& name : discovery.device_names_) discovery.publish_device(client, name);
      discovery.start_browsing(client);
      break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
      // The daemon is choosing its host name again: the services go, and come back once it runs.
      if (discovery.group_) avahi_entry_group_reset(discovery.group_.get());
      discovery.device_groups_.clear();
      break;
    case AVAHI_CLIENT_FAILURE:
      // The daemon went (or the bus): this client and all it made are spent. A new one waits
      // for the next daemon; it is made once this callback has returned.
      discovery.error_ = avahi_client_errno(client);
      if (discovery.following_) discovery.retry_later(0);
      break;
    case AVAHI_CLIENT_CONNECTING:
      break;
  }
}

void Discovery::publish(AvahiClient* client) {
  if (!group_) group_.reset(avahi_entry_group_new(client, group_changed, this));
  if (!group_ || !avahi_entry_group_is_empty(group_.get())) return;
  AvahiStringList* txt = nullptr;
  for (const std::string& record : control::service_txt(publication_->osc_port, publication_->http_port)) {
    txt = avahi_string_list_add(txt, record.c_str());
  }
  const auto add = [&](std::string_view type, unsigned port) {
    return avahi_entry_group_add_service_strlst(group_.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, static_cast<AvahiPublishFlags>(0),
                                                publication_->name.c_str(), std::string(type).c_str(), nullptr, nullptr,
                                                static_cast<uint16_t>(port), txt);
  };
  const bool added = (publication_->osc_port == 0 || add(control::kOscServiceType, publication_->osc_port) == 0) &&
                     (publication_->osc_tcp_port == 0 || add(control::kOscTcpServiceType, publication_->osc_tcp_port) == 0) &&
                     (publication_->http_port == 0 || add(control::kHttpServiceType, publication_->http_port) == 0);
  avahi_string_list_free(txt);
  if (added) avahi_entry_group_commit(group_.get());
}

void Discovery::publish_devices(std::vector<std::string> names) {
  device_names_ = std::move(names);
  std::erase_if(device_groups_, [&](const auto& entry) {
    return std::find(device_names_.begin(), device_names_.end(), entry.first) == device_names_.end();
  });
  if (!client_ || avahi_client_get_state(client_.get()) != AVAHI_CLIENT_S_RUNNING || !publication_ || publication_->http_port == 0) return;
  for (const std::string& name : device_names_) publish_device(client_.get(), name);
}

void Discovery::publish_device(AvahiClient* client, const std::string& name) {
  if (!publication_ || publication_->http_port == 0 || device_groups_.contains(name)) return;
  Group group(avahi_entry_group_new(client, device_group_changed, this));
  if (!group) return;
  AvahiStringList* txt = nullptr;
  for (const std::string& record : control::device_txt(publication_->name, publication_->osc_port, publication_->http_port, name)) {
    txt = avahi_string_list_add(txt, record.c_str());
  }
  const int added = avahi_entry_group_add_service_strlst(group.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, static_cast<AvahiPublishFlags>(0),
                                                         name.c_str(), std::string(control::kHttpServiceType).c_str(), nullptr, nullptr,
                                                         static_cast<uint16_t>(publication_->http_port), txt);
  avahi_string_list_free(txt);
  if (added != 0) return;
  avahi_entry_group_commit(group.get());
  device_groups_.emplace(name, std::move(group));
}

void Discovery::device_group_changed(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
  auto& discovery = *static_cast<Discovery*>(self);
  if (state != AVAHI_ENTRY_GROUP_COLLISION) return;
  // A device of another hub has the name: this one stays unpublished (found by its hub).
  std::erase_if(discovery.device_groups_, [group](const auto& entry) { return entry.second.get() == group; });
}

void Discovery::group_changed(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
  auto& discovery = *static_cast<Discovery*>(self);
  if (state != AVAHI_ENTRY_GROUP_COLLISION) return;
  // Another service holds the name: publish under the next free one ("name #2").
  char* other = avahi_alternative_service_name(discovery.publication_->name.c_str());
  discovery.publication_->name = other;
  avahi_free(other);
  avahi_entry_group_reset(group);
  discovery.publish(avahi_entry_group_get_client(group));
}

void Discovery::start_browsing(AvahiClient* client) {
  all_for_now_ = false;
  browser_.reset(avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, std::string(control::kHttpServiceType).c_str(),
                                           nullptr, static_cast<AvahiLookupFlags>(0), browsed, this));
  if (!browser_) all_for_now_ = true;
}

void Discovery::browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                        const char* name, const char*, const char*, AvahiLookupResultFlags, void* self) {
  auto& discovery = *static_cast<Discovery*>(self);
  if (event == AVAHI_BROWSER_ALL_FOR_NOW || event == AVAHI_BROWSER_FAILURE) discovery.all_for_now_ = true;
  if (name == nullptr) return;
  const control::ServiceRecord record{interface, protocol, name};
  if (event == AVAHI_BROWSER_NEW) discovery.heard(record);
  // Anyone on the network can send a withdrawal: the station goes only once it stops answering.
  if (event == AVAHI_BROWSER_REMOVE && discovery.known_.contains(record)) discovery.check(record);
}

void Discovery::heard(const control::ServiceRecord& record) {
  if (known_.contains(record)) return;
  if (known_.size() >= control::kMaxFoundStations) {
    left_out_ = true;
    left_out_log_.note("DNS-SD: " + std::to_string(control::kMaxFoundStations) +
                       " services are followed already; one more heard of is left out until one of them goes");
    return;
  }
  known_.insert(record);
  check(record);
}

void Discovery::check(const control::ServiceRecord& record) {
  if (std::find(waiting_.begin(), waiting_.end(), record) != waiting_.end()) return;
  if (resolvers_.contains(record) || resolvers_.size() < control::kMaxResolving) {
    resolve(record);
  } else {
    waiting_.push_back(record);
  }
}

void Discovery::resolve(const control::ServiceRecord& record) {
  // A resolver under way for the record is replaced: it may answer from what was known
  // before the withdrawal.
  resolvers_.erase(record);
  Resolver resolver(avahi_service_resolver_new(client_.get(), record.interface, record.protocol, record.name.c_str(),
                                               std::string(control::kHttpServiceType).c_str(), nullptr, AVAHI_PROTO_INET,
                                               static_cast<AvahiLookupFlags>(0), resolved, this));
  if (resolver) {
    resolvers_.emplace(record, std::move(resolver));
  } else {
    forget(record);
  }
}

void Discovery::resolved(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiResolverEvent event,
                         const char* name, const char*, const char*, const char*, const AvahiAddress* address, uint16_t port,
                         AvahiStringList* txt, AvahiLookupResultFlags, void* self) {
  auto& discovery = *static_cast<Discovery*>(self);
  if (name == nullptr) return;
  const control::ServiceRecord record{interface, protocol, name};
  std::optional<control::FoundStation> station;
  if (event == AVAHI_RESOLVER_FOUND && address != nullptr) {
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, address);
    // Avahi marks every service of this machine as its own; this station's is the one of its name.
    const bool own = discovery.publication_ && discovery.publication_->name == name;
    station = control::read_found(name, text, port, txt_list(txt), own);
  }
  // Frees the resolver, which is not used again once it has answered.
  discovery.resolvers_.erase(record);
  if (station) {
    station->interface = interface;
    station->protocol = protocol;
    if (control::add_found(discovery.found_, std::move(*station))) discovery.report();
  } else {
    discovery.forget(record);
  }
  while (!discovery.waiting_.empty() && discovery.resolvers_.size() < control::kMaxResolving) {
    const control::ServiceRecord next = discovery.waiting_.front();
    discovery.waiting_.pop_front();
    discovery.resolve(next);
  }
}

void Discovery::forget(const control::ServiceRecord& record) {
  known_.erase(record);
  std::erase(waiting_, record);
  if (control::remove_found(found_, record)) report();
  // Browsing again hears of every record anew, the ones left out among them; not from within
  // the browser's own callback, which the new browser's replaces.
  if (left_out_ && rebrowse_source_ == 0) rebrowse_source_ = g_idle_add(rebrowse, this);
}

gboolean Discovery::rebrowse(gpointer self) {
  auto& discovery = *static_cast<Discovery*>(self);
  discovery.rebrowse_source_ = 0;
  discovery.left_out_ = false;
  if (discovery.client_ && discovery.running_) discovery.start_browsing(discovery.client_.get());
  return G_SOURCE_REMOVE;
}

void Discovery::report() const {
  if (changed_) changed_(found_);
}

std::variant<std::vector<control::FoundStation>, std::string> browse_stations(std::chrono::milliseconds limit) {
  auto started = Discovery::browse();
  if (auto* why = std::get_if<std::string>(&started)) return std::move(*why);
  const auto& discovery = *std::get<std::unique_ptr<Discovery>>(started);
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!discovery.settled() && std::chrono::steady_clock::now() < give_up) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
  }
  return discovery.found();
}

}  // namespace quillora::net
