// SPDX-License-Identifier: MIT
// A folder of the user's own: the only kind of folder the program puts the user's text in
// outside the program's folder, since no other user may change what it holds.
#pragma once

#include <optional>
#include <string>

namespace tintora {

// Why a folder is not one of the user's own, and the errno value that says so.
struct FolderRefusal {
  std::string reason; // the system's reason, or "it is a symbolic link" and the like
  int error = 0;
};

// Nothing when `folder` is a folder that belongs to the process's effective user and that
// neither its group nor other users may write to; otherwise why not: it cannot be looked at
// (the system's reason), it is a symbolic link (followed instead when followLink is set, as
// for a parent such as ~/.cache), it is not a folder, it belongs to another user, or other
// users may write to it.
std::optional<FolderRefusal> RefusePrivateFolder(const std::string &folder, bool followLink);

} // namespace tintora
