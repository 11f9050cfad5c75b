// SPDX-License-Identifier: MIT
// The memo against Qt's own box under random input: the same seeded sequence of steps
// (typing every kind of character, the caret and word keys with and without Shift,
// deleting, undo and redo, the clipboard, clicks, double and triple clicks, drags and
// input-method compositions) goes to the memo and to an unwrapped QPlainTextEdit of
// the same font and size, and after every step both must hold the same text, caret,
// selection, clipboard and undo/redo availability. A difference is reported with its
// seed and the shortest sequence found that still shows it.
//
// The test suite runs a fixed list of seeds and the faults found so far as named
// sequences. With TINTORA_MEMO_DIFF_SECONDS set, it runs new seeds for that many
// seconds instead (the fuzz stage); TINTORA_MEMO_DIFF_SEED replays one seed.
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

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

using tintora::ui::TMemoView;

namespace {

// ---- the steps ----------------------------------------------------------------------------

enum class Kind {
  Key,         // text: a key combination, "Ctrl+Shift+Left"
  Type,        // text: what one key brings
  Clipboard,   // text: put on the clipboard
  Click,       // at: the character aimed at, extend: with Shift
  DoubleClick, // at
  TripleClick, // at
  Drag,        // from at to to, the left button held
  Compose,     // text: composed (preedit), then commit replacing [from, from + length)
};

// Where a click aims, in the text as Qt's box holds it (a line break one unit): the
// character at a fraction (per mille) of the text; pastEnd aims right of its row's end.
struct Aim {
  int permille = 0;
  bool pastEnd = false;
};

struct Step {
  Kind kind = Kind::Key;
  QString text;
  QString commit;
  int from = 0; // Compose: the replacement's start from the caret, in Qt's units
  int length = 0;
  Aim at, to;
  bool extend = false;
};

QString Escaped(const QString &s) {
  QString out;
  for (const QChar c : s) {
    if (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != QLatin1Char('"') &&
        c != QLatin1Char('\\'))
      out += c;
    else
      out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
  }
  return QLatin1Char('"') + out + QLatin1Char('"');
}

QString AimText(Aim a) {
  return QString::number(a.permille) + (a.pastEnd ? QStringLiteral("$") : QString());
}

// One line per step, as Parse reads it back.
QString Describe(const Step &s) {
  switch (s.kind) {
  case Kind::Key:
    return QStringLiteral("key ") + s.text;
  case Kind::Type:
    return QStringLiteral("type ") + Escaped(s.text);
  case Kind::Clipboard:
    return QStringLiteral("clipboard ") + Escaped(s.text);
  case Kind::Click:
    return (s.extend ? QStringLiteral("shift-click ") : QStringLiteral("click ")) + AimText(s.at);
  case Kind::DoubleClick:
    return QStringLiteral("double-click ") + AimText(s.at);
  case Kind::TripleClick:
    return QStringLiteral("triple-click ") + AimText(s.at);
  case Kind::Drag:
    return QStringLiteral("drag ") + AimText(s.at) + QLatin1Char(' ') + AimText(s.to);
  case Kind::Compose:
    return QStringLiteral("compose %1 %2 %3 %4")
        .arg(Escaped(s.text), Escaped(s.commit))
        .arg(s.from)
        .arg(s.length);
  }
  return {};
}

// The words of a step's line: bare words and quoted strings with \uXXXX escapes.
QStringList Words(const QString &line) {
  QStringList words;
  for (qsizetype i = 0; i < line.size();) {
    if (line[i] == QLatin1Char(' ')) {
      ++i;
      continue;
    }
    QString word;
    if (line[i] == QLatin1Char('"')) {
      for (++i; i < line.size() && line[i] != QLatin1Char('"'); ++i) {
        if (line[i] == QLatin1Char('\\') && i + 5 < line.size()) {
          word += QChar(line.mid(i + 2, 4).toUShort(nullptr, 16));
          i += 5;
        } else {
          word += line[i];
        }
      }
      ++i;
    } else {
      while (i < line.size() && line[i] != QLatin1Char(' '))
        word += line[i++];
    }
    words << word;
  }
  return words;
}

Aim ParseAim(const QString &word) {
  return {word.chopped(word.endsWith(QLatin1Char('$')) ? 1 : 0).toInt(),
          word.endsWith(QLatin1Char('$'))};
}

// A step from its line as Describe writes it; nullopt for a line it cannot read.
std::optional<Step> Parse(const QString &line) {
  const QStringList w = Words(line);
  if (w.isEmpty()) return std::nullopt;
  const QString &verb = w[0];
  Step s;
  if (verb == QLatin1String("key") && w.size() == 2) {
    s.text = w[1];
  } else if (verb == QLatin1String("type") && w.size() == 2) {
    s.kind = Kind::Type;
    s.text = w[1];
  } else if (verb == QLatin1String("clipboard") && w.size() == 2) {
    s.kind = Kind::Clipboard;
    s.text = w[1];
  } else if ((verb == QLatin1String("click") || verb == QLatin1String("shift-click")) &&
             w.size() == 2) {
    s.kind = Kind::Click;
    s.extend = verb == QLatin1String("shift-click");
    s.at = ParseAim(w[1]);
  } else if (verb == QLatin1String("double-click") && w.size() == 2) {
    s.kind = Kind::DoubleClick;
    s.at = ParseAim(w[1]);
  } else if (verb == QLatin1String("triple-click") && w.size() == 2) {
    s.kind = Kind::TripleClick;
    s.at = ParseAim(w[1]);
  } else if (verb == QLatin1String("drag") && w.size() == 3) {
    s.kind = Kind::Drag;
    s.at = ParseAim(w[1]);
    s.to = ParseAim(w[2]);
  } else if (verb == QLatin1String("compose") && w.size() == 5) {
    s.kind = Kind::Compose;
    s.text = w[1];
    s.commit = w[2];
    s.from = w[3].toInt();
    s.length = w[4].toInt();
  } else {
    return std::nullopt;
  }
  return s;
}

// ---- what the random sequences are made of -------------------------------------------------

// Characters of every kind, each what one key (or an input method) brings.
const QStringList &Characters() {
  static const QStringList characters = {
      // ASCII letters, digits, punctuation, spaces
      QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Z"), QStringLiteral("7"),
      QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("."), QStringLiteral(","),
      QStringLiteral("'"), QStringLiteral("["), QStringLiteral("&"), QStringLiteral("-"),
      // accents, and a letter with combining marks
      QString::fromUtf8("\u00e9"), QString::fromUtf8("\u00fc"), QString::fromUtf8("\u0301"),
      QString::fromUtf8("\u0323"),
      // Chinese and its punctuation, kana
      QString::fromUtf8("\u4e2d"), QString::fromUtf8("\u6587"), QString::fromUtf8("\u3002"),
      QString::fromUtf8("\u30ab"),
      // emoji: a skin tone, a flag, a family joined by joiners, a joiner alone
      QString::fromUtf8("\U0001F600"), QString::fromUtf8("\U0001F44D\U0001F3FD"),
      QString::fromUtf8("\U0001F3FD"), QString::fromUtf8("\U0001F1E8\U0001F1F3"),
      QString::fromUtf8("\U0001F1E8"),
      QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"), QString::fromUtf8("\u200D"),
      // Hebrew and Arabic
      QString::fromUtf8("\u05E9"), QString::fromUtf8("\u05DC"), QString::fromUtf8("\u0645"),
      QString::fromUtf8("\u0631"), QString::fromUtf8("\u0627")};
  return characters;
}

// Texts to paste or to start from: runs of characters, with tabs and line breaks
// (CR LF, LF, a lone CR).
const QStringList &Pieces() {
  static const QStringList pieces = {
      QStringLiteral("hello world"),
      QStringLiteral("foo\tbar"),
      QStringLiteral("a\r\nb"),
      QStringLiteral("line\n"),
      QStringLiteral("x\ry"),
      QStringLiteral("don't 1,2,3"),
      QString::fromUtf8("\u4e2d\u6587\u5b57 \u6d4b\u8bd5\u3002"),
      QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"),
      QString::fromUtf8("\u0645\u0631\u062D\u0628\u0627 123"),
      QString::fromUtf8("\U0001F1E8\U0001F1F3\U0001F1E9\U0001F1EA"),
      QString::fromUtf8("e\u0301e\u0301\u0323 caf\u00e9"),
      QString::fromUtf8("\U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467!"),
      QStringLiteral("\t\t"),
      QStringLiteral("\r\n\r\n"),
  };
  return pieces;
}

// The keys, each with no modifier, Shift, Ctrl and Ctrl+Shift.
const QStringList &Keys() {
  static const QStringList keys = [] {
    QStringList out;
    for (const char *key : {"Left", "Right", "Up", "Down", "Home", "End", "PgUp", "PgDown"})
      for (const char *mods : {"", "Shift+", "Ctrl+", "Ctrl+Shift+"})
        out << QString::fromLatin1(mods) + QString::fromLatin1(key);
    for (const char *key : {"Backspace", "Del", "Ctrl+Backspace", "Ctrl+Del", "Return", "Return",
                            "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Y", "Ctrl+X", "Ctrl+C", "Ctrl+V",
                            "Ctrl+A", "Shift+Del", "Shift+Ins", "Ctrl+Ins"})
      out << QString::fromLatin1(key);
    return out;
  }();
  return keys;
}

std::vector<Step> RandomSteps(std::uint32_t seed, int count) {
  std::mt19937 random(seed);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const auto aim = [&] { return Aim{pick(1001), pick(5) == 0}; };
  const auto piece = [&] {
    QString text;
    for (int i = pick(3) + 1; i > 0; --i)
      text += pick(2) ? Pieces()[pick(static_cast<int>(Pieces().size()))]
                      : Characters()[pick(static_cast<int>(Characters().size()))];
    return text;
  };
  std::vector<Step> steps;
  Step start; // the sequence starts from a pasted text
  start.kind = Kind::Clipboard;
  start.text = piece() + QStringLiteral("\n") + piece();
  steps.push_back(start);
  steps.push_back(*Parse(QStringLiteral("key Ctrl+V")));
  while (static_cast<int>(steps.size()) < count) {
    Step s;
    const int roll = pick(100);
    if (roll < 35) {
      s.kind = Kind::Type;
      s.text = Characters()[pick(static_cast<int>(Characters().size()))];
    } else if (roll < 70) {
      s.text = Keys()[pick(static_cast<int>(Keys().size()))];
    } else if (roll < 75) {
      s.kind = Kind::Clipboard;
      s.text = piece();
    } else if (roll < 82) {
      s.kind = Kind::Click;
      s.at = aim();
      s.extend = pick(4) == 0;
    } else if (roll < 86) {
      s.kind = Kind::DoubleClick;
      s.at = aim();
    } else if (roll < 88) {
      s.kind = Kind::TripleClick;
      s.at = aim();
    } else if (roll < 93) {
      s.kind = Kind::Drag;
      s.at = aim();
      s.to = aim();
    } else {
      s.kind = Kind::Compose;
      static const QStringList composed = {QStringLiteral("ni"), QStringLiteral("zhong'wen"),
                                           QString::fromUtf8("\u3084"), QString()};
      static const QStringList committed = {QString::fromUtf8("\u4f60"),
                                            QString::fromUtf8("\u4e2d\u6587"), QString(),
                                            QString::fromUtf8("\u3084\u307e")};
      s.text = composed[pick(static_cast<int>(composed.size()))];
      s.commit = committed[pick(static_cast<int>(committed.size()))];
      if (pick(3) == 0) {
        s.from = pick(5) - 3;
        s.length = pick(3);
      }
    }
    steps.push_back(s);
  }
  return steps;
}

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
    using tintora::ui::TMemoLayout;
    const TMemoLayout &layout = memo.Layout();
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

  TMemoView memo;
  QPlainTextEdit plain;
  bool exposed = false;
  std::optional<QPoint> memoDoubleClick, qtDoubleClick; // where the last one was
};

// What a run found: the first step after which the boxes differ, and how.
struct Difference {
  int step = -1;
  QString what;
};

// Runs the steps on a fresh pair of boxes; the first difference, if any.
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

// Leaves out steps as long as the boxes still differ: chunks, then single steps, until no
// step can go. The first step (the starting text) may go too.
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

constexpr int kStepsPerSeed = 60;

// The report of a seed whose run differs: the seed, the shortest sequence found (one
// step a line, as a named case takes it) and how the boxes differ after it.
QString Report(std::uint32_t seed) {
  const std::vector<Step> shortest = Shrink(RandomSteps(seed, kStepsPerSeed));
  QString out = QStringLiteral("seed %1 differs; the shortest sequence found:\n").arg(seed);
  for (const Step &s : shortest)
    out += QStringLiteral("  ") + Describe(s) + QLatin1Char('\n');
  if (const auto d = RunSteps(shortest)) out += d->what;
  return out;
}

} // namespace

class MemoDiffTest : public QObject {
  Q_OBJECT
private slots:
  void seedsAgreeWithQtsBox_data();
  void seedsAgreeWithQtsBox();
  void faultsFoundStayMended_data();
  void faultsFoundStayMended();
};

void MemoDiffTest::seedsAgreeWithQtsBox_data() {
  QTest::addColumn<std::uint32_t>("seed");
  for (std::uint32_t seed = 1; seed <= 40; ++seed)
    QTest::addRow("seed %u", seed) << seed;
}

void MemoDiffTest::seedsAgreeWithQtsBox() {
  QFETCH(std::uint32_t, seed);
  const auto d = RunSteps(RandomSteps(seed, kStepsPerSeed));
  if (d) QFAIL(qPrintable(Report(seed)));
}

// The faults the random runs found, each as the shortest sequence that showed it.
void MemoDiffTest::faultsFoundStayMended_data() {
  QTest::addColumn<QStringList>("steps");
  // Each as the random runs printed it, one step a line.
  const auto row = [](const char *name, const char *steps) {
    QTest::newRow(name) << QString::fromLatin1(steps).split(QLatin1Char('\n'));
  };
  row("Ctrl+Left over ideographs and kana: one word", R"(compose "\u3084" "\u4f60" 0 0
compose "\u3084" "\u3084\u307e" 0 0
key Ctrl+Left)");
  row("Ctrl+Delete before a letter and an emoji: one word", R"(type "a"
type "\ud83d\ude00"
click 256
key Ctrl+Del)");
  row("a double-click past the end of a row ending in a skin tone",
      R"(clipboard "\ud83d\udc4d\ud83c\udffd\u000a\ud83d\udc68\u200d\ud83d\udc69\u200d\ud83d\udc67hello world"
key Ctrl+V
double-click 167)");
  row("typing right after a paste is undone with it",
      R"(clipboard "\u0009\u0009\u000ae\u0301e\u0301\u0323 caf\u00e9"
key Ctrl+V
type "\u05e9"
key Ctrl+Z)");
  row("a Delete beside what a Backspace took is undone with it", R"(type "a"
type "b"
type "c"
key Backspace
key Left
key Del
key Ctrl+Z)");
  row("a commit before the caret leaves the caret after its character", R"(type "Z"
type "\u05e9"
compose "zhong'wen" "\u4e2d\u6587" -2 1)");
  row("a commit with a start and no length goes in at the start", R"(type "a"
key Return
type " "
compose "zhong'wen" "\u4f60" -3 0)");
  row("undoing a commit puts the caret back where it stood", R"(type " "
compose "zhong'wen" "\u3084\u307e" -1 0
key Ctrl+Z)");
  row("Down on the last row keeps the selection", R"(type ","
key Shift+Home
key Down)");
  row("Shift+PgUp on the only row moves nothing", R"(type "."
key Shift+PgUp)");
  row("a triple-click takes the caret's row", R"(double-click 510$
key Return
click 842$)");
  row("a commit over a selection counts from where the selection was", R"(type "a"
type "b"
type "c"
type "d"
key Shift+Left
key Shift+Left
compose "" "z" -1 1)");
  row("a Shift+click after a double-click extends by words", R"(type "\u3002"
type "7"
double-click 969
shift-click 110)");
  row("a Shift+click inside the double-clicked word selects it again",
      R"(compose "ni" "\u4e2d\u6587" 0 0
type "\u4e2d"
type "\ud83d\udc68\u200d\ud83d\udc69\u200d\ud83d\udc67"
double-click 474
shift-click 93)");
  row("typing after a commit that only removed is a step of its own",
      R"(clipboard "a\u000d\u000ab\u000a\u0009\u0009\u4e2d\u6587\u5b57 \u6d4b\u8bd5\u3002hello world"
key Ctrl+V
compose "ni" "" -3 2
type "."
key Ctrl+Z)");
  row("a Shift+click after a triple-click extends by rows", R"(compose "zhong'wen" "\u4f60" 0 0
triple-click 408
shift-click 353)");
  row("a double-clicked word an edit took away extends nothing", R"(type "."
double-click 321
compose "zhong'wen" "\u4e2d\u6587" -2 1
shift-click 537)");
  row("a triple-click after a click elsewhere",
      R"(type "\ud83d\udc68\u200d\ud83d\udc69\u200d\ud83d\udc67"
double-click 349
click 897$
drag 449 446)");
  row("a Shift+click at the end of the triple-clicked row keeps the one row",
      R"(clipboard "ab\u000acd"
key Ctrl+V
triple-click 0
shift-click 600)");
  row("a click on the selection keeps the double-clicked word for a Shift+click",
      R"(compose "" "\u4f60" 0 0
type "\ud83d\udc68\u200d\ud83d\udc69\u200d\ud83d\udc67"
double-click 91
click 173
shift-click 717$)");
  row("a click on the selection keeps the triple-clicked row for a Shift+click",
      R"(type "\u0631"
triple-click 855$
click 215
shift-click 111$)");
  row("Shift+Up on the first row aims Down at the row's start",
      R"(clipboard "\u3002\u000a don't 1,2,3\ud83d\udc4d\ud83c\udffd"
key Ctrl+V
key PgUp
key Shift+Up
key Shift+Down)");
  row("a Shift+click after a double-click goes to the nearer edge of the word there",
      R"(clipboard "bfoo\u0009bar\u000aZdon't 1,2,3line\u000a"
key Ctrl+V
click 161
key Ctrl+Del
double-click 862
shift-click 226)");
  row("undoing a commit over a selection puts the caret after the selection", R"(type "."
key Ctrl+Shift+Left
compose "" "\u4f60" 0 0
key Ctrl+Z)");
  row("Down after a double-click aims at the double-clicked word's end",
      R"(clipboard "e\u0301e\u0301\u0323 caf\u00e9\ud83c\udde8\ud83c\uddf3\ud83c\udde9\ud83c\uddea\u0645\u0631\u062d\u0628\u0627 123\u000a\u3002"
key Ctrl+V
type "7"
double-click 19
key PgUp
double-click 589
key Down)");
  row("an empty commit that replaces nothing is no undo step", R"(type "\u05e9"
compose "zhong'wen" "" -1 2
key Ctrl+Z)");
  row("Shift+PgUp near the top keeps the caret where it is drawn",
      R"(clipboard "x\u000dy\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd\u200d\u000afoo\u0009barline\u000ax\u000dy"
key Ctrl+V
key Shift+Ins
key Shift+PgUp)");
  row("PgUp after Select All aims at where the caret was before the page keys",
      R"(clipboard "\u000d\u000a\u000d\u000a\u000a\u000d\u000a\u000d\u000a"
key Ctrl+V
key Shift+Ins
key PgUp
key Ctrl+A
key PgUp)");
  row("undoing a commit over the units after the caret puts the caret after them",
      R"(type "\u05dc"
key Home
compose "" "\u4f60" 0 1
key Ctrl+Z)");
}

void MemoDiffTest::faultsFoundStayMended() {
  QFETCH(QStringList, steps);
  std::vector<Step> parsed;
  for (const QString &line : steps) {
    const auto s = Parse(line);
    QVERIFY2(s, qPrintable(line));
    parsed.push_back(*s);
  }
  const auto d = RunSteps(parsed);
  QVERIFY2(!d, d ? qPrintable(QStringLiteral("after step %1: %2").arg(d->step).arg(d->what)) : "");
}

// New seeds for a bounded time (the fuzz stage): TINTORA_MEMO_DIFF_SECONDS long, from a
// seed of the clock; TINTORA_MEMO_DIFF_SEED replays one seed. 0 when every seed agrees.
static int RunNewSeeds() {
  const QByteArray replay = qgetenv("TINTORA_MEMO_DIFF_SEED");
  if (!replay.isEmpty()) {
    const auto seed = static_cast<std::uint32_t>(replay.toULong());
    if (!RunSteps(RandomSteps(seed, kStepsPerSeed))) {
      std::printf("seed %u: the boxes agree\n", seed);
      return 0;
    }
    std::fprintf(stderr, "%s\n", qPrintable(Report(seed)));
    return 1;
  }
  const int seconds = qEnvironmentVariableIntValue("TINTORA_MEMO_DIFF_SECONDS");
  const auto start = std::chrono::steady_clock::now();
  auto seed = static_cast<std::uint32_t>(std::random_device{}());
  std::printf("memo against Qt's box: new seeds from %u for %d s\n", seed, seconds);
  int runs = 0;
  for (; std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds); ++seed, ++runs) {
    if (RunSteps(RandomSteps(seed, kStepsPerSeed))) {
      std::fprintf(stderr, "%s\n", qPrintable(Report(seed)));
      return 1;
    }
  }
  std::printf("memo against Qt's box: %d seeds agree\n", runs);
  return 0;
}

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setAttribute(Qt::AA_Use96Dpi, true);
  if (qEnvironmentVariableIsSet("TINTORA_MEMO_DIFF_SECONDS") ||
      qEnvironmentVariableIsSet("TINTORA_MEMO_DIFF_SEED"))
    return RunNewSeeds();
  MemoDiffTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "memodiff_test.moc"
