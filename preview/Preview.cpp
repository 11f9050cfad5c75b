#include "Preview.h"

#include "Controls.h"
#include "WebBrowser.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tintora::preview {

namespace {

std::string &PathOverride() {
  static std::string path;
  return path;
}

[[noreturn]] void Fail(const char *what, const std::string &path, int error) {
  throw IoError(std::string(what) + " \"" + path + "\": " + std::strerror(error), error);
}

} // namespace

std::string ExecutablePath() {
  if (!PathOverride().empty()) return PathOverride();
  return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
}

void OverrideExecutablePath(std::string path) { PathOverride() = std::move(path); }

std::string PreviewFilePath(std::string_view executablePath) {
  const std::size_t slash = executablePath.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = executablePath.rfind('.');
  std::string path(executablePath);
  if (dot != std::string_view::npos && dot >= nameStart) path.resize(dot);
  path += ".htm";
  return path;
}

void WritePreviewFile(const std::string &path, std::string_view markup) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) Fail("Cannot create file", path, errno);
  const char *p = markup.data();
  std::size_t left = markup.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      Fail("Cannot write file", path, error);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && errno != EINTR) Fail("Cannot write file", path, errno);
}

void ShowPreview(ui::TWebBrowser &pane, const std::string &path) {
  pane.NavigateAfterLoad(QFile::decodeName(QByteArray::fromStdString(path)));
}

void ShowBlankPage(ui::TWebBrowser &pane) { pane.Navigate(QStringLiteral("about:blank")); }

void ShowProgress(ui::TProgressBar &bar, int progress, int progressMax) {
  const bool visible = progress != 0 || progressMax != 0;
  bar.setVisible(visible);
  if (!visible) return;
  bar.setMaximum(progressMax);
  bar.setValue(progress);
}

} // namespace tintora::preview
