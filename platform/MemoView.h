// A read-only view of a plain text of any size, as a word-wrapped memo shows it.
//
// A memo built on Qt's text document shapes and wraps a whole paragraph whenever its
// text changes: a forum code of 250,000 characters on one line costs tens of
// milliseconds, one of 25,000,000 characters far more than a user waits. This view
// keeps the text as it is and finds its wrapped lines from the font's advance of each
// character (looked up once and kept) and the places where a line may break; only
// the lines it shows are shaped and painted. It wraps at word boundaries, or anywhere
// in a word longer than a line, with the margins, line height and scroll ranges of a
// word-wrapped QPlainTextEdit, and offers mouse selection, Ctrl+A, Ctrl+C and a
// Copy / Select All context menu.
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <QTextLayout>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tintora::ui {

class TMemoView : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TMemoView(QWidget *parent);

  // The text with every line break as CR LF. SetText takes CR LF, a lone CR, a lone
  // LF, U+2028 and U+2029 each as one line break; it clears the selection and
  // scrolls to the top.
  QString Text() const { return text_; }
  void SetText(const QString &text);

  // The wrapped lines: how many, and the characters visual line `line` shows
  // (without the line break that may end it).
  int LineCount() const { return static_cast<int>(lineStarts_.size()); }
  QString LineText(int line) const;
  int FirstVisibleLine() const;
  int LineHeight() const { return lineHeight_; }

  // The selection, as positions in Text().
  QString SelectedText() const;
  void SelectAll();
  void Copy() const; // the selection onto the clipboard; nothing without one

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

private:
  // A width in 1/64 pixel, as Qt's text layout adds advances up.
  using Fixed = std::int64_t;

  qsizetype LineStart(int line) const { return lineStarts_[static_cast<std::size_t>(line)]; }
  qsizetype LineEnd(int line) const; // before the CR LF that ends a paragraph
  // The width of the character at `at` (`length` units) where the line has reached
  // x, with the kerning towards the next character of the paragraph (which ends at end).
  Fixed Advance(qsizetype at, int length, qsizetype end, Fixed x);
  std::int32_t UnitAdvance(char16_t unit);
  std::int32_t Kerning(char16_t first, char16_t second);
  void Relayout(); // wraps the whole text at the viewport's width
  void WrapParagraph(qsizetype begin, qsizetype end, Fixed width);
  void UpdateScrollBars();
  std::unique_ptr<QTextLayout> ShapeLine(int line) const;
  int TopOffset() const;                 // viewport y of the first line shown
  int LineAt(int y) const;               // visual line under a viewport y
  qsizetype PositionAt(QPoint at) const; // text position under a viewport point
  void ResetFontMetrics();

  QString text_;                      // line breaks as CR LF
  std::vector<qsizetype> lineStarts_; // where each wrapped line starts in text_
  Fixed widestLine_ = 0;
  int wrapWidth_ = -1; // the viewport width the lines were wrapped at
  int lineHeight_ = 13;
  int ascent_ = 10;
  std::array<std::int32_t, 65536> advances_{}; // per UTF-16 unit; -1: not looked up yet
  std::unordered_map<char32_t, std::int32_t> wideAdvances_; // beyond the BMP
  static constexpr std::int16_t kUnknown = -32768;
  std::array<std::int16_t, 128 * 128> asciiKerning_{};      // pairs of ASCII characters
  std::unordered_map<std::uint32_t, std::int32_t> kerning_; // other pairs
  qsizetype anchor_ = 0;
  qsizetype position_ = 0; // the selection is between anchor_ and position_
  bool selecting_ = false;
};

} // namespace tintora::ui
