// SPDX-License-Identifier: MIT
#include "MemoPreedit.h"

#include "MemoLayout.h"

#include <QInputMethodEvent>
#include <QTextCharFormat>

#include <algorithm>

namespace tintora::ui {

// Each event replaces the whole composition; Composing later builds the row's layout from what is
// stored here.
void MemoPreedit::Take(const QInputMethodEvent &event) {
  text_ = event.preeditString();
  formats_.clear();
  cursor_ = static_cast<int>(text_.size());
  cursorShown_ = true;
  for (const QInputMethodEvent::Attribute &a : event.attributes()) {
    if (a.type == QInputMethodEvent::Cursor) {
      // Clamped because the cursor is later used as an offset into text_.
      cursor_ = std::clamp(a.start, 0, static_cast<int>(text_.size()));
      cursorShown_ = a.length != 0;
    } else if (a.type == QInputMethodEvent::TextFormat) {
      const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
      if (format.isValid() && a.length > 0) formats_.push_back({a.start, a.length, format});
    }
  }
  composing_.reset();
}

void MemoPreedit::Clear() {
  text_.clear();
  formats_.clear();
  cursor_ = 0;
  cursorShown_ = true;
  composing_.reset();
}

const QTextLayout *MemoPreedit::Composing(const MemoLayout &layout, qsizetype caret) const {
  if (text_.isEmpty()) return nullptr;
  // A kept layout is returned without checking layout or caret against it, so Relay must be called
  // after either changes.
  if (!composing_) {
    const int row = layout.RowOf(caret);
    const qsizetype at = caret - layout.RowStart(row);
    QList<QTextLayout::FormatRange> formats = formats_;
    // Shifts a copy, so formats_ stays relative to text_ for the next rebuild: with the row
    // starting at 100 and the caret at 105, start 0 becomes 5.
    for (QTextLayout::FormatRange &f : formats)
      f.start += static_cast<int>(at);
    composing_ = layout.Compose(row, caret, text_, formats);
  }
  return composing_.get();
}

} // namespace tintora::ui
