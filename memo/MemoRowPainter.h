// SPDX-License-Identifier: MIT
// Paints the memo's rows: the part of a row in sight with its selection and the
// caret, or the caret's row with what an input method composes in it.
//
// A plain row is shaped only in its part in sight (a few characters wider, for glyphs
// that reach over their advance) and drawn at its x offset in the layout; a shaped row
// is drawn from its kept layout, clipped to sight.
#pragma once

#include "MemoDocument.h"
#include "MemoPreedit.h"

#include <QFont>
#include <QTextCharFormat>

class QPainter;
class QPaintDevice;

namespace tintora::ui {

class MemoRowPainter {
public:
  // What every row of one paint shares.
  struct Scene {
    const MemoDocument &document;
    const MemoPreedit &preedit;
    QPaintDevice *device; // the viewport, whose resolution the shaping follows
    QFont font;
    QTextCharFormat selected; // the selection's colours
    int contentLeft;          // viewport x of every row's start
    bool caretShown;          // the caret is drawn (it blinks on, the box has the focus)
  };

  MemoRowPainter(QPainter &painter, Scene scene) : p_(painter), scene_(std::move(scene)) {}

  // Paints the part of row between the x offsets left and right, its top at viewport y.
  void Paint(int row, int y, Fixed left, Fixed right);

private:
  // A row laid out whole (a shaped row, or the one an input method composes in), with
  // the selection and the caret at the offset caret in its layout (none when -1).
  // clip bounds what is drawn.
  void PaintLaidOut(const QTextLayout &laid, int row, int y, int caret, const QRectF &clip);
  // The positions of a plain row to shape for the x offsets [left, right).
  MemoDocument::Range PartInSight(int row, Fixed left, Fixed right) const;

  QPainter &p_;
  Scene scene_;
};

} // namespace tintora::ui
