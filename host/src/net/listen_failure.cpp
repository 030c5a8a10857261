#include "net/listen_failure.hpp"

#include <lo/lo.h>

#include <cerrno>
#include <cstring>

namespace quillora::net {
namespace {

thread_local std::string last_error;
thread_local int last_number = 0;

// The cause in the words the sheet shows; empty for a cause without short words.
std::string cause_of(int error) {
  switch (error) {
    case EADDRINUSE:
      return "in use by another program";
    case EACCES:
    case EPERM:
      return "permission refused (ports below 1024 need privileges)";
    case EADDRNOTAVAIL:
      return "no such address on this computer";
    case EAFNOSUPPORT:
      return "address family not supported here";
    default:
      return {};
  }
}

ListenFailure failure(const std::string& what, int error, const std::string& otherwise) {
  std::string cause = cause_of(error);
  return {what + " cannot be used: " + (cause.empty() ? otherwise : cause), cause};
}

}  // namespace

ListenFailure socket_failure(const std::string& what, int error) { return failure(what, error, std::strerror(error)); }

void forget_liblo_error() {
  last_error.clear();
  last_number = 0;
}

void note_liblo_error(int number, const char* message, const char*) {
  last_error = message != nullptr ? message : "unknown error";
  last_number = number;
}

ListenFailure liblo_failure(const std::string& what) {
  // liblo says "cannot find free port" once binding the asked port failed as in use.
  const int error = last_number == LO_NOPORT ? EADDRINUSE : last_number;
  return failure(what, error, last_error.empty() ? "no reason given" : last_error);
}

}  // namespace quillora::net
