// SPDX-License-Identifier: MIT
// Part of a test run by a user without privileges, so that what the system refuses a user
// (a folder or a file the user may not write to) is refused for real: a test run as root
// runs that part in a child process that becomes nobody; run by another user, the child
// stays that user.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

namespace tintora::testing {

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

// Whether the test runs as root, whose child becomes nobody.
inline bool IsRoot() { return ::geteuid() == 0; }

// In a child process: becomes nobody with no supplementary groups when the process is root,
// and stays as it is otherwise; false when it cannot.
inline bool BecomeUnprivileged() {
  if (!IsRoot()) return true;
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNogroup, kNogroup, kNogroup) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0;
}

} // namespace tintora::testing
