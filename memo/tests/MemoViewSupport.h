// SPDX-License-Identifier: MIT
// What the tests of the memo's view share: the forum code box's memo shown offscreen, Qt's
// own box beside it, forum code and rows that need shaping, keys pressed by name, a
// wheel turned, a scroll bar's parts.
#pragma once

#include "MemoView.h"
#include "TestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <cmath>

namespace tintora::testing::memo {

using tintora::ui::MemoView;

// A line of forum code as the forum code box shows it: 43 characters, each in its own
// colour, among them Chinese, the markup's brackets and what HTML would escape.
inline const QString kForumLine =
    QStringLiteral("[color=#C0DCC0]H[/color][color=#BCDABC]e[/color][color=#B8D8B8]l[/color]"
                   "[color=#B3D6B3]l[/color][color=#AFD4AF]o[/color][color=#AAD2AA] [/color]"
                   "[color=#A6D0A6]f[/color][color=#A1CEA1]o[/color][color=#9DCB9D]r[/color]"
                   "[color=#98C998]u[/color][color=#94C794]m[/color][color=#8FC58F] [/color]"
                   "[color=#8BC38B]你[/color][color=#86C186]好[/color][color=#82BF82]世[/color]"
                   "[color=#7EBC7E]界[/color][color=#79BA79][[/color][color=#75B875]b[/color]"
                   "[color=#70B670]][/color][color=#6CB46C]b[/color][color=#67B267]o[/color]"
                   "[color=#63B063]l[/color][color=#5EAD5E]d[/color][color=#5AAB5A][[/color]"
                   "[color=#55A955]/[/color][color=#51A751]b[/color][color=#4CA54C]][/color]"
                   "[color=#48A348] [/color][color=#43A143]<[/color][color=#3F9E3F]&[/color]"
                   "[color=#3B9C3B]>[/color][color=#369A36] [/color][color=#329832]([/color]"
                   "[color=#2D962D]x[/color][color=#299429])[/color][color=#249224] [/color]"
                   "[color=#208F20]\"[/color][color=#1B8D1B]q[/color][color=#178B17]\"[/color]"
                   "[color=#128912] [/color][color=#0E870E]测[/color][color=#098509]试[/color]"
                   "[color=#058305]。[/color]");

// Rows that are shaped as a whole, by name: sequences of emoji, flags, marks, Hangul
// jamo and right-to-left runs among Latin letters.
inline const std::vector<std::pair<const char *, QString>> &ShapedRowTexts() {
  static const std::vector<std::pair<const char *, QString>> rows = {
      {"flags", QString::fromUtf8("a\U0001F1E8\U0001F1F3\U0001F1E8\U0001F1F3\U0001F1E9\U0001F1EA"
                                  "\U0001F1EB\U0001F1F7\U0001F1EF\U0001F1F5b flags")},
      {"a family joined by joiners, skin tones",
       QString::fromUtf8("x\U0001F468\u200D\U0001F469\u200D\U0001F467y \U0001F44D\U0001F3FD"
                         "\U0001F44B\U0001F3FF z")},
      {"combining marks and Hangul jamo",
       QString::fromUtf8("e\u0301e\u0301\u0323 a\u0308o \u1100\u1161\u11A8\u1100\u1161 end")},
      {"Hebrew among Latin", QString::fromUtf8("abc \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC"
                                               "\u05DD def")},
      {"Arabic", QString::fromUtf8("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639"
                                   "\u0627\u0644\u0645 123")},
      {"rows of both", QString::fromUtf8("abc \u05E9\u05DC\u05D5\u05DD def\r\nplain row\r\n"
                                         "\U0001F1E8\U0001F1F3 \u0627\u0644\u0639 x")},
  };
  return rows;
}

// Rows of forum code: kForumLine `rows` times, with a CR LF between two.
inline QString ForumRows(int rows) {
  return QStringList(rows, kForumLine).join(QStringLiteral("\r\n"));
}

// The two rows of a test that holds for the editable memo and the read-only one.
inline void AddReadOnlyRows() {
  QTest::addColumn<bool>("readOnly");
  QTest::newRow("editable") << false;
  QTest::newRow("read-only") << true;
}

// A memo of the forum code box's size and font (Tahoma, 11 pixels) with both scroll
// bars, shown offscreen.
struct ShownMemo {
  explicit ShownMemo(bool readOnly = true) : memo(nullptr) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    memo.setFont(font);
    memo.resize(481, 145);
    memo.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo.SetReadOnly(readOnly);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
  }
  MemoView memo;
};

// Qt's own memo, unwrapped and read-only, with the same font, size and text.
struct PlainMemo {
  explicit PlainMemo(const MemoView &like, const QString &text) {
    plain.setFont(like.font());
    plain.resize(like.size());
    plain.setLineWrapMode(QPlainTextEdit::NoWrap);
    plain.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    plain.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    plain.setReadOnly(true);
    plain.setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
  }
  QPlainTextEdit plain;
};

// Presses the keys of a space-separated list ("Shift+Right Ctrl+End") on a widget;
// "type:abc" types abc, "text:x" sends one key that brings the text x (as a keyboard
// whose key has no Qt key code, or one remapped for a keystroke, does), "clip:a\nb"
// puts a, LF, b on the clipboard.
inline void Press(QWidget *w, const QString &keys) {
  for (const QString &key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (key.startsWith(QLatin1String("type:"))) {
      QTest::keyClicks(w, key.mid(5));
      continue;
    }
    if (key.startsWith(QLatin1String("text:"))) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key.mid(5));
      QApplication::sendEvent(w, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, key.mid(5));
      QApplication::sendEvent(w, &release);
      continue;
    }
    if (key.startsWith(QLatin1String("clip:"))) {
      QGuiApplication::clipboard()->setText(
          key.mid(5).replace(QLatin1String("\\n"), QLatin1String("\n")));
      continue;
    }
    const QKeyCombination k = QKeySequence::fromString(key)[0];
    QTest::keyClick(w, k.key(), k.keyboardModifiers());
  }
}

inline void SendWheel(QWidget *target, QPoint angle, Qt::KeyboardModifiers modifiers) {
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  QWheelEvent e(at, target->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &e);
}

// A part of a scroll bar (the thumb, an arrow, the trough) in the bar's coordinates.
inline QRect BarPart(QScrollBar *bar, QStyle::SubControl part) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  option.upsideDown = bar->invertedAppearance();
  return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

} // namespace tintora::testing::memo
