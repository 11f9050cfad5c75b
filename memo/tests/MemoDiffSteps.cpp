// SPDX-License-Identifier: MIT
#include "MemoDiffSteps.h"

#include <QStringList>

#include <random>

namespace tintora::testing::memodiff {

namespace {

// Turns steps into one-line text and back, and draws seeded random sequences of them. Describe
// builds a line with AimText and Escaped; Parse takes it apart with Words and ParseAim, so a
// change to how one side writes a verb, an aim or a quoted text needs the same change on the
// other. RandomSteps draws texts and keys from Characters, Pieces and Keys, three lists built once
// and then only read. Its sequences are plain Step values, which Describe can print for a named
// case.
QString AimText(Aim a) {
  return QString::number(a.permille) + (a.pastEnd ? QStringLiteral("$") : QString());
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
      // Steps over the closing quote. If the quote was never closed, i ends past the line, which
      // the outer loop's test allows for. A pair of quotes with nothing between still gives a
      // word, an empty one; compose needs it to keep its count of five.
      ++i;
    } else {
      while (i < line.size() && line[i] != QLatin1Char(' '))
        word += line[i++];
    }
    words << word;
  }
  return words;
}

// "250$" gives 250 with pastEnd set, "250" the same without it. Text that is not a number becomes
// 0, and the range is not checked.
Aim ParseAim(const QString &word) {
  return {word.chopped(word.endsWith(QLatin1Char('$')) ? 1 : 0).toInt(),
          word.endsWith(QLatin1Char('$'))};
}

// ---- what the random sequences are made of -------------------------------------------------

// Characters of every kind, each what one key (or an input method) brings.
const QStringList &Characters() {
  // The space stands here twice, so it is drawn twice as often as any other entry. An entry may be
  // several units long but is typed as one step. RandomSteps picks by index modulo the list's
  // size, so adding, removing or moving entries here, in Pieces or in Keys changes the sequences
  // that seeds give.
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
  // Eight movement keys with four prefixes give 32 entries, and the second list adds 16, with
  // Return twice to double its chance. The names hold no spaces, since Describe writes them
  // unquoted.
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

} // namespace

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

std::optional<Step> Parse(const QString &line) {
  const QStringList w = Words(line);
  if (w.isEmpty()) return std::nullopt;
  const QString &verb = w[0];
  Step s;
  // The kind stays at Step's default, Kind::Key; the random key steps below rely on the same
  // default.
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

std::vector<Step> RandomSteps(std::uint32_t seed, int count) {
  std::mt19937 random(seed);
  // Takes the remainder of the raw number because the standard fixes what mt19937 yields but
  // leaves the distributions' results to each library. n must be above zero.
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // 1001 values, so that 1000, the very end of the text, can be aimed at as well as 0.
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
  // Parse returns a step for this fixed line, so it can be dereferenced. The two opening steps are
  // added even when count is below 2.
  steps.push_back(*Parse(QStringLiteral("key Ctrl+V")));
  while (static_cast<int>(steps.size()) < count) {
    Step s;
    // The limits below are running totals, so a kind's share is its limit less the one before:
    // typing 35 in 100, keys 35, clipboard 5, clicks 7, double-clicks 4, triple-clicks 2, drags 5,
    // compositions the last 7. A roll of 83 fails the test for 82, passes the one for 86 and gives
    // a double-click.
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
      // Two in three compositions replace nothing and keep from and length at 0. Otherwise from is
      // -3 to 1 and length 0 to 2; -3 with 2 replaces the third and second units before the caret.
      // Neither is fitted to the text, so a range may reach outside it, which Boxes::Commit allows
      // for.
      if (pick(3) == 0) {
        s.from = pick(5) - 3;
        s.length = pick(3);
      }
    }
    steps.push_back(s);
  }
  return steps;
}

} // namespace tintora::testing::memodiff
