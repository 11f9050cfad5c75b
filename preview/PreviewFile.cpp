// SPDX-License-Identifier: MIT
#include "PreviewFile.h"

#include "PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tintora::preview {

namespace {

std::string &PathOverride() {
  static std::string path;
  return path;
}

// The kernel's link to the running program names the file it was started from, with
// " (deleted)" appended once that file is gone (a package upgrade while the window is
// open): the name still counts, as the new program lies at it.
std::string RunningProgram() {
  namespace fs = std::filesystem;
  std::error_code error;
  std::string path = fs::read_symlink("/proc/self/exe", error).string();
  if (error) return {};
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted) && !fs::exists(path, error))
    path.resize(path.size() - kDeleted.size());
  return path;
}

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
  if (const std::optional<FolderRefusal> refusal = RefusePrivateFolder(folder, followLink))
    Refuse("Cannot use folder", folder, refusal->reason.c_str(), refusal->error);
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

std::string ExecutablePath() {
  if (!PathOverride().empty()) return PathOverride();
  static const std::string path = RunningProgram();
  return path;
}

void OverrideExecutablePath(std::string path) { PathOverride() = std::move(path); }

PreviewFile::PreviewFile(std::string_view executablePath) : besidePath_(executablePath) {
  const std::size_t slash = executablePath.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = executablePath.rfind('.');
  if (dot != std::string_view::npos && dot >= nameStart) besidePath_.resize(dot);
  besidePath_ += ".htm";
}

std::vector<std::string> PreviewFile::UserFolders() {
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

std::string PreviewFile::Write(std::string_view markup) const {
  try {
    WriteFileAtomically(besidePath_, markup);
    return besidePath_;
  } catch (const FileError &beside) {
    const int error = beside.Error();
    if (error != EACCES && error != EPERM && error != EROFS && error != ENOSPC && error != EDQUOT)
      throw;
    std::string message = beside.what();
    const std::string name = FileName(besidePath_);
    for (const std::string &folder : UserFolders()) {
      try {
        UsePrivateFolder(folder.substr(0, folder.rfind('/')), /*followLink=*/true);
        UsePrivateFolder(folder, /*followLink=*/false);
        std::string path = folder;
        path += '/';
        path += name;
        WriteFileAtomically(path, markup);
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
