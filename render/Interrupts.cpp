// SPDX-License-Identifier: MIT
#include "Interrupts.h"

#include "AtomicFile.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace tintora::render {
namespace {

std::atomic<int> gColorsFd{-1};

extern "C" void OnInterrupt(int signal) {
  if (const int fd = gColorsFd.load(); fd >= 0) {
    // An escape cut short by the interrupt is ended by this one's ESC.
    [[maybe_unused]] const ssize_t ignored = ::write(fd, "\x1b[0m", 4);
  }
  AtomicFile::RemoveTemporaryFiles();
  struct sigaction deflt {};
  deflt.sa_handler = SIG_DFL;
  ::sigaction(signal, &deflt, nullptr);
  ::raise(signal); // delivered when the handler returns: the program ends by the signal
}

} // namespace

void CleanUpOnInterrupt() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int other : {SIGINT, SIGTERM, SIGHUP})
      sigaddset(&action.sa_mask, other); // one handler at a time
    ::sigaction(signal, &action, nullptr);
  }
}

void ResetColorsOnInterrupt(int fd) { gColorsFd.store(fd); }

} // namespace tintora::render
