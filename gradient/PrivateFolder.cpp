// SPDX-License-Identifier: MIT
#include "PrivateFolder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tintora {

// Takes one stat snapshot and tests it in order, so the first failing check gives the reason and
// errno value.
std::optional<FolderRefusal> RefusePrivateFolder(const std::string &folder, bool followLink) {
  struct stat st {};
  const int rc = followLink ? ::stat(folder.c_str(), &st) : ::lstat(folder.c_str(), &st);
  if (rc != 0) {
    // Saved first, since building the message may change errno.
    const int error = errno;
    return FolderRefusal{std::strerror(error), error};
  }
  // Only lstat can report a link; after stat this never holds.
  if (S_ISLNK(st.st_mode)) return FolderRefusal{"it is a symbolic link", ELOOP};
  if (!S_ISDIR(st.st_mode)) return FolderRefusal{"it is not a folder", ENOTDIR};
  if (st.st_uid != ::geteuid()) return FolderRefusal{"it belongs to another user", EPERM};
  // Mode 0775 is refused for its group write bit (020); 0755 passes.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return FolderRefusal{"other users may write to it", EPERM};
  return std::nullopt;
}

} // namespace tintora
