#include "net/listen_failure.hpp"

#include <lo/lo.h>

#include <cerrno>

namespace quillora::net {
namespace {

thread_local std::string last_error;
thread_local int last_number = 0;

}  // namespace

void forget_liblo_error() {
  last_error.clear();
  last_number = 0;
}

void note_liblo_error(int number, const char* message, const char*) {
  last_error = message != nullptr ? message : "unknown error";
  last_number = number;
}

ListenFailure liblo_failure(const std::string& what) {
  const bool in_use = last_number == LO_NOPORT || last_number == EADDRINUSE;
  return {what + " cannot be used (" + (last_error.empty() ? "no reason given" : last_error) + ")", in_use};
}

}  // namespace quillora::net
