// SPDX-License-Identifier: MIT
// The form and the control kinds the window is built from: aliases where Qt has the
// control already, small classes where it has not.
#pragma once

#include "MemoView.h"
#include "TColor.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace tintora::ui {

using TMouseButton = Qt::MouseButton;
using TShiftState = Qt::KeyboardModifiers;

// The design's anchors: the edges of the form a control keeps its distance to.
enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = int;

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// A top-level window with a fixed client size, a dialog frame with a close box only,
// centred on the screen when first shown.
class TForm : public QWidget {
  Q_OBJECT
public:
  explicit TForm(QWidget *parent = nullptr);

  void SetClientSize(int width, int height); // fixed: the window cannot be resized
  void SetColor(TColor color);

  // Places a control at its design position; anchors keep its distance to the
  // given edges when the client area changes size (left and top by default).
  void Place(QWidget *control, int left, int top, int width, int height,
             TAnchors anchors = akLeft | akTop);
  // The controls Tab walks through, in order (Shift+Tab backwards, both wrapping);
  // a control that cannot take the focus now is passed over.
  void SetTabOrder(std::vector<QWidget *> controls);

protected:
  bool focusNextPrevChild(bool next) override;
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  struct Anchored {
    QPointer<QWidget> control;
    QRect design;
    TAnchors anchors;
  };
  QSize designClient_;
  std::vector<Anchored> anchored_;
  std::vector<QPointer<QWidget>> tabOrder_;
  bool centred_ = false;
};

// A static caption that reports a click.
class TLabel : public QLabel {
  Q_OBJECT
public:
  explicit TLabel(const QString &caption, QWidget *parent);
  // Paints its background in this colour instead of showing the parent's.
  void SetColor(TColor color);
  void SetFontColor(TColor color);
  // Whether a handler listens to Click: such a label acts as a link (accessibility).
  bool ReportsClicks() const;
signals:
  void Click();

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  bool pressed_ = false;
};

// A rectangle filled with its brush colour and outlined with a one-pixel black pen;
// reports a press of any mouse button.
class TShape : public QWidget {
  Q_OBJECT
public:
  explicit TShape(QWidget *parent);
  TColor BrushColor() const { return brushColor_; }
  void SetBrushColor(TColor color); // repaints
signals:
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  TColor brushColor_ = 0xFFFFFF;
};

// A multi-line edit box (a MemoView): one row per line, no wrapping, the horizontal
// scroll bar reaching the widest line. At its text boundary a line break is CR LF: a
// typed Enter, a pasted CR LF, CR or LF, and a CR LF given to SetText are each one
// line break, and Text() gives every line break back as CR LF. Tab moves the focus.
class TMemo : public MemoView {
  Q_OBJECT
public:
  explicit TMemo(QWidget *parent);
  void SetScrollBars(TScrollStyle style);
  // The input method the form asks for. Kept for the design; on Linux the desktop
  // chooses the input method.
  QString ImeName;
};

// A push button that Space, Return and keypad Enter click while it has the focus.
class TButton : public QPushButton {
  Q_OBJECT
public:
  TButton(const QString &caption, QWidget *parent);

protected:
  void keyPressEvent(QKeyEvent *event) override;
};

using TTimer = QTimer;

// A progress bar without a percentage caption, range 0..100.
class TProgressBar : public QProgressBar {
  Q_OBJECT
public:
  explicit TProgressBar(QWidget *parent);
};

// The colour dialog: starts on Color and reports a chosen colour or a cancel.
class TColorDialog : public QObject {
  Q_OBJECT
public:
  // Shows the dialog for the colour in-out; true when the user confirms.
  using Runner = std::function<bool(QWidget *owner, TColor &color)>;
  explicit TColorDialog(QObject *parent);
  TColor Color = 0;
  bool Execute();
  void SetRunner(Runner runner) { runner_ = std::move(runner); } // tests; empty: Qt's dialog
private:
  Runner runner_;
};

} // namespace tintora::ui
