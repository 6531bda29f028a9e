/*
 * Ends the process for a fatal error: the message gets the innermost active context appended and
 * goes to the installed handler or to stderr, then buffered output is flushed, the disks are
 * finished, and std::_Exit ends the process without running atexit handlers.
 */
#include "disk/fatal_error.h"

#include <cstdio>
#include <cstdlib>

#include "disk/disk_access.h"

namespace talverin {
namespace {

FatalErrorHandler& Handler() {
  static FatalErrorHandler handler;
  return handler;
}

std::string& Context() {
  static std::string context;
  return context;
}

}  // namespace

void SetFatalErrorHandler(FatalErrorHandler handler) { Handler() = std::move(handler); }

// Contexts nest: each saves the text it replaces and its destructor puts it back, so only the
// innermost one shows in a message.
FatalErrorContext::FatalErrorContext(std::string description) : previous_(std::move(Context())) {
  Context() = std::move(description);
}

FatalErrorContext::~FatalErrorContext() { Context() = std::move(previous_); }

void FatalError(int code, const std::string& what) {
  std::string line = what;
  if (!Context().empty()) line += " (while " + Context() + ")";
  if (Handler()) {
    Handler()(code, line);
  } else {
    std::fprintf(stderr, "Runtime error %03d\n%s\n", code, line.c_str());
    std::fflush(stderr);
  }
  std::fflush(nullptr);
  FinishDiskAccess();
  std::_Exit(code);
}

}  // namespace talverin
