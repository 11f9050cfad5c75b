// SPDX-License-Identifier: MIT
// The application object of the form library: what is set before Qt's, the message
// loop, the standard error box, and Bind, which connects a control's event to a form's handler
// so that no exception ever unwinds into Qt's event loop.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tintora::ui {

using TObject = QObject;

class TApplication {
public:
  using ErrorSink = std::function<void(const QString &title, const QString &message)>;

  TApplication() = default;
  TApplication(const TApplication &) = delete;
  TApplication &operator=(const TApplication &) = delete;
  // Leaves the forms still here undestroyed to the end of the process: they are here when
  // the process ends through exit() from inside the message loop, as Qt ends it when the
  // display goes, and Qt leaves its own objects then.
  ~TApplication();

  // What must be set before the Qt application object exists: contexts shared with the
  // browser engine, and the engine's account of its context at start kept off the
  // terminal unless QT_LOGGING_RULES asks for it. The program's start calls it
  // (StartApplication); a test's QTEST_MAIN calls it from initMain().
  static void SetStartAttributes();

  // The title of the error box: the main form's caption, as the window is named on
  // screen; the executable's base name while there is none.
  QString Title() const;

  // Shows a message in the standard error box: a critical message box titled with
  // Title() that belongs to the active window, else to the main form while it is shown,
  // and stays above that window (SetKeepAbove); or whatever sink a test installed.
  // Never throws.
  void ShowException(const QString &message) noexcept;
  // Shows an exception's message, which is the locale's 8-bit text (the system's
  // reasons and the paths as the file system spells them), decoded in the locale's
  // charset. Never throws.
  void ShowException(const std::exception &e) noexcept;
  // Replaces the error box (tests); an empty sink restores the message box.
  void SetErrorSink(ErrorSink sink) { sink_ = std::move(sink); }

  // What keeps an open error box above the window it belongs to, given the box and that
  // window: the desktop's stacking (KeepAboveOwner, set at the program's start); nothing
  // while none is set.
  using KeepAbove = void (*)(QWidget *box, QWidget *owner);
  void SetKeepAbove(KeepAbove keep) { keepAbove_ = keep; }

  // Runs an event handler; an exception escaping it goes to the error box and
  // stops there, so none ever unwinds into the event loop.
  template <class F> void Guard(F &&handler) noexcept {
    try {
      std::forward<F>(handler)();
    } catch (const std::exception &e) {
      ShowException(e);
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
  // Makes form the main form without the application owning it (tests); nullptr undoes it.
  void SetMainForm(QWidget *form) { mainForm_ = form; }
  // Shows the main form and runs the message loop until it closes.
  int Run();

private:
  ErrorSink sink_;
  KeepAbove keepAbove_ = nullptr;
  QPointer<QWidget> mainForm_;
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

} // namespace tintora::ui
