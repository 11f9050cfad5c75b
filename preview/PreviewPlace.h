// SPDX-License-Identifier: MIT
// Where the preview file is written: beside the executable, or, when the executable's
// folder does not let this user create or replace it (an installed copy in /usr/bin),
// under the same file name in a folder of the user's own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tintora::preview {

// The folders of the user's own that take the preview file, in the order they are
// tried: $XDG_RUNTIME_DIR/tintora, then $XDG_CACHE_HOME/tintora. A variable that is
// unset, empty or not an absolute path is ignored: the runtime folder is then left out,
// and the cache folder is $HOME/.cache/tintora.
std::vector<std::string> UserPreviewFolders();

// Writes markup to besidePath (the preview file beside the executable) and returns
// besidePath. When that fails with EACCES, EPERM or EROFS, writes it instead to the same
// file name in the first folder of UserPreviewFolders() that works and returns that
// path. Such a folder is created with mode 0700 (its parent too, when missing) and used
// only when it and its parent are folders owned by this user that no other user may
// write to; a symbolic link in place of the folder is refused, and the file itself is
// never written through a symbolic link. Throws FileError (the errno of besidePath's
// failure) when besidePath fails for another reason, or when every folder fails too: the
// message then names every path tried, one per line, each with its reason.
std::string WritePreview(const std::string &besidePath, std::string_view markup);

} // namespace tintora::preview
