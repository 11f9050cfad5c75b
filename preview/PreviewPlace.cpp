// SPDX-License-Identifier: MIT
#include "PreviewPlace.h"

#include "Preview.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tintora::preview {

namespace {

[[noreturn]] void Refuse(const char *what, const std::string &folder, const char *reason,
                         int error) {
  throw FileError(std::string(what) + " \"" + folder + "\": " + reason, error);
}

// Makes sure folder is a folder of this user's own that no other user may change:
// creates it with mode 0700 when it is missing, then checks it. A symbolic link is
// followed only when followLink is set (a parent such as ~/.cache may be one). Throws
// FileError otherwise.
void UsePrivateFolder(const std::string &folder, bool followLink) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    const int error = errno;
    Refuse("Cannot create folder", folder, std::strerror(error), error);
  }
  struct stat st {};
  const int rc = followLink ? ::stat(folder.c_str(), &st) : ::lstat(folder.c_str(), &st);
  const char *use = "Cannot use folder";
  if (rc != 0) {
    const int error = errno;
    Refuse(use, folder, std::strerror(error), error);
  }
  if (S_ISLNK(st.st_mode)) Refuse(use, folder, "it is a symbolic link", ELOOP);
  if (!S_ISDIR(st.st_mode)) Refuse(use, folder, "it is not a folder", ENOTDIR);
  if (st.st_uid != ::geteuid()) Refuse(use, folder, "it belongs to another user", EPERM);
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    Refuse(use, folder, "other users may write to it", EPERM);
}

// The value of an environment variable when it is an absolute path, else "".
std::string AbsolutePathFrom(const char *variable) {
  const char *value = std::getenv(variable);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string FileName(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::vector<std::string> UserPreviewFolders() {
  std::vector<std::string> folders;
  if (std::string runtime = AbsolutePathFrom("XDG_RUNTIME_DIR"); !runtime.empty())
    folders.push_back(runtime + "/tintora");
  std::string cache = AbsolutePathFrom("XDG_CACHE_HOME");
  if (cache.empty()) {
    if (std::string home = AbsolutePathFrom("HOME"); !home.empty()) cache = home + "/.cache";
  }
  if (!cache.empty()) folders.push_back(cache + "/tintora");
  return folders;
}

std::string WritePreview(const std::string &besidePath, std::string_view markup) {
  try {
    WritePreviewFile(besidePath, markup);
    return besidePath;
  } catch (const FileError &beside) {
    const int error = beside.Error();
    if (error != EACCES && error != EPERM && error != EROFS) throw;
    std::string message = beside.what();
    const std::string name = FileName(besidePath);
    for (const std::string &folder : UserPreviewFolders()) {
      try {
        UsePrivateFolder(folder.substr(0, folder.rfind('/')), /*followLink=*/true);
        UsePrivateFolder(folder, /*followLink=*/false);
        std::string path = folder;
        path += '/';
        path += name;
        WritePreviewFile(path, markup);
        return path;
      } catch (const FileError &other) {
        message += '\n';
        message += other.what();
      }
    }
    throw FileError(message, error);
  }
}

} // namespace tintora::preview
