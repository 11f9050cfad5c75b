// SPDX-License-Identifier: MIT
#include "QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tintora::ui {

namespace {

int gWriteEnd = -1; // the pipe's end the handler writes to

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void OnTerminationSignal(int signal) {
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  // A full pipe already holds a byte that will quit the loop: this one may be dropped.
  [[maybe_unused]] const ssize_t n = ::write(gWriteEnd, &byte, 1);
  errno = saved;
}

} // namespace

bool QuitOnTerminationSignals() {
  if (gWriteEnd >= 0) return true;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  gWriteEnd = ends[1];
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  struct sigaction old[std::size(kSignals)]{};
  bool caught[std::size(kSignals)]{};
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    // A signal ignored when the program starts (nohup's SIGHUP, a background job's
    // SIGINT) stays ignored.
    if (::sigaction(kSignals[i], nullptr, &old[i]) == 0 && old[i].sa_handler == SIG_IGN) continue;
    if (::sigaction(kSignals[i], &action, &old[i]) == 0) {
      caught[i] = true;
      continue;
    }
    while (i-- > 0)
      if (caught[i]) ::sigaction(kSignals[i], &old[i], nullptr);
    ::close(ends[0]);
    ::close(ends[1]);
    gWriteEnd = -1;
    return false;
  }
  // Lives as long as the application object; the pipe stays open for the process's life
  // (a signal during the shutdown still finds it).
  auto *notifier =
      new QSocketNotifier(ends[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [readEnd = ends[0]] {
    char bytes[16];
    while (::read(readEnd, bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::quit();
  });
  return true;
}

} // namespace tintora::ui
