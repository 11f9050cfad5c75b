#include "MemoView.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>

namespace tintora::ui {

namespace {

// The margin around the text and the tab stop distance of Qt's plain text memo.
constexpr int kMargin = 4;
constexpr std::int64_t kTabStop = 80 * 64;

// ---- where a line may break --------------------------------------------------------
//
// The line breaking classes of the Unicode line breaking algorithm that matter for
// plain text, and its pair rules (with spaces between); characters are classed from
// a table for ASCII and from their Unicode properties otherwise.

enum Cls : std::uint8_t {
  None, // the start of a paragraph
  AL,   // letters and most symbols
  SP,   // spaces: a line may end after them, and they may hang past its end
  CM,   // combining marks: stay with the character before them
  OP,   // opening punctuation: nothing breaks after it
  OPW,  // wide (East Asian) opening punctuation
  CL,   // closing punctuation: nothing breaks before it
  CP,   // closing parenthesis and bracket
  QU,   // quotation marks
  GL,   // non-breaking ("glue")
  NS,   // non-starters (small kana, iteration marks, CJK colon)
  EX,   // exclamation and question marks
  SY,   // slash
  IS,   // infix separators (comma, full stop, colon)
  PR,   // prefixes of numbers (currency)
  PO,   // postfixes of numbers (percent)
  NU,   // digits
  ID,   // ideographs: a line may break before and after each
  IN,   // leaders (ellipsis)
  HY,   // hyphen-minus
  BA,   // break after (dashes, soft hyphen)
  BB,   // break before
  B2,   // em dash
  ZW,   // zero-width space
  WJ,   // word joiner
  kClasses
};

constexpr Cls kAscii[128] = {
    // 0x00 - 0x1F: controls stay with what precedes them; tab is a space
    CM, CM, CM, CM, CM, CM, CM, CM, CM, SP, CM, CM, CM, CM, CM, CM, //
    CM, CM, CM, CM, CM, CM, CM, CM, CM, CM, CM, CM, CM, CM, CM, CM, //
    // space ! " # $ % & ' ( ) * + , - . /
    SP, EX, QU, AL, PR, PO, AL, QU, OP, CP, AL, PR, IS, HY, IS, SY, //
    // 0 - 9 : ; < = > ?
    NU, NU, NU, NU, NU, NU, NU, NU, NU, NU, IS, IS, AL, AL, AL, EX, //
    // @ A - O
    AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, //
    // P - Z [ \ ] ^ _
    AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, OP, PR, CP, AL, AL, //
    // ` a - o
    AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, //
    // p - z { | } ~ DEL
    AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, OP, BA, CL, AL, CM, //
};

bool InRange(char32_t c, char32_t from, char32_t to) { return c >= from && c <= to; }

// Characters beyond ASCII whose class their Unicode category does not give, by code.
struct Special {
  char16_t code;
  Cls cls;
};
constexpr Special kSpecial[] = {
    {0x00A0, GL},  {0x00A1, OP},  {0x00A2, PO},  {0x00A3, PR},  {0x00A5, PR},  {0x00AB, QU},
    {0x00AD, BA},  {0x00B0, PO},  {0x00B1, PR},  {0x00BB, QU},  {0x00BF, OP},  {0x2007, GL},
    {0x200B, ZW},  {0x200C, CM},  {0x200D, CM},  {0x2010, BA},  {0x2011, GL},  {0x2012, BA},
    {0x2013, BA},  {0x2014, B2},  {0x2018, QU},  {0x2019, QU},  {0x201A, OP},  {0x201B, QU},
    {0x201C, QU},  {0x201D, QU},  {0x201E, OP},  {0x201F, QU},  {0x2024, IN},  {0x2025, IN},
    {0x2026, IN},  {0x202F, GL},  {0x2030, PO},  {0x2031, PO},  {0x2032, PO},  {0x2033, PO},
    {0x2039, QU},  {0x203A, QU},  {0x2060, WJ},  {0x20AC, PR},  {0x2103, PO},  {0x2116, PR},
    {0x3001, CL},  {0x3002, CL},  {0x3005, NS},  {0x3008, OPW}, {0x3009, CL},  {0x300A, OPW},
    {0x300B, CL},  {0x300C, OPW}, {0x300D, CL},  {0x300E, OPW}, {0x300F, CL},  {0x3010, OPW},
    {0x3011, CL},  {0x3014, OPW}, {0x3015, CL},  {0x3016, OPW}, {0x3017, CL},  {0x3018, OPW},
    {0x3019, CL},  {0x301A, OPW}, {0x301B, CL},  {0x301C, NS},  {0x301D, OPW}, {0x301E, CL},
    {0x301F, CL},  {0x303B, NS},  {0x3041, NS},  {0x3043, NS},  {0x3045, NS},  {0x3047, NS},
    {0x3049, NS},  {0x3063, NS},  {0x3083, NS},  {0x3085, NS},  {0x3087, NS},  {0x308E, NS},
    {0x3095, NS},  {0x3096, NS},  {0x309B, NS},  {0x309C, NS},  {0x309D, NS},  {0x309E, NS},
    {0x30A0, NS},  {0x30A1, NS},  {0x30A3, NS},  {0x30A5, NS},  {0x30A7, NS},  {0x30A9, NS},
    {0x30C3, NS},  {0x30E3, NS},  {0x30E5, NS},  {0x30E7, NS},  {0x30EE, NS},  {0x30F5, NS},
    {0x30F6, NS},  {0x30FB, NS},  {0x30FC, NS},  {0x30FD, NS},  {0x30FE, NS},  {0xFE50, CL},
    {0xFE52, CL},  {0xFEFF, WJ},  {0xFF01, EX},  {0xFF04, PR},  {0xFF05, PO},  {0xFF08, OPW},
    {0xFF09, CL},  {0xFF0C, CL},  {0xFF0E, CL},  {0xFF1A, NS},  {0xFF1B, NS},  {0xFF1F, EX},
    {0xFF3B, OPW}, {0xFF3D, CL},  {0xFF5B, OPW}, {0xFF5D, CL},  {0xFF5F, OPW}, {0xFF60, CL},
    {0xFF61, CL},  {0xFF62, OPW}, {0xFF63, CL},  {0xFF64, CL},  {0xFFE0, PO},  {0xFFE1, PR},
    {0xFFE5, PR},  {0xFFE6, PR},
};

Cls ClassOfWide(char32_t c) {
  const auto found = std::lower_bound(std::begin(kSpecial), std::end(kSpecial), c,
                                      [](const Special &s, char32_t v) { return s.code < v; });
  if (found != std::end(kSpecial) && found->code == c) return found->cls;
  if (InRange(c, 0x1100, 0x115F) || InRange(c, 0x2E80, 0x2FFF) || InRange(c, 0x3000, 0x303F) ||
      InRange(c, 0x3040, 0x30FF) || InRange(c, 0x3100, 0x31FF) || InRange(c, 0x3200, 0x4DBF) ||
      InRange(c, 0x4E00, 0x9FFF) || InRange(c, 0xA000, 0xA4CF) || InRange(c, 0xAC00, 0xD7A3) ||
      InRange(c, 0xF900, 0xFAFF) || InRange(c, 0xFE30, 0xFE4F) || InRange(c, 0xFF00, 0xFF60) ||
      InRange(c, 0x1F000, 0x1FAFF) || InRange(c, 0x20000, 0x3FFFD))
    return c == 0x3000 ? SP : ID;
  switch (QChar::category(c)) {
  case QChar::Mark_NonSpacing:
  case QChar::Mark_SpacingCombining:
  case QChar::Mark_Enclosing:
  case QChar::Other_Format:
  case QChar::Other_Control:
    return CM;
  case QChar::Separator_Space:
    return SP;
  case QChar::Number_DecimalDigit:
    return NU;
  case QChar::Punctuation_Open:
    return OP;
  case QChar::Punctuation_Close:
    return CL;
  default:
    return AL;
  }
}

Cls ClassOf(char32_t c) {
  if (c < 128) return kAscii[c];
  if (c > 0xFFFF) return ClassOfWide(c);
  static const auto table = [] {
    auto t = std::make_unique<std::array<Cls, 65536>>();
    for (char32_t u = 0; u < 65536; ++u)
      (*t)[u] = u < 128 ? kAscii[u] : ClassOfWide(u);
    return t;
  }();
  return (*table)[c];
}

// Whether a line may break between a character of class `a` (with spaces after it
// when `space`) and one of class `b`.
constexpr bool MayBreak(Cls a, bool space, Cls b) {
  if (a == None || b == ZW) return false;
  if (a == ZW) return true;
  if (b == WJ || (a == WJ && !space) || (a == GL && !space)) return false;
  if (b == GL && !space && a != BA && a != HY) return false;
  if (b == CL || b == CP || b == EX || b == IS || b == SY) return false;
  if (a == OP || a == OPW) return false;
  if (a == QU && (b == OP || b == OPW)) return false;
  if ((a == CL || a == CP) && b == NS) return false;
  if (a == B2 && b == B2) return false;
  if (space) return true;
  if (a == QU || b == QU) return false;
  if (b == BA || b == HY || b == NS || b == IN || a == BB) return false;
  if ((a == AL && b == NU) || (a == NU && b == AL)) return false;
  if ((a == PR && b == ID) || (a == ID && b == PO)) return false;
  if ((a == PR || a == PO) && b == AL) return false;
  if (a == AL && (b == PR || b == PO)) return false;
  if ((a == CL || a == CP || a == NU) && (b == PO || b == PR)) return false;
  if ((a == PO || a == PR) && (b == OP || b == OPW || b == NU)) return false;
  if ((a == HY || a == IS || a == NU || a == SY) && b == NU) return false;
  if ((a == AL || a == IS) && b == AL) return false;
  if ((a == AL || a == NU) && b == OP) return false;
  if (a == CP && (b == AL || b == NU)) return false;
  return true;
}

// MayBreak for every pair, looked up once per character.
constexpr auto kMayBreak = [] {
  std::array<bool, kClasses * 2 * kClasses> t{};
  for (int a = 0; a < kClasses; ++a)
    for (int space = 0; space < 2; ++space)
      for (int b = 0; b < kClasses; ++b)
        t[static_cast<std::size_t>((a * 2 + space) * kClasses + b)] =
            MayBreak(static_cast<Cls>(a), space != 0, static_cast<Cls>(b));
  return t;
}();

// The classes seen so far in a paragraph.
struct BreakState {
  Cls last = None;    // the last character that is not a space (a mark counts as its base)
  bool space = false; // spaces since then
};

// Whether a line may break before a character of class c; then takes it in.
bool Step(BreakState &s, Cls c) {
  if (c == SP) {
    s.space = s.last != None;
    return false;
  }
  if (c == CM) {
    if (s.last != None && !s.space) return false; // a mark stays with its base
    c = AL;                                       // a mark with no base is a letter
  }
  const bool brk = kMayBreak[(s.last * 2 + s.space) * kClasses + c];
  s.last = c;
  s.space = false;
  return brk;
}

} // namespace

// ---- the view ----------------------------------------------------------------------

TMemoView::TMemoView(QWidget *parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  ResetFontMetrics();
  Relayout();
}

void TMemoView::SetText(const QString &text) {
  // Every line break form as CR LF; a text that has only CR LF is kept as it is.
  const auto isBreak = [](char16_t c) {
    return c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029;
  };
  bool plain = true;
  for (qsizetype i = 0, n = text.size(); i < n && plain; ++i) {
    const char16_t c = text[i].unicode();
    if (!isBreak(c)) continue;
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
      ++i;
    else
      plain = false;
  }
  if (plain) {
    text_ = text;
  } else {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
      const char16_t c = text[i].unicode();
      if (!isBreak(c)) {
        out += QChar(c);
        continue;
      }
      if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
      out += QLatin1String("\r\n");
    }
    text_ = std::move(out);
  }
  anchor_ = position_ = 0;
  selecting_ = false;
  Relayout();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  viewport()->update();
}

qsizetype TMemoView::LineEnd(int line) const {
  const auto next = static_cast<std::size_t>(line) + 1;
  qsizetype end = next < lineStarts_.size() ? lineStarts_[next] : text_.size();
  if (end > LineStart(line) && text_[end - 1] == u'\n') end -= 2; // the paragraph's CR LF
  return end;
}

QString TMemoView::LineText(int line) const {
  if (line < 0 || line >= LineCount()) return QString();
  return text_.mid(LineStart(line), LineEnd(line) - LineStart(line));
}

int TMemoView::FirstVisibleLine() const { return verticalScrollBar()->value(); }

QString TMemoView::SelectedText() const {
  const qsizetype from = std::min(anchor_, position_);
  return text_.mid(from, std::max(anchor_, position_) - from);
}

void TMemoView::SelectAll() {
  anchor_ = 0;
  position_ = text_.size();
  viewport()->update();
}

void TMemoView::Copy() const {
  if (anchor_ != position_) QGuiApplication::clipboard()->setText(SelectedText());
}

void TMemoView::ResetFontMetrics() {
  const QFontMetricsF fm(font());
  lineHeight_ = std::max(1, static_cast<int>(std::ceil(fm.ascent() + fm.descent() +
                                                       std::max<qreal>(0, fm.leading()))));
  ascent_ = static_cast<int>(std::ceil(fm.ascent()));
  advances_.fill(-1);
  wideAdvances_.clear();
  asciiKerning_.fill(kUnknown);
  kerning_.clear();
}

std::int32_t TMemoView::UnitAdvance(char16_t unit) {
  std::int32_t &a = advances_[unit];
  if (a < 0)
    a = static_cast<std::int32_t>(
        std::lround(QFontMetricsF(font()).horizontalAdvance(QChar(unit)) * 64));
  return a;
}

std::int32_t TMemoView::Kerning(char16_t first, char16_t second) {
  // What shaping the pair takes off (or adds to) the two advances; shaping puts it
  // on the first character's advance. Ideographs and surrogates are not kerned.
  if (first >= 0x2E80 || second >= 0x2E80) return 0;
  const bool ascii = first < 128 && second < 128;
  const std::uint32_t key = std::uint32_t(first) << 16 | second;
  if (ascii && asciiKerning_[first * 128u + second] != kUnknown)
    return asciiKerning_[first * 128u + second];
  if (!ascii) {
    if (const auto found = kerning_.find(key); found != kerning_.end()) return found->second;
  }
  const QChar pair[2] = {QChar(first), QChar(second)};
  const auto k = static_cast<std::int32_t>(
      std::lround(QFontMetricsF(font()).horizontalAdvance(QString(pair, 2)) * 64) -
      UnitAdvance(first) - UnitAdvance(second));
  if (ascii)
    asciiKerning_[first * 128u + second] = static_cast<std::int16_t>(std::clamp(k, -32767, 32767));
  else
    kerning_.emplace(key, k);
  return k;
}

TMemoView::Fixed TMemoView::Advance(qsizetype at, int length, qsizetype end, Fixed x) {
  const QChar *s = text_.constData(); // never text_[]: that would copy a shared text
  const char16_t unit = s[at].unicode();
  if (unit == u'\t') return (x / kTabStop + 1) * kTabStop - x;
  if (length == 1) {
    const Fixed a = UnitAdvance(unit);
    return at + 1 < end ? a + Kerning(unit, s[at + 1].unicode()) : a;
  }
  const char32_t c = QChar::surrogateToUcs4(unit, s[at + 1].unicode());
  auto found = wideAdvances_.find(c);
  if (found == wideAdvances_.end()) {
    const auto a = static_cast<std::int32_t>(
        std::lround(QFontMetricsF(font()).horizontalAdvance(text_.mid(at, 2)) * 64));
    found = wideAdvances_.emplace(c, a).first;
  }
  return found->second;
}

void TMemoView::Relayout() {
  // A fresh list: the storage of a much longer text's lines is given back.
  std::vector<qsizetype>().swap(lineStarts_);
  widestLine_ = 0;
  wrapWidth_ = viewport()->width();
  const Fixed width = std::max<Fixed>(64, Fixed(viewport()->width() - 2 * kMargin) * 64);
  qsizetype begin = 0;
  const qsizetype n = text_.size();
  for (;;) {
    const qsizetype br = text_.indexOf(QLatin1String("\r\n"), begin);
    const qsizetype end = br < 0 ? n : br;
    WrapParagraph(begin, end, width);
    if (br < 0) break;
    begin = br + 2;
  }
  UpdateScrollBars();
}

void TMemoView::WrapParagraph(qsizetype begin, qsizetype end, Fixed width) {
  const QChar *s = text_.constData();
  lineStarts_.push_back(begin);
  qsizetype lineStart = begin;
  Fixed x = 0;
  BreakState state;
  qsizetype breakAt = -1; // the last place the current line may end
  BreakState breakState;  // the state before the character there
  for (qsizetype i = begin; i < end;) {
    char32_t c = s[i].unicode();
    int length = 1;
    if (QChar::isHighSurrogate(c) && i + 1 < end && s[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(s[i], s[i + 1]);
      length = 2;
    }
    const Cls cls = ClassOf(c);
    const BreakState before = state;
    if (Step(state, cls) && i > lineStart) {
      breakAt = i;
      breakState = before;
    }
    Fixed w;
    const char16_t next = i + 1 < end ? s[i + 1].unicode() : u'\0';
    if (c < 128 && c != u'\t' && next < 128 && advances_[c] >= 0 &&
        asciiKerning_[c * 128u + next] != kUnknown)
      w = advances_[c] + (i + 1 < end ? asciiKerning_[c * 128u + next] : 0); // known ASCII pair
    else
      w = Advance(i, length, end, x);
    // Spaces may hang past the end; anything else that does not fit starts a new
    // line at the last break, or, in a word longer than the line, here.
    if (cls != SP && x + w > width && i > lineStart) {
      if (breakAt > lineStart) {
        i = breakAt;
        state = breakState;
      } else {
        state = before;
      }
      lineStarts_.push_back(i);
      lineStart = i;
      breakAt = -1;
      x = 0;
      continue;
    }
    x += w;
    if (i == lineStart) widestLine_ = std::max(widestLine_, w);
    i += length;
  }
}

void TMemoView::UpdateScrollBars() {
  // As the plain text memo: the slider covers the lines that fit below the top
  // margin, and the last line can be scrolled to the bottom.
  const int fit = std::max(1, (viewport()->height() - kMargin - 1) / lineHeight_);
  QScrollBar *v = verticalScrollBar();
  v->setRange(0, std::max(0, LineCount() - fit));
  v->setPageStep(fit);
  v->setSingleStep(1);
  QScrollBar *h = horizontalScrollBar();
  const int wide = static_cast<int>((widestLine_ + 63) / 64) + 2 * kMargin;
  h->setRange(0, std::max(0, wide - viewport()->width()));
  h->setPageStep(viewport()->width());
  h->setSingleStep(20);
}

std::unique_ptr<QTextLayout> TMemoView::ShapeLine(int line) const {
  auto layout = std::make_unique<QTextLayout>(LineText(line), font(), viewport());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTabStopDistance(kTabStop / 64.0);
  layout->setTextOption(option);
  layout->beginLayout();
  QTextLine tl = layout->createLine();
  if (tl.isValid()) {
    tl.setLeadingIncluded(true);
    tl.setLineWidth(1e6);
    tl.setPosition(QPointF(0, 0));
  }
  layout->endLayout();
  return layout;
}

int TMemoView::TopOffset() const {
  // As Qt's plain text memo: the top margin above the first line, and a line scrolled
  // to the top one pixel down.
  return FirstVisibleLine() == 0 ? kMargin : 1;
}

int TMemoView::LineAt(int y) const {
  const int first = FirstVisibleLine();
  const int top = TopOffset();
  const int offset =
      y >= top ? (y - top) / lineHeight_ : -((top - y + lineHeight_ - 1) / lineHeight_);
  return std::clamp(first + offset, 0, LineCount() - 1);
}

qsizetype TMemoView::PositionAt(QPoint at) const {
  const int line = LineAt(at.y());
  const auto layout = ShapeLine(line);
  const int x = at.x() - kMargin + horizontalScrollBar()->value();
  int column = 0;
  if (layout->lineCount() > 0) column = layout->lineAt(0).xToCursor(x);
  return std::min(LineStart(line) + column, LineEnd(line));
}

void TMemoView::paintEvent(QPaintEvent *event) {
  QPainter p(viewport());
  p.setPen(palette().color(QPalette::Text));
  const qsizetype from = std::min(anchor_, position_);
  const qsizetype to = std::max(anchor_, position_);
  QTextCharFormat selected;
  selected.setBackground(palette().brush(QPalette::Highlight));
  selected.setForeground(palette().brush(QPalette::HighlightedText));
  const int first = FirstVisibleLine();
  const int x = kMargin - horizontalScrollBar()->value();
  int y = TopOffset();
  const QRect dirty = event->rect();
  for (int line = first; line < LineCount() && y < dirty.bottom() + 1; ++line, y += lineHeight_) {
    if (y + lineHeight_ <= dirty.top()) continue;
    const auto layout = ShapeLine(line);
    QList<QTextLayout::FormatRange> ranges;
    const qsizetype start = LineStart(line);
    const qsizetype end = LineEnd(line);
    if (from < to && from <= end && to > start) {
      const qsizetype a = std::max(from, start);
      const qsizetype b = std::min(to, end);
      if (b > a) ranges.push_back({static_cast<int>(a - start), static_cast<int>(b - a), selected});
    }
    layout->draw(&p, QPointF(x, y), ranges);
  }
}

void TMemoView::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  if (viewport()->width() == wrapWidth_) {
    UpdateScrollBars();
    return;
  }
  // Keep the first line shown where the width changes the wrapping.
  const qsizetype top = LineCount() > 0 ? LineStart(FirstVisibleLine()) : 0;
  Relayout();
  const auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), top);
  verticalScrollBar()->setValue(static_cast<int>(it - lineStarts_.begin()) - 1);
}

void TMemoView::changeEvent(QEvent *event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    ResetFontMetrics();
    Relayout();
    viewport()->update();
  }
}

void TMemoView::scrollContentsBy(int, int) { viewport()->update(); }

void TMemoView::keyPressEvent(QKeyEvent *event) {
  QScrollBar *v = verticalScrollBar();
  QScrollBar *h = horizontalScrollBar();
  if (event == QKeySequence::SelectAll) {
    SelectAll();
  } else if (event == QKeySequence::Copy) {
    Copy();
  } else if (event == QKeySequence::MoveToStartOfDocument) {
    v->triggerAction(QAbstractSlider::SliderToMinimum);
  } else if (event == QKeySequence::MoveToEndOfDocument) {
    v->triggerAction(QAbstractSlider::SliderToMaximum);
  } else {
    switch (event->key()) {
    case Qt::Key_Up:
      v->triggerAction(QAbstractSlider::SliderSingleStepSub);
      break;
    case Qt::Key_Down:
      v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      break;
    case Qt::Key_PageUp:
      v->triggerAction(QAbstractSlider::SliderPageStepSub);
      break;
    case Qt::Key_PageDown:
      v->triggerAction(QAbstractSlider::SliderPageStepAdd);
      break;
    case Qt::Key_Left:
      h->triggerAction(QAbstractSlider::SliderSingleStepSub);
      break;
    case Qt::Key_Right:
      h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      break;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
    }
  }
  event->accept();
}

void TMemoView::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  position_ = PositionAt(event->position().toPoint());
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = position_;
  selecting_ = true;
  viewport()->update();
}

void TMemoView::mouseMoveEvent(QMouseEvent *event) {
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint at = event->position().toPoint();
  // Dragging past the top or bottom scrolls a line at a time.
  if (at.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (at.y() >= viewport()->height())
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  position_ = PositionAt(at);
  viewport()->update();
}

void TMemoView::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !selecting_) return;
  selecting_ = false;
  QClipboard *clipboard = QGuiApplication::clipboard();
  if (anchor_ != position_ && clipboard->supportsSelection())
    clipboard->setText(SelectedText(), QClipboard::Selection);
}

void TMemoView::contextMenuEvent(QContextMenuEvent *event) {
  QMenu menu(this);
  QAction *copy = menu.addAction(tr("&Copy"));
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(anchor_ != position_);
  menu.addSeparator();
  QAction *all = menu.addAction(tr("Select All"));
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(!text_.isEmpty());
  const QAction *chosen = menu.exec(event->globalPos());
  if (chosen == copy)
    Copy();
  else if (chosen == all)
    SelectAll();
}

} // namespace tintora::ui
