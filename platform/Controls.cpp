/*
 * Implements the form window and its controls on top of Qt widgets. The form keeps the design
 * size, the anchored controls' design rectangles and the tab order, and its event overrides work
 * from these when it is shown, resized or tabbed through. Labels and shapes turn mouse events into
 * signals. The memo holds its text in one of two places, its own document while editable or a
 * covering view while read-only, and its text methods branch on whether that view exists. The
 * colour dialog asks an installed runner first and Qt's dialog otherwise.
 */
#include "Controls.h"

#include "Colors.h"

#include <QApplication>
#include <QColorDialog>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>

namespace tintora::ui {

TForm::TForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  SetColor(clBtnFace);
}

void TForm::SetClientSize(int width, int height) {
  designClient_ = QSize(width, height);
  setFixedSize(width, height);
}

// Keeps the value as given in color_, while the palette gets the colour it resolves to at this
// moment; a system colour is resolved again only by another call.
void TForm::SetColor(TColor color) {
  color_ = color;
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(color));
  setPalette(pal);
  setAutoFillBackground(true);
}

void TForm::Place(QWidget *control, int left, int top, int width, int height, TAnchors anchors) {
  control->setGeometry(left, top, width, height);
  if (anchors != (akLeft | akTop))
    anchored_.push_back({control, QRect(left, top, width, height), anchors});
}

void TForm::SetTabOrder(std::vector<QWidget *> controls) {
  tabOrder_.assign(controls.begin(), controls.end());
}

// Focus may sit in a child of a listed control, as with a read-only memo whose view has it, so an
// ancestor of the focus widget matches too. Focus outside the list falls back to Qt's own order.
bool TForm::focusNextPrevChild(bool next) {
  const auto n = static_cast<int>(tabOrder_.size());
  QWidget *focus = QApplication::focusWidget();
  int at = -1;
  for (int i = 0; i < n && focus != nullptr; ++i) {
    QWidget *w = tabOrder_[static_cast<std::size_t>(i)];
    if (w != nullptr && (w == focus || w->isAncestorOf(focus))) at = i;
  }
  if (n == 0 || at < 0) return QWidget::focusNextPrevChild(next);
  for (int step = 1; step <= n; ++step) {
    // The added n keeps the index from going negative: with n = 3 and at = 0, one step back gives
    // (-1 % 3 + 3) % 3 = 2. Step n arrives at the starting control again.
    const int i = ((at + (next ? step : -step)) % n + n) % n;
    QWidget *w = tabOrder_[static_cast<std::size_t>(i)];
    if (w != nullptr && w->isVisibleTo(this) && w->isEnabled() && w->focusPolicy() & Qt::TabFocus) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  // Nothing could take the focus: it stays where it is, and true keeps Qt from looking further.
  return true;
}

void TForm::showEvent(QShowEvent *event) {
  if (!centred_) {
    centred_ = true;
    if (QScreen *screen = this->screen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
  QWidget::showEvent(event);
}

// Works from the design rectangle each time, so repeated resizes don't add up. With the client 50
// wider than designed, a control at left 300, width 80 becomes 130 wide if anchored left and
// right, or moves to 350 if anchored right only.
void TForm::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (designClient_.isEmpty()) return;
  const int dx = width() - designClient_.width();
  const int dy = height() - designClient_.height();
  for (const Anchored &a : anchored_) {
    if (a.control.isNull()) continue;
    QRect r = a.design;
    if ((a.anchors & akRight) != 0) {
      if ((a.anchors & akLeft) != 0)
        r.setWidth(r.width() + dx);
      else
        r.moveLeft(r.left() + dx);
    }
    if ((a.anchors & akBottom) != 0) {
      if ((a.anchors & akTop) != 0)
        r.setHeight(r.height() + dy);
      else
        r.moveTop(r.top() + dy);
    }
    a.control->setGeometry(r);
  }
}

// ---- controls ----------------------------------------------------------------------

TLabel::TLabel(const QString &caption, QWidget *parent) : QLabel(caption, parent) {
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setTextFormat(Qt::PlainText);
}

void TLabel::SetColor(TColor color) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(color));
  setPalette(pal);
  setAutoFillBackground(true);
}

void TLabel::SetFontColor(TColor color) {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, ToQColor(color));
  setPalette(pal);
}

void TLabel::mousePressEvent(QMouseEvent *event) {
  pressed_ = event->button() == Qt::LeftButton;
  QLabel::mousePressEvent(event);
}

// The state is cleared and the base class served before the signal goes out. A press dragged off
// the label and released there is no click.
void TLabel::mouseReleaseEvent(QMouseEvent *event) {
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  QLabel::mouseReleaseEvent(event);
  if (click) emit Click();
}

TShape::TShape(QWidget *parent) : QWidget(parent) {}

void TShape::SetBrushColor(TColor color) {
  brushColor_ = color;
  update();
}

void TShape::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(ToQColor(brushColor_));
  // The pen adds one pixel to the right and bottom: at width 20 the rectangle is 19 wide and its
  // outline ends in column 19, the last visible one.
  p.drawRect(QRect(0, 0, width() - 1, height() - 1));
}

void TShape::mousePressEvent(QMouseEvent *event) {
  const QPoint at = event->position().toPoint();
  emit MouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

namespace {

// Every line break form (CR LF, lone CR, lone LF) as the one break Qt's documents use.
QString ToDocumentBreaks(QString text) {
  // The pair must go first; otherwise CR LF would become two line breaks.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

} // namespace

TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

QString TMemo::Text() const {
  if (view_ != nullptr) return view_->Text();
  // The raw text keeps every character as typed (no-break spaces stay); blocks are
  // separated by U+2029 and a soft break (Shift+Enter) is U+2028: both are a line break.
  QString raw = document()->toRawText();
  QString out;
  // Each break grows from one character to two; the extra sixteenth covers 100 breaks in 1600
  // characters without reallocating.
  out.reserve(raw.size() + raw.size() / 16);
  for (const QChar c : raw) {
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
      out += QLatin1String("\r\n");
    else
      out += c;
  }
  return out;
}

void TMemo::SetText(const QString &text) {
  if (view_ != nullptr) {
    view_->SetText(text);
    // The editor's own document is untouched here, so its signal has to be sent by hand.
    emit textChanged();
    return;
  }
  // One edit that replaces the whole text. QPlainTextEdit::setPlainText lays a text of
  // one paragraph out twice (it measures the old height after the new text is in,
  // then lays out again): with a long unbroken forum code that doubled the cost. A
  // replacement in one edit is laid out once, when it is painted.
  QTextDocument *doc = document();
  doc->setUndoRedoEnabled(false); // a text set from outside is no undo step
  QTextCursor all(doc);
  all.beginEditBlock();
  all.select(QTextCursor::Document);
  all.insertText(ToDocumentBreaks(text));
  all.endEditBlock();
  doc->setUndoRedoEnabled(true);
  setTextCursor(QTextCursor(doc)); // at the start, scrolled to the top
}

void TMemo::SetScrollBars(TScrollStyle style) {
  // The editor's policies are set even while it is covered, because changeEvent copies them to the
  // next view.
  const bool h = style == ssHorizontal || style == ssBoth;
  const bool v = style == ssVertical || style == ssBoth;
  setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  if (view_ != nullptr) {
    view_->setHorizontalScrollBarPolicy(horizontalScrollBarPolicy());
    view_->setVerticalScrollBarPolicy(verticalScrollBarPolicy());
  }
}

void TMemo::changeEvent(QEvent *event) {
  QPlainTextEdit::changeEvent(event);
  // Goes on only when the read-only state and the view's existence disagree, so a view is never
  // made twice.
  if (event->type() != QEvent::ReadOnlyChange || isReadOnly() == (view_ != nullptr)) return;
  // Must be read before view_ changes, since Text() uses view_ to pick the holder of the text.
  const QString text = Text();
  if (isReadOnly()) {
    // The view takes the text and covers the editor (frame and scroll bars included);
    // the editor's own document stays empty.
    view_ = new TMemoView(this);
    view_->setHorizontalScrollBarPolicy(horizontalScrollBarPolicy());
    view_->setVerticalScrollBarPolicy(verticalScrollBarPolicy());
    view_->setGeometry(rect());
    view_->SetText(text);
    // Focus given to the memo goes to the view from here on.
    setFocusProxy(view_);
    view_->show();
    view_->raise();
    QPlainTextEdit::setPlainText(QString());
  } else {
    // Editable again: the text goes back into the editor.
    const bool focused = view_->hasFocus();
    setFocusProxy(nullptr);
    delete view_;
    // Cleared before SetText, which would otherwise write to the deleted view.
    view_ = nullptr;
    SetText(text);
    if (focused) setFocus();
  }
}

void TMemo::resizeEvent(QResizeEvent *event) {
  QPlainTextEdit::resizeEvent(event);
  // No layout manages the view, so it is resized by hand to keep covering the editor.
  if (view_ != nullptr) view_->setGeometry(rect());
}

void TMemo::insertFromMimeData(const QMimeData *source) {
  if (source == nullptr || isReadOnly()) return;
  if (source->hasText()) {
    insertPlainText(ToDocumentBreaks(source->text()));
    ensureCursorVisible();
    return;
  }
  QPlainTextEdit::insertFromMimeData(source);
}

TProgressBar::TProgressBar(QWidget *parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(false);
}

TColorDialog::TColorDialog(QObject *parent) : QObject(parent) {}

// Color changes on the Qt path only when the user confirms; a cancelled dialog returns an invalid
// colour. A parent that is no widget gives a null owner.
bool TColorDialog::Execute() {
  QWidget *owner = qobject_cast<QWidget *>(parent());
  if (runner_) return runner_(owner, Color);
  const QColor chosen = QColorDialog::getColor(ToQColor(Color), owner);
  if (!chosen.isValid()) return false;
  Color = FromQColor(chosen);
  return true;
}

} // namespace tintora::ui
