#include "net/discovery.hpp"

#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

namespace quillora::net {
namespace {

std::vector<std::string> txt_list(AvahiStringList* list) {
  std::vector<std::string> records;
  for (; list != nullptr; list = avahi_string_list_get_next(list)) {
    records.emplace_back(reinterpret_cast<const char*>(avahi_string_list_get_text(list)), avahi_string_list_get_size(list));
  }
  return records;
}

}  // namespace

std::variant<std::unique_ptr<Discovery>, std::string> Discovery::start(std::optional<Publication> publish, Changed changed) {
  std::unique_ptr<Discovery> discovery(new Discovery());
  discovery->publication_ = std::move(publish);
  discovery->changed_ = std::move(changed);
  discovery->poll_.reset(avahi_glib_poll_new(nullptr, G_PRIORITY_DEFAULT));
  int error = 0;
  discovery->client_.reset(avahi_client_new(avahi_glib_poll_get(discovery->poll_.get()), static_cast<AvahiClientFlags>(0), client_changed,
                                            discovery.get(), &error));
  if (!discovery->client_) {
    return std::string("DNS-SD: no avahi-daemon (") + avahi_strerror(error) + "): plates are not published or found; control by address still works";
  }
  discovery->browser_ = avahi_service_browser_new(discovery->client_.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                                                  std::string(control::kHttpServiceType).c_str(), nullptr, static_cast<AvahiLookupFlags>(0),
                                                  browsed, discovery.get());
  if (discovery->browser_ == nullptr) {
    return std::string("DNS-SD: cannot browse (") + avahi_strerror(avahi_client_errno(discovery->client_.get())) + ")";
  }
  return discovery;
}

Discovery::~Discovery() {
  // The client frees its groups, browsers and resolvers with itself.
  client_.reset();
}

void Discovery::client_changed(AvahiClient* client, AvahiClientState state, void* self) {
  auto& discovery = *static_cast<Discovery*>(self);
  if (state == AVAHI_CLIENT_S_RUNNING && discovery.publication_) discovery.publish(client);
  if (state == AVAHI_CLIENT_S_COLLISION && discovery.group_ != nullptr) avahi_entry_group_reset(discovery.group_);
}

void Discovery::publish(AvahiClient* client) {
  if (group_ == nullptr) group_ = avahi_entry_group_new(client, group_changed, this);
  if (group_ == nullptr || !avahi_entry_group_is_empty(group_)) return;
  AvahiStringList* txt = nullptr;
  for (const std::string& record : control::service_txt(publication_->osc_port, publication_->http_port)) {
    txt = avahi_string_list_add(txt, record.c_str());
  }
  const auto add = [&](std::string_view type, unsigned port) {
    return avahi_entry_group_add_service_strlst(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, static_cast<AvahiPublishFlags>(0),
                                                publication_->name.c_str(), std::string(type).c_str(), nullptr, nullptr,
                                                static_cast<uint16_t>(port), txt);
  };
  const bool added = (publication_->osc_port == 0 || add(control::kOscServiceType, publication_->osc_port) == 0) &&
                     (publication_->osc_tcp_port == 0 || add(control::kOscTcpServiceType, publication_->osc_tcp_port) == 0) &&
                     (publication_->http_port == 0 || add(control::kHttpServiceType, publication_->http_port) == 0);
  avahi_string_list_free(txt);
  if (added) avahi_entry_group_commit(group_);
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

void Discovery::browsed(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                        const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* self) {
  auto& discovery = *static_cast<Discovery*>(self);
  if (event == AVAHI_BROWSER_ALL_FOR_NOW) discovery.all_for_now_ = true;
  if (event == AVAHI_BROWSER_NEW &&
      avahi_service_resolver_new(avahi_service_browser_get_client(browser), interface, protocol, name, type, domain, AVAHI_PROTO_INET,
                               static_cast<AvahiLookupFlags>(0), resolved, self) != nullptr) {
    ++discovery.resolving_;
  } else if (event == AVAHI_BROWSER_REMOVE && name != nullptr) {
    const std::size_t before = discovery.found_.size();
    control::remove_found(discovery.found_, name);
    if (discovery.found_.size() != before && discovery.changed_) discovery.changed_(discovery.found_);
  }
}

void Discovery::resolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char* name,
                         const char*, const char*, const char*, const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                         AvahiLookupResultFlags, void* self) {
  auto& discovery = *static_cast<Discovery*>(self);
  --discovery.resolving_;
  if (event == AVAHI_RESOLVER_FOUND && address != nullptr && name != nullptr) {
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, address);
    // Avahi marks every service of this machine as its own; this plate is the one of its name.
    const bool own = discovery.publication_ && discovery.publication_->name == name;
    if (auto plate = control::read_found(name, text, port, txt_list(txt), own)) {
      control::add_found(discovery.found_, std::move(*plate));
      if (discovery.changed_) discovery.changed_(discovery.found_);
    }
  }
  avahi_service_resolver_free(resolver);
}

std::variant<std::vector<control::FoundPlate>, std::string> browse_plates(std::chrono::milliseconds limit) {
  auto started = Discovery::start(std::nullopt, {});
  if (auto* why = std::get_if<std::string>(&started)) return std::move(*why);
  const auto& discovery = *std::get<std::unique_ptr<Discovery>>(started);
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!discovery.settled() && std::chrono::steady_clock::now() < give_up) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
  }
  return discovery.found();
}

}  // namespace quillora::net
