// A thin form library over Qt Widgets: the application object, the form and the
// control kinds the window is built from. Aliases where Qt has the control already,
// small classes where it has not.
#pragma once

#include "MemoView.h"
#include "TColor.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWebEngineView>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class QApplication;

namespace tintora::ui {

using TObject = QObject;
using TMouseButton = Qt::MouseButton;
using TShiftState = Qt::KeyboardModifiers;

// ---- colours and fonts -------------------------------------------------------------

// A colour with system colour references replaced by the application palette's
// current colour (15 button face, 8 window text, ...); plain colours unchanged.
TColor ColorToRGB(TColor color);
QColor ToQColor(TColor color); // resolved, then red/green/blue from the low three bytes
TColor FromQColor(const QColor &color);

// A font by family and height: a negative height is the character height in pixels
// (-11 is 8 points at 96 pixels per inch), a positive one the cell height.
QFont MakeFont(const QString &family, int height, bool underline = false);

// ---- the application object --------------------------------------------------------

class TApplication {
public:
  using ErrorSink = std::function<void(const QString &title, const QString &message)>;

  // Creates the Qt application object (with what the browser engine needs set first).
  static std::unique_ptr<QApplication> Initialize(int &argc, char **argv);

  // The executable's base name, the title of the error box.
  QString Title() const;

  // Shows a message in the standard error box: a critical message box titled with
  // Title(), or whatever sink a test installed. Never throws.
  void ShowException(const QString &message) noexcept;
  // Replaces the error box (tests); an empty sink restores the message box.
  void SetErrorSink(ErrorSink sink) { sink_ = std::move(sink); }

  // Runs an event handler; an exception escaping it goes to the error box and
  // stops there, so none ever unwinds into the event loop.
  template <class F> void Guard(F &&handler) noexcept {
    try {
      std::forward<F>(handler)();
    } catch (const std::exception &e) {
      ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
      ShowException(QStringLiteral("Unknown exception"));
    }
  }

  // Creates a form owned by the application; the first one becomes the main form.
  template <class Form> void CreateForm(Form *&ref) {
    auto form = std::make_unique<Form>();
    ref = form.get();
    if (mainForm_ == nullptr) mainForm_ = ref;
    forms_.push_back(std::move(form));
  }
  // Shows the main form and runs the message loop until it closes.
  int Run();

private:
  ErrorSink sink_;
  QWidget *mainForm_ = nullptr;
  std::vector<std::unique_ptr<QWidget>> forms_;
};

TApplication &Application();

// Connects a control's signal to a form's handler of the shape
// void Handler(TObject *Sender, args...): the sender is the control, the signal's
// arguments follow (or are dropped when the handler takes only the sender), and the
// call runs inside Application().Guard.
template <class Sender, class SignalOwner, class... SignalArgs, class Form, class... HandlerArgs>
QMetaObject::Connection Bind(Sender *sender, void (SignalOwner::*signal)(SignalArgs...), Form *form,
                             void (Form::*handler)(TObject *, HandlerArgs...)) {
  static_assert(sizeof...(HandlerArgs) == 0 || sizeof...(HandlerArgs) == sizeof...(SignalArgs),
                "the handler takes the sender alone or the sender and every signal argument");
  TObject *source = sender;
  return QObject::connect(sender, signal, form, [source, form, handler](SignalArgs... args) {
    Application().Guard([&] {
      if constexpr (sizeof...(HandlerArgs) == 0)
        (form->*handler)(source);
      else
        (form->*handler)(source, args...);
    });
  });
}

// ---- the form ----------------------------------------------------------------------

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
  TColor Color() const { return color_; }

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
  TColor color_ = clBtnFace;
  QSize designClient_;
  std::vector<Anchored> anchored_;
  std::vector<QPointer<QWidget>> tabOrder_;
  bool centred_ = false;
};

// ---- controls ----------------------------------------------------------------------

// A static caption that reports a click.
class TLabel : public QLabel {
  Q_OBJECT
public:
  explicit TLabel(const QString &caption, QWidget *parent);
  // Paints its background in this colour instead of showing the parent's.
  void SetColor(TColor color);
  void SetFontColor(TColor color);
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

// A multi-line edit box. At its text boundary a line break is CR LF: a typed Enter,
// a pasted CR LF, CR or LF, and a CR LF given to SetText are each one line break, and
// Text() gives every line break back as CR LF. Word wrap on; Tab moves the focus.
// While read-only (setReadOnly(true)) the memo shows its text in a TMemoView laid
// over it, which lays out only the lines in sight, so a text of megabytes shows at
// once; Text(), SetText and SetScrollBars work the same either way.
class TMemo : public QPlainTextEdit {
  Q_OBJECT
public:
  explicit TMemo(QWidget *parent);
  QString Text() const;
  void SetText(const QString &text); // one change (textChanged once), no undo step
  void SetScrollBars(TScrollStyle style);
  // The view that shows the text while the memo is read-only; null while editable.
  TMemoView *View() const { return view_; }
  // The input method the form asks for. Kept for the design; on Linux the desktop
  // chooses the input method.
  QString ImeName;

protected:
  void insertFromMimeData(const QMimeData *source) override;
  void changeEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  TMemoView *view_ = nullptr;
};

using TButton = QPushButton;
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

// The browser pane. Navigate takes a local file path or "about:blank". A load
// reports OnProgressChange(0, 100) when it starts, (p, 100) as it goes and (0, 0)
// at its end. Loading the same file again shows its current contents.
class TWebBrowser : public QWebEngineView {
  Q_OBJECT
public:
  explicit TWebBrowser(QWidget *parent);
  void Navigate(const QString &address);
  // The encoding the engine reads a page in when the page declares none.
  void SetDefaultTextEncoding(const QString &charset);
signals:
  void OnProgressChange(int progress, int progressMax);
};

// ---- system services ---------------------------------------------------------------

// Replaces the clipboard's contents with plain text. Throws std::runtime_error when the
// clipboard does not take it (another program holds it and the display keeps that one).
void ClipboardSetText(const QString &text);
// Hands an address to the desktop's default handler (the user's browser); the
// result is ignored.
void ShellOpen(const QString &address);

} // namespace tintora::ui
