#pragma once

#include <string>

namespace quillora::net {

// Why a server could not listen: the line for stderr, and whether another program holds the
// port, which the sheet says in short. Any other cause (a multicast group that cannot be
// joined, an address that is not there) is shown as the line itself.
struct ListenFailure {
  std::string message;
  bool port_in_use = false;
};

// liblo says why a server could not start through a callback that runs inside the call
// that starts it; these keep that reason for the one start under way on this thread.
void forget_liblo_error();
void note_liblo_error(int number, const char* message, const char* where);
// "<what> cannot be used (<reason>)", in use when liblo found the port taken.
ListenFailure liblo_failure(const std::string& what);

}  // namespace quillora::net
