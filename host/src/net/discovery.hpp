#pragma once

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-glib/glib-watch.h>
#include <glib.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "control/found_stations.hpp"
#include "net/refusal_log.hpp"

// DNS-SD through the system's avahi-daemon (libavahi-client on the GLib main loop): publishes
// this station's OSC and HTTP services under its name, and browses for the other stations' HTTP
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
  using Changed = std::function<void(const std::vector<control::FoundStation>&)>;

  // Publishes (when asked) and browses for as long as it lives, following the daemon: one
  // that is not running yet, or stops and comes back, is published to and browsed again once
  // it runs (the stations found through the one that went are forgotten). Without a system bus
  // to reach, it is tried again every few seconds.
  static std::unique_ptr<Discovery> follow(std::optional<Publication> publish, Changed changed);
  // Browses through the daemon running now; without one, the line why (--list-plates).
  static std::variant<std::unique_ptr<Discovery>, std::string> browse();
  Discovery(const Discovery&) = delete;
  Discovery& operator=(const Discovery&) = delete;
  ~Discovery();

  const std::vector<control::FoundStation>& found() const { return found_; }
  // Publishes these joined devices' HTTP services beside the station's, each under its own
  // name (a name another service holds is left unpublished), in place of those before.
  void publish_devices(std::vector<std::string> names);
  // Whether the network has answered for now and every record heard of is resolved.
  bool settled() const { return all_for_now_ && resolvers_.empty() && waiting_.empty(); }
  // Why the station is not published or found now, in one line; empty while the daemon runs.
  std::string absence() const;

 private:
  template <typename T, auto Free>
  struct Freed {
    void operator()(T* object) const { Free(object); }
  };
  using Client = std::unique_ptr<AvahiClient, Freed<AvahiClient, avahi_client_free>>;
  using Group = std::unique_ptr<AvahiEntryGroup, Freed<AvahiEntryGroup, avahi_entry_group_free>>;
  using Browser = std::unique_ptr<AvahiServiceBrowser, Freed<AvahiServiceBrowser, avahi_service_browser_free>>;
  using Resolver = std::unique_ptr<AvahiServiceResolver, Freed<AvahiServiceResolver, avahi_service_resolver_free>>;

  explicit Discovery(bool following);
  // Makes the client; 0 once made, else Avahi's error.
  int connect();
  // Frees what the client made, then the client; the stations found through it are forgotten.
  void disconnect();
  void retry_later(guint delay_ms);
  static gboolean retry(gpointer self);
  static gboolean rebrowse(gpointer self);

  static void client_changed(AvahiClient* client, AvahiClientState state, void* self);
  static void group_changed(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self);
  static void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event, const char* name,
                      const char* type, const char* domain, AvahiLookupResultFlags, void* self);
  static void resolved(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiResolverEvent event,
                       const char* name, const char*, const char*, const char*, const AvahiAddress* address, uint16_t port,
                       AvahiStringList* txt, AvahiLookupResultFlags flags, void* self);
  void publish(AvahiClient* client);
  void publish_device(AvahiClient* client, const std::string& name);
  static void device_group_changed(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self);
  void start_browsing(AvahiClient* client);
  void heard(const control::ServiceRecord& record);
  // Resolves the record (again: a withdrawn station stays until it no longer answers), or
  // queues it while kMaxResolving are under way.
  void check(const control::ServiceRecord& record);
  void resolve(const control::ServiceRecord& record);
  void forget(const control::ServiceRecord& record);
  void report() const;

  bool following_;
  std::optional<Publication> publication_;
  Changed changed_;
  std::vector<control::FoundStation> found_;
  RefusalLog left_out_log_{"DNS-SD", "left out"};
  guint retry_source_ = 0;
  guint rebrowse_source_ = 0;
  int error_ = 0;
  bool running_ = false;  // the daemon is there (running, or choosing its host name)
  bool all_for_now_ = false;
  // A record was left out at the limit: browse again once there is room, to hear of it again.
  bool left_out_ = false;

  std::unique_ptr<AvahiGLibPoll, Freed<AvahiGLibPoll, avahi_glib_poll_free>> poll_;
  Client client_;
  // Made by the client and freed before it (members go in reverse order).
  Group group_;
  std::vector<std::string> device_names_;
  std::map<std::string, Group> device_groups_;
  Browser browser_;
  // Every record followed: found, being resolved or waiting to be.
  std::set<control::ServiceRecord> known_;
  std::map<control::ServiceRecord, Resolver> resolvers_;
  std::deque<control::ServiceRecord> waiting_;
};

// The stations found within `limit` (sooner once the network has answered), for --list-plates;
// or the line saying why none can be.
std::variant<std::vector<control::FoundStation>, std::string> browse_stations(std::chrono::milliseconds limit);

}  // namespace quillora::net
