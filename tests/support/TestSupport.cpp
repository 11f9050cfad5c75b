// SPDX-License-Identifier: MIT
#include "TestSupport.h"

#include "Colors.h"
#include "EscapedMarkup.h"
#include "TextCodec.h"

#include <QFile>

namespace tintora::testing {

// Both counts must be zero or more: the casts to size_t would turn -1 into an enormous length.
QString SampleQString(int units, int lineLength) {
  return FromU16(SampleText(static_cast<std::size_t>(units), static_cast<std::size_t>(lineLength)));
}

GradientOutput Render(const QString &memoText, TColor start, TColor end) {
  const TextCodec codec = TextCodec::ForLocale();
  // The memo text goes in as it is, without the codec round trip that Regenerate makes first.
  return BuildGradient(ToU16(memoText), ui::ColorToRGB(start), ui::ColorToRGB(end), codec);
}

std::string PaneMarkup(const QString &memoText, TColor start, TColor end) {
  const TextCodec codec = TextCodec::ForLocale();
  std::string markup;
  BuildEscapedMarkup(ToU16(memoText), ui::ColorToRGB(start), ui::ColorToRGB(end), codec, markup);
  return markup;
}

QString ForumText(const GradientOutput &out) {
  // Decodes with a codec made anew, so the locale must still be the one Render encoded under.
  return FromU16(TextCodec::ForLocale().Decode(out.forumCode));
}

QByteArray ReadFile(const QString &path) {
  QFile f(path);
  // The marker keeps a failed open apart from an empty file, which gives an empty array.
  if (!f.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
  return f.readAll();
}

} // namespace tintora::testing
