// SPDX-License-Identifier: MIT
// Writing a file whole: the new contents go to a temporary file beside the target,
// which is renamed over the target only once everything is written, so a reader sees
// either the old file or the new one, never a part, and a failed write leaves the old
// file as it was.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tintora {

// A file or stream that cannot be read or written. what() names it and gives the
// system's reason, `Cannot write file "PATH": No space left on device`; Error() is the
// errno value, for callers that choose what to do by the reason.
class FileError : public std::runtime_error {
public:
  FileError(const std::string &message, int error, std::string folder = {})
      : std::runtime_error(message), error_(error), folder_(std::move(folder)) {}
  // `Cannot <action> file "<path>": <the system's reason for error>`; folder as above.
  static FileError ForPath(std::string_view action, std::string_view path, int error,
                           std::string folder = {});
  // `Cannot <action> <what>: <the system's reason for error>`, for a stream such as
  // "standard output".
  static FileError ForStream(std::string_view action, std::string_view what, int error);

  int Error() const { return error_; }
  // The folder that refused a file of its own (AtomicFile's temporary file) when that is
  // what failed, as the path names it ("." for the current folder); empty when the
  // failure is the file's.
  const std::string &Folder() const { return folder_; }

private:
  int error_;
  std::string folder_;
};

// Writes all of bytes to fd, going on after short writes and after EINTR. Returns 0,
// or the errno value of the write that failed.
int WriteFully(int fd, std::string_view bytes);

// One file being written (RAII): Write() as often as needed, then Commit(). Without
// Commit() the destructor removes the temporary file and the target is untouched.
// Every failure throws FileError naming the path as given, with the system's reason;
// after a failure the object holds nothing (no descriptor, no temporary file).
class AtomicFile {
public:
  // What happens to what is already at the path.
  enum class Existing {
    // Anything but a folder is replaced by the new regular file; a symbolic link is
    // replaced itself and never followed (for files in folders others may write to).
    Replace,
    // As a name given on a command line, written as the shell's ">" writes it: a
    // symbolic link is followed and the regular file it names is replaced (the link
    // stays), the new file taking the old one's mode and, where the system allows it, its
    // owner and group (other hard links to the old file keep the old contents); a link
    // that names no file yet has it created where it points. A regular file the process
    // may not write to (mode 0444, a read-only file system) is refused with the system's
    // reason, as ">" refuses it. Written into in place, with no temporary file: a file
    // that is one of the process's own descriptors open for writing (/dev/stdout,
    // /dev/stderr, /proc/self/fd/N, whatever they are), written through that descriptor
    // so that it goes on where the stream stands; anything else that is not a regular
    // file (a device, a pipe), opened.
    FollowLink,
  };

  // Creates the temporary file in the target's folder (O_EXCL, O_NOFOLLOW, mode 0666
  // less the umask). Throws FileError when it cannot: a folder stands at the path
  // (EISDIR), links go round (ELOOP), the file is refused as above, or the folder is
  // missing or refuses the temporary file (the FileError's Folder() names it then).
  explicit AtomicFile(std::string path, Existing existing = Existing::Replace);
  ~AtomicFile();
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;

  // Appends bytes.
  void Write(std::string_view bytes);
  // Closes the file and renames it over the target (no fsync: this protects readers
  // and failed writes, not against a system crash).
  void Commit();

  // Removes the temporary files of every AtomicFile not yet committed or destroyed, for
  // a program that ends on a signal: async-signal-safe, for its handler, in a program
  // whose files are written by the thread the signal interrupts. Those objects can only
  // fail afterwards.
  static void RemoveTemporaryFiles() noexcept;

private:
  // Throws the FileError for error, naming folder when the folder is what refused.
  [[noreturn]] void Fail(int error, std::string folder = {});
  void Forget() noexcept; // the temporary file is no longer for RemoveTemporaryFiles

  std::string path_;   // as given, for messages
  std::string target_; // what the rename replaces (the link's file for FollowLink)
  std::string temp_;   // empty when writing in place or when nothing is left to remove
  int fd_ = -1;
  int slot_ = -1; // where RemoveTemporaryFiles finds temp_, when it has a place there
};

// The whole file in one call: AtomicFile(path, existing), Write(bytes), Commit().
void WriteFileAtomically(const std::string &path, std::string_view bytes,
                         AtomicFile::Existing existing = AtomicFile::Existing::Replace);

} // namespace tintora
