// SPDX-License-Identifier: MIT
// The preview file: the HTML page that holds the preview markup for the pane to show.
// It is named after the program and lies beside it; when the program's folder does not
// let this user create or replace it (an installed copy in /usr/bin), it lies under the
// same name in a folder of the user's own.
#pragma once

#include "AtomicFile.h"

#include <string>
#include <string_view>
#include <vector>

namespace tintora::preview {

// The running program's full path as the file system spells it, symbolic links
// resolved; empty when the system does not tell it.
std::string ExecutablePath();
// Makes ExecutablePath() return path instead (tests); an empty path undoes it.
void OverrideExecutablePath(std::string path);

// The preview file of one program: where it goes, and writing it.
class PreviewFile {
public:
  // The preview file of the program at executablePath.
  explicit PreviewFile(std::string_view executablePath);

  // The place beside the program: the program's path with the file name's part from its
  // last "." replaced by ".htm", or ".htm" appended when the file name has no ".". Only
  // the file name is searched: a "." in a folder name never counts.
  const std::string &BesidePath() const { return besidePath_; }

  // The folders of the user's own that take the file, in the order they are tried:
  // $XDG_RUNTIME_DIR/tintora, then $XDG_CACHE_HOME/tintora. A variable that is unset,
  // empty or not an absolute path is ignored: the runtime folder is then left out, and
  // the cache folder is $HOME/.cache/tintora.
  static std::vector<std::string> UserFolders();

  // Replaces the file at BesidePath() with one holding markup and returns that path.
  // The markup goes to a temporary file in the same folder renamed over the file: a
  // reader (the pane) sees the previous file or the new one whole, a failed write leaves
  // the previous file as it was, and a symbolic link at the path is replaced, never
  // followed. Nothing stays open and no temporary file is left behind.
  // When that fails because this user may not write there (EACCES, EPERM, EROFS) or
  // because the file system has no room for the file (ENOSPC, EDQUOT), writes the same
  // way to the same file name in the first of UserFolders() that works and returns that
  // path. Such a folder
  // is created with mode 0700 (its parent too, when missing) and used only when it and
  // its parent are folders owned by this user that no other user may write to; a
  // symbolic link in place of the folder is refused.
  // Throws FileError (the errno of BesidePath()'s failure, its message naming the path
  // and the system's reason) when it fails for another reason, or when every folder
  // fails too: the message then names every path tried, one per line, each with its
  // reason.
  std::string Write(std::string_view markup) const;

private:
  std::string besidePath_;
};

} // namespace tintora::preview
