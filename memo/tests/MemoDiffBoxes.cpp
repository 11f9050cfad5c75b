// SPDX-License-Identifier: MIT
#include "MemoDiffBoxes.h"

#include "MemoView.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextLayout>

#include <cmath>

namespace tintora::testing::memodiff {

using tintora::ui::MemoView;

namespace {

// ---- where the two boxes differ on purpose ---------------------------------------------------

// Each difference by design and how a step is carried out on both boxes because of it.
// No step is left out for it.
struct IntendedDifference {
  const char *name;
  const char *what;
  const char *memoKey = nullptr; // a key the memo takes differently,
  const char *qtKey = nullptr;   // and the one Qt's box gets for it
};
const IntendedDifference kIntendedDifferences[] = {
    {"line breaks are CR LF",
     "the memo keeps each line break as CR LF (two units), Qt's box as one: texts are "
     "compared with CR LF, positions counted in the memo's units, the clipboard with LF, and "
     "an input method's replacement counted from Qt's caret is given to the memo in its units"},
    {"Ctrl+Y also redoes", "as on the design's platform: Qt's box gets Ctrl+Shift+Z for it",
     "Ctrl+Y", "Ctrl+Shift+Z"},
    {"plain rows measured character by character",
     "x offsets may differ from Qt's shaping by fractions of a pixel: a click aims at a "
     "character as each box draws it (a quarter into it, or past its row's end), not at one "
     "point; where that puts a click near a double-click in one box only, so that only one "
     "would take it for a triple-click, the double-click's time runs out first"},
    {"no dragging of the selected text",
     "the memo takes text dropped from elsewhere but does not drag its own selection away: a "
     "drag that starts on the selection in Qt's box is preceded, in both boxes, by a click "
     "where it starts"},
};

// The key combination Qt's box gets for the memo's (the list above).
QString QtKeyFor(const QString &key) {
  for (const IntendedDifference &d : kIntendedDifferences)
    if (d.memoKey != nullptr && key == QLatin1String(d.memoKey))
      return QString::fromLatin1(d.qtKey);
  return key;
}

// ---- the two boxes --------------------------------------------------------------------------

// What is compared after each step.
struct State {
  QString text; // line breaks as CR LF
  qsizetype anchor = 0;
  qsizetype caret = 0;
  bool canUndo = false;
  bool canRedo = false;
  QString clipboard; // line breaks as LF
  bool operator==(const State &) const = default;
};

QString StateText(const State &s) {
  return QStringLiteral("text %1, anchor %2, caret %3, undo %4, redo %5, clipboard %6")
      .arg(Escaped(s.text))
      .arg(s.anchor)
      .arg(s.caret)
      .arg(s.canUndo)
      .arg(s.canRedo)
      .arg(Escaped(s.clipboard));
}

QString ClipboardText() {
  return QGuiApplication::clipboard()->text().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

void SendKey(QWidget *w, const QString &key) {
  const QKeyCombination k = QKeySequence::fromString(key)[0];
  QTest::keyClick(w, k.key(), k.keyboardModifiers());
}

void SendText(QWidget *w, const QString &text) {
  QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text, Qt::NoModifier);
}

// The memo and Qt's box side by side, each shown offscreen in the window's font.
class Boxes {
public:
  Boxes() : memo(nullptr) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    for (QAbstractScrollArea *box :
         {static_cast<QAbstractScrollArea *>(&memo), static_cast<QAbstractScrollArea *>(&plain)}) {
      box->setFont(font);
      box->resize(481, 145);
      box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      box->show();
    }
    plain.setLineWrapMode(QPlainTextEdit::NoWrap);
    QGuiApplication::clipboard()->clear();
    exposed = QTest::qWaitForWindowExposed(&memo) && QTest::qWaitForWindowExposed(&plain);
  }

  // The memo's units for a position in Qt's text.
  qsizetype InMemo(qsizetype qt) const {
    const QString text = plain.toPlainText();
    return qt + text.left(qt).count(QLatin1Char('\n'));
  }

  State MemoState() const {
    return {memo.Text(),
            memo.Anchor(),
            memo.CursorPosition(),
            memo.Document().CanUndo(),
            memo.Document().CanRedo(),
            ClipboardText()};
  }
  State QtState() const {
    const QTextCursor c = plain.textCursor();
    return {plain.toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")),
            InMemo(c.anchor()),
            InMemo(c.position()),
            plain.document()->isUndoAvailable(),
            plain.document()->isRedoAvailable(),
            ClipboardText()};
  }

  // The character in Qt's text a click aims at (the text Qt's box holds at that moment).
  qsizetype Target(Aim a) const {
    const QString text = plain.toPlainText();
    qsizetype at = text.size() * a.permille / 1000;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(at);
    if (!graphemes.isAtBoundary()) at = graphemes.toPreviousBoundary();
    return std::max<qsizetype>(at, 0);
  }

  // Where a click aiming at the character at (Qt's units) lands in a box's viewport: a
  // quarter into the character from the edge where the caret before it stands (its
  // right edge in a right-to-left run), rounded towards that edge; or near the
  // viewport's right edge past the end of its row.
  static QPoint QuarterInto(qreal lead, qreal trail, int y) {
    const qreal x = lead + (trail - lead) / 4;
    return {static_cast<int>(trail >= lead ? std::floor(x) : std::ceil(x)), y};
  }
  std::optional<QPoint> MemoPoint(qsizetype at, bool pastEnd) const {
    using tintora::ui::MemoLayout;
    const MemoLayout &layout = memo.Layout();
    const qsizetype p = InMemo(at);
    const int row = layout.RowOf(p);
    const int y = memo.CharacterRect(p).center().y();
    if (pastEnd || p == layout.RowEnd(row)) return Seen(memo.viewport(), {PastEndX(memo), y});
    // The character's edges as the memo draws it (its left margin is Qt's, 4 pixels).
    tintora::ui::Fixed x = layout.X(p);
    tintora::ui::Fixed next = layout.X(layout.NextPosition(p));
    if (layout.IsShaped(row) && next <= x)
      next = tintora::ui::ToFixed(layout.Shaped(row).lineAt(0).cursorToX(
          static_cast<int>(p - layout.RowStart(row)), QTextLine::Trailing));
    const qreal left = 4 - memo.horizontalScrollBar()->value();
    return Seen(memo.viewport(), QuarterInto(left + tintora::ui::ToPixels(x),
                                             left + tintora::ui::ToPixels(next), y));
  }
  std::optional<QPoint> QtPoint(qsizetype at, bool pastEnd) const {
    QTextCursor c = plain.textCursor();
    c.setPosition(static_cast<int>(at));
    const QRect caret = plain.cursorRect(c);
    const QString text = plain.toPlainText();
    if (pastEnd || at >= text.size() || text[at] == QLatin1Char('\n'))
      return Seen(plain.viewport(), {PastEndX(plain), caret.center().y()});
    // The character's edges as Qt's layout of its row has them.
    const QTextBlock block = c.block();
    const QTextLine line = block.layout()->lineAt(0);
    const int rel = static_cast<int>(at) - block.position();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, block.text());
    graphemes.setPosition(rel);
    const int next = static_cast<int>(graphemes.toNextBoundary());
    const qreal x = line.cursorToX(rel);
    qreal nx = line.cursorToX(next);
    if (nx <= x) nx = line.cursorToX(rel, QTextLine::Trailing);
    const int offset = caret.x() - qRound(x); // the row's x offsets in the viewport
    return Seen(plain.viewport(), QuarterInto(x + offset, nx + offset, caret.center().y()));
  }
  static int PastEndX(const QAbstractScrollArea &box) { return box.viewport()->width() - 4; }

  static std::optional<QPoint> Seen(const QWidget *viewport, QPoint p) {
    if (!viewport->rect().adjusted(0, 0, -2, -2).contains(p)) return std::nullopt;
    return p;
  }

  // Whether a drag aiming there would start on the selection in Qt's box (which would
  // drag the selected text away).
  bool DragStartsOnSelection(Aim a) const {
    const QTextCursor c = plain.textCursor();
    const auto p = QtPoint(Target(a), a.pastEnd);
    if (!c.hasSelection() || !p) return false;
    const int at = plain.cursorForPosition(*p).position();
    return at >= c.selectionStart() && at <= c.selectionEnd();
  }

  // Carries out a step on one box; memoSide tells which.
  void Run(const Step &s, bool memoSide) {
    QAbstractScrollArea *box = memoSide ? static_cast<QAbstractScrollArea *>(&memo)
                                        : static_cast<QAbstractScrollArea *>(&plain);
    QWidget *view = box->viewport();
    const auto point = [&](Aim a) {
      const qsizetype at = Target(a);
      return memoSide ? MemoPoint(at, a.pastEnd) : QtPoint(at, a.pastEnd);
    };
    switch (s.kind) {
    case Kind::Key:
      SendKey(box, memoSide ? s.text : QtKeyFor(s.text));
      break;
    case Kind::Type:
      SendText(box, s.text);
      break;
    case Kind::Clipboard:
      QGuiApplication::clipboard()->setText(s.text);
      break;
    case Kind::Click:
      if (const auto p = point(s.at))
        QTest::mouseClick(view, Qt::LeftButton, s.extend ? Qt::ShiftModifier : Qt::NoModifier, *p);
      break;
    case Kind::DoubleClick:
      if (const auto p = point(s.at)) {
        QTest::mouseDClick(view, Qt::LeftButton, {}, *p);
        (memoSide ? memoDoubleClick : qtDoubleClick) = *p;
      }
      break;
    case Kind::TripleClick:
      if (const auto p = point(s.at)) {
        QTest::mouseDClick(view, Qt::LeftButton, {}, *p);
        QTest::mouseClick(view, Qt::LeftButton, {}, *p);
      }
      break;
    case Kind::Drag: {
      const auto from = point(s.at);
      if (!from) break;
      if (DragStartsOnSelection(s.at)) {
        // A click first, not taken for a triple-click.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(view, Qt::LeftButton, {}, *from);
      }
      QTest::mousePress(view, Qt::LeftButton, {}, *from);
      if (const auto to = point(s.to)) {
        QMouseEvent move(QEvent::MouseMove, *to, view->mapToGlobal(*to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, {}, *to);
      } else {
        QTest::mouseRelease(view, Qt::LeftButton, {}, *from);
      }
      break;
    }
    case Kind::Compose:
      break; // in two halves: Compose and Commit
    }
  }

  // An input method composes text at the caret.
  void Compose(const Step &s, QWidget *box) {
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    QList<QInputMethodEvent::Attribute> attributes = {
        {QInputMethodEvent::TextFormat, 0, static_cast<int>(s.text.size()), underline},
        {QInputMethodEvent::Cursor, static_cast<int>(s.text.size()), 1, QVariant()}};
    QInputMethodEvent composing(s.text, attributes);
    QApplication::sendEvent(box, &composing);
  }
  // It commits, replacing the units [from, from + length) around the caret (Qt's units;
  // the memo's for the memo).
  void Commit(const Step &s, bool memoSide) {
    int from = s.from;
    int length = s.length;
    if (memoSide && (from != 0 || length != 0)) {
      // The units Qt's box replaces, counted from its caret in its text with the selection
      // taken out (a start or an end outside that text is not taken), in the memo's units.
      const QTextCursor c = plain.textCursor();
      const QString rest =
          plain.toPlainText().remove(c.selectionStart(), c.selectionEnd() - c.selectionStart());
      const qsizetype caret = c.selectionStart();
      const auto inText = [&rest](qsizetype p) { return p >= 0 && p <= rest.size(); };
      const auto inMemo = [&rest](qsizetype p) {
        return p + rest.left(p).count(QLatin1Char('\n'));
      };
      // A start or an end outside Qt's text stays outside the memo's.
      const qsizetype size = inMemo(rest.size());
      const auto outside = [size](qsizetype base, qsizetype by) {
        return by < 0 ? -(base + 1) : size - base + 1;
      };
      const qsizetype a = inText(caret + from) ? caret + from : caret;
      const int memoFrom = static_cast<int>(inText(caret + from) ? inMemo(a) - inMemo(caret)
                                                                 : outside(inMemo(caret), from));
      length = static_cast<int>(inText(a + length) ? inMemo(a + length) - inMemo(a)
                                                   : outside(inMemo(a), length));
      from = memoFrom;
    }
    QInputMethodEvent commit;
    commit.setCommitString(s.commit, from, length);
    QApplication::sendEvent(memoSide ? static_cast<QWidget *>(&memo) : &plain, &commit);
  }

  // Whether a press aiming there would be near the last double-click in one box only.
  bool NearDoubleClickInOneBox(Aim a) const {
    const auto memoAt = MemoPoint(Target(a), a.pastEnd);
    const auto qtAt = QtPoint(Target(a), a.pastEnd);
    if (!memoDoubleClick || !qtDoubleClick || !memoAt || !qtAt) return false;
    const int near = QApplication::startDragDistance();
    return ((*memoAt - *memoDoubleClick).manhattanLength() < near) !=
           ((*qtAt - *qtDoubleClick).manhattanLength() < near);
  }

  MemoView memo;
  QPlainTextEdit plain;
  bool exposed = false;
  std::optional<QPoint> memoDoubleClick, qtDoubleClick; // where the last one was
};

} // namespace

std::optional<Difference> RunSteps(const std::vector<Step> &steps) {
  Boxes boxes;
  if (!boxes.exposed) return Difference{-1, QStringLiteral("the boxes were not shown")};
  for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
    const Step &s = steps[static_cast<std::size_t>(i)];
    const QString clipboard = QGuiApplication::clipboard()->text();
    // Both boxes start each step from the same clipboard.
    State memo, qt;
    if (s.kind == Kind::Compose) {
      boxes.Compose(s, &boxes.memo);
      boxes.Compose(s, &boxes.plain);
      memo = boxes.MemoState();
      qt = boxes.QtState();
      if (memo != qt)
        return Difference{i, QStringLiteral("while composing: memo: %1\nQt's:  %2")
                                 .arg(StateText(memo), StateText(qt))};
      boxes.Commit(s, true);
      memo = boxes.MemoState();
      QGuiApplication::clipboard()->setText(clipboard);
      boxes.Commit(s, false);
      qt = boxes.QtState();
    } else {
      const bool presses = s.kind == Kind::Click || s.kind == Kind::Drag ||
                           s.kind == Kind::DoubleClick || s.kind == Kind::TripleClick;
      if (presses && boxes.NearDoubleClickInOneBox(s.at))
        QTest::qWait(QApplication::doubleClickInterval() + 50);
      // The memo's step first: the aims are found in Qt's box, which it leaves alone.
      boxes.Run(s, true);
      memo = boxes.MemoState();
      QGuiApplication::clipboard()->setText(clipboard);
      boxes.Run(s, false);
      qt = boxes.QtState();
    }
    if (memo != qt)
      return Difference{i,
                        QStringLiteral("memo: %1\nQt's:  %2").arg(StateText(memo), StateText(qt))};
  }
  return std::nullopt;
}

std::vector<Step> Shrink(std::vector<Step> steps) {
  if (const auto d = RunSteps(steps)) steps.resize(static_cast<std::size_t>(d->step + 1));
  for (std::size_t chunk = steps.size() / 2; chunk >= 1; chunk /= 2) {
    bool removed = true;
    while (removed) {
      removed = false;
      for (std::size_t at = 0; at + chunk <= steps.size();) {
        std::vector<Step> fewer = steps;
        fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(at),
                    fewer.begin() + static_cast<std::ptrdiff_t>(at + chunk));
        if (const auto d = RunSteps(fewer)) {
          fewer.resize(static_cast<std::size_t>(d->step + 1));
          steps = fewer;
          removed = true;
        } else {
          at += chunk;
        }
      }
    }
    if (chunk == 1) break;
  }
  return steps;
}

QString Report(std::uint32_t seed) {
  const std::vector<Step> shortest = Shrink(RandomSteps(seed, kStepsPerSeed));
  QString out = QStringLiteral("seed %1 differs; the shortest sequence found:\n").arg(seed);
  for (const Step &s : shortest)
    out += QStringLiteral("  ") + Describe(s) + QLatin1Char('\n');
  if (const auto d = RunSteps(shortest)) out += d->what;
  return out;
}

} // namespace tintora::testing::memodiff
