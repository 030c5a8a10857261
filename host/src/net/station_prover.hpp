#pragma once

#include <libsoup/soup.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "control/found_stations.hpp"
#include "control/station_proofs.hpp"
#include "control/signing.hpp"

// Proves the stations discovery found before their control pages are let in: asks each for a
// session (POST /session with a nonce of its own, as a control page does) and checks the
// proof in the answer with this station's own key. A station is asked again when it moves, from
// time to time, and soon after it could not prove it (control::StationProofs says when).
namespace quillora::net {

class StationProver {
 public:
  // `changed` runs after every answer (or failure to get one).
  StationProver(std::string_view key, std::function<void()> changed);
  StationProver(const StationProver&) = delete;
  StationProver& operator=(const StationProver&) = delete;
  ~StationProver();

  void set_found(std::vector<control::FoundStation> found);
  const control::StationProofs& proofs() const { return proofs_; }

 private:
  struct Asking;
  static gboolean tick(gpointer self);
  static void sent(GObject* source, GAsyncResult* result, gpointer asking);
  static void read(GObject* source, GAsyncResult* result, gpointer asking);
  void ask_due();
  void answered(const Asking& asking, bool proven);

  control::Digest page_key_;
  std::function<void()> changed_;
  std::vector<control::FoundStation> found_;
  control::StationProofs proofs_;
  std::unique_ptr<SoupSession, decltype(&g_object_unref)> session_{nullptr, &g_object_unref};
  std::unique_ptr<GCancellable, decltype(&g_object_unref)> cancellable_{nullptr, &g_object_unref};
  guint timer_ = 0;
};

}  // namespace quillora::net
