/*
 * Looks for a session bus address in the environment, then for the socket in the user's runtime
 * directory, and connects only when one is there; the caller gets an owned connection or the
 * reason as text.
 */
#include "platform/dbus/session_bus.hpp"

#include <cstdlib>

namespace quillora::platform::dbus {
namespace {

bool session_bus_known() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // An empty variable counts as unset, and the socket decides.
  if (address != nullptr && *address != '\0') return true;
  const std::string socket = std::string(g_get_user_runtime_dir()) + "/bus";
  return g_file_test(socket.c_str(), G_FILE_TEST_EXISTS);
}

}  // namespace

std::variant<Object<GDBusConnection>, std::string> session_bus() {
  if (!session_bus_known()) return std::string("no session bus");
  GError* raw = nullptr;
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  if (!bus) return std::string(Error(raw)->message);
  return bus;
}

}  // namespace quillora::platform::dbus
