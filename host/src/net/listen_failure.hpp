#pragma once

#include <string>

namespace quillora::net {

// Why a server could not listen: the line for stderr, and the cause in a few words for the
// sheet and the control page ("in use by another program"), when the socket named one. Any
// other failure (a multicast group that cannot be joined) is shown as the line itself.
struct ListenFailure {
  std::string message;
  std::string cause;
};

// "<what> cannot be used: <cause>" from the errno that binding or listening gave.
ListenFailure socket_failure(const std::string& what, int error);

// liblo says why a server could not start through a callback that runs inside the call
// that starts it; these keep that reason for the one start under way on this thread.
void forget_liblo_error();
void note_liblo_error(int number, const char* message, const char* where);
// The same line from what liblo said.
ListenFailure liblo_failure(const std::string& what);

}  // namespace quillora::net
