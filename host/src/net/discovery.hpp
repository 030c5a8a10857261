#pragma once

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-glib/glib-watch.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "control/found_plates.hpp"

// DNS-SD through the system's avahi-daemon (libavahi-client on the GLib main loop): publishes
// this plate's OSC and HTTP services under its name, and browses for the other plates' HTTP
// services, reading each one's ports from its TXT records. IPv4 only: a browser cannot
// reach an IPv6 link-local address by URL.
namespace quillora::net {

struct Publication {
  std::string name;
  unsigned osc_port = 0;
  unsigned http_port = 0;
  unsigned osc_tcp_port = 0;  // 0: not published
};

class Discovery {
 public:
  using Changed = std::function<void(const std::vector<control::FoundPlate>&)>;

  // Publishes (when asked) and browses; without a running avahi-daemon, one line why.
  static std::variant<std::unique_ptr<Discovery>, std::string> start(std::optional<Publication> publish, Changed changed);
  Discovery(const Discovery&) = delete;
  Discovery& operator=(const Discovery&) = delete;
  ~Discovery();

  const std::vector<control::FoundPlate>& found() const { return found_; }
  // Whether the network has answered for now and every plate heard of is resolved.
  bool settled() const { return all_for_now_ && resolving_ == 0; }

 private:
  Discovery() = default;
  static void client_changed(AvahiClient* client, AvahiClientState state, void* self);
  static void group_changed(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self);
  static void browsed(AvahiServiceBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event, const char* name, const char* type,
                      const char* domain, AvahiLookupResultFlags, void* self);
  static void resolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char* name,
                       const char*, const char*, const char*, const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                       AvahiLookupResultFlags flags, void* self);
  void publish(AvahiClient* client);

  std::optional<Publication> publication_;
  Changed changed_;
  std::vector<control::FoundPlate> found_;
  std::unique_ptr<AvahiGLibPoll, decltype(&avahi_glib_poll_free)> poll_{nullptr, &avahi_glib_poll_free};
  std::unique_ptr<AvahiClient, decltype(&avahi_client_free)> client_{nullptr, &avahi_client_free};
  AvahiEntryGroup* group_ = nullptr;        // owned by the client
  AvahiServiceBrowser* browser_ = nullptr;  // owned by the client
  bool all_for_now_ = false;
  int resolving_ = 0;
};

// The plates found within `limit` (sooner once the network has answered), for --list-plates;
// or the line saying why none can be.
std::variant<std::vector<control::FoundPlate>, std::string> browse_plates(std::chrono::milliseconds limit);

}  // namespace quillora::net
