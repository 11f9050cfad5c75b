// SPDX-License-Identifier: MIT
#include "Unit1.h"

#include "PreviewFile.h"
#include "PreviewPane.h"
#include "SystemServices.h"
#include "Utf16Text.h"

#include <QIcon>

#include <malloc.h>

#include <string>
#include <utility>

TForm1 *Form1 = nullptr;

using tintora::ui::akBottom;
using tintora::ui::akRight;
using tintora::ui::Bind;
using tintora::ui::MakeFont;
using tintora::ui::TButton;
using tintora::ui::TColorDialog;
using tintora::ui::TLabel;
using tintora::ui::TMemo;
using tintora::ui::TMouseButton;
using tintora::ui::TObject;
using tintora::ui::TProgressBar;
using tintora::ui::TShape;
using tintora::ui::TShiftState;
using tintora::ui::TTimer;
using tintora::ui::TWebBrowser;

using tintora::ui::ToU16;

TForm1::TForm1(QWidget *Owner) : TForm(Owner), codec_(tintora::TextCodec::ForLocale()) {
  // The frame.
  setWindowTitle(QStringLiteral("Tintora"));
  setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
  SetClientSize(675, 554);
  SetColor(tintora::clBtnFace);
  setFont(MakeFont(QStringLiteral("Tahoma"), -11));
  {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, tintora::ui::ToQColor(tintora::clWindowText));
    setPalette(pal);
  }

  // The controls, in declaration order.
  Label1 = new TLabel(QStringLiteral("Norvale"), this);
  Place(Label1, 579, 533, 48, 13, akRight | akBottom);
  Label1->setFont(MakeFont(QStringLiteral("Tahoma"), -11, /*underline=*/true));
  Label1->SetFontColor(tintora::clBlue);
  Label1->SetColor(tintora::clBtnFace);
  Label1->setCursor(Qt::PointingHandCursor);

  Label2 = new TLabel(QStringLiteral("出品"), this);
  Place(Label2, 627, 533, 24, 13, akRight | akBottom);

  Shape1 = new TShape(this);
  Place(Shape1, 120, 178, 65, 65);
  Shape1->SetBrushColor(tintora::clMoneyGreen);
  Shape1->setCursor(Qt::PointingHandCursor);

  Label3 = new TLabel(QStringLiteral("起始色"), this);
  Place(Label3, 56, 202, 36, 13);

  Shape2 = new TShape(this);
  Place(Shape2, 120, 282, 65, 65);
  Shape2->SetBrushColor(tintora::clGreen);
  Shape2->setCursor(Qt::PointingHandCursor);

  Label4 = new TLabel(QStringLiteral("结束色"), this);
  Place(Label4, 56, 306, 36, 13);

  WebBrowser1 = new TWebBrowser(this);
  Place(WebBrowser1, 224, 194, 369, 150);
  WebBrowser1->SetTextCodec(codec_);

  Label5 = new TLabel(QStringLiteral("文字"), this);
  Place(Label5, 56, 24, 24, 13);

  Memo1 = new TMemo(this);
  Place(Memo1, 112, 8, 481, 145);
  Memo1->SetScrollBars(tintora::ui::ssBoth);
  // The design names its input method; on Linux the desktop session chooses it.
  Memo1->ImeName = QStringLiteral("中文 (简体) - 微软拼音输入法 3.0 版");
  Memo1->SetText(QStringLiteral("Tintora\r\nTest\r\n")); // design text: not an edit

  Label6 = new TLabel(QStringLiteral("预览"), this);
  Place(Label6, 224, 178, 24, 13);

  ColorDialog1 = new TColorDialog(this);

  ProgressBar1 = new TProgressBar(this);
  Place(ProgressBar1, 253, 175, 340, 16, akRight | akBottom);

  Label7 = new TLabel(QStringLiteral("论坛代码"), this);
  Place(Label7, 56, 384, 48, 13);

  Memo2 = new TMemo(this);
  Place(Memo2, 112, 368, 481, 145);
  Memo2->SetReadOnly(true);
  Memo2->SetScrollBars(tintora::ui::ssBoth);
  Memo2->ImeName = Memo1->ImeName;

  Button1 = new TButton(QStringLiteral("复制"), this);
  Place(Button1, 600, 368, 33, 17);

  // Each caption names the control beside it, for screen readers too.
  Label5->setBuddy(Memo1);
  Label3->setBuddy(Shape1);
  Label4->setBuddy(Shape2);
  Label6->setBuddy(WebBrowser1);
  Label7->setBuddy(Memo2);

  // The design's one-shot timer: the first rendering, 100 ms after the window is made.
  Timer1 = new TTimer(this);
  Timer1->setInterval(100);

  // Tab order; the progress bar has its place but takes no focus.
  SetTabOrder({Memo1, WebBrowser1, ProgressBar1, Memo2, Button1});

  // The events, in the order the design connects them.
  Bind(Label1, &TLabel::Click, this, &TForm1::Label1Click);
  Bind(Shape1, &TShape::MouseDown, this, &TForm1::Shape1MouseDown);
  Bind(Shape2, &TShape::MouseDown, this, &TForm1::Shape1MouseDown);
  Bind(Memo1, &TMemo::Change, this, &TForm1::Memo1Change);
  Bind(WebBrowser1, &TWebBrowser::ProgressChange, this, &TForm1::WebBrowser1ProgressChange);
  Bind(Button1, &TButton::clicked, this, &TForm1::Button1Click);
  Bind(Timer1, &TTimer::timeout, this, &TForm1::Timer1Timer);

  // Every component carries its design name (findChild finds it by that name).
  setObjectName(QStringLiteral("Form1"));
  const std::pair<QObject *, const char *> names[] = {{Label1, "Label1"},
                                                      {Label2, "Label2"},
                                                      {Shape1, "Shape1"},
                                                      {Label3, "Label3"},
                                                      {Shape2, "Shape2"},
                                                      {Label4, "Label4"},
                                                      {WebBrowser1, "WebBrowser1"},
                                                      {Label5, "Label5"},
                                                      {Memo1, "Memo1"},
                                                      {Label6, "Label6"},
                                                      {ColorDialog1, "ColorDialog1"},
                                                      {ProgressBar1, "ProgressBar1"},
                                                      {Label7, "Label7"},
                                                      {Memo2, "Memo2"},
                                                      {Button1, "Button1"},
                                                      {Timer1, "Timer1"}};
  for (const auto &[component, name] : names)
    component->setObjectName(QString::fromLatin1(name));

  Memo1->setFocus(); // the active control
  Timer1->start();
}

void TForm1::Regenerate() {
  namespace preview = tintora::preview;
  const tintora::TColor start = tintora::ui::ColorToRGB(Shape1->BrushColor());
  const tintora::TColor end = tintora::ui::ColorToRGB(Shape2->BrushColor());
  // The memo's text as the locale's 8-bit text, then as UTF-16 code units.
  const std::u16string text = codec_.RoundTrip(ToU16(Memo1->Text()));
  if (text.empty()) {
    tintora::pane::ShowBlankPage(*WebBrowser1);
    ReleaseBigOutputs(true);
    return;
  }
  tintora::BuildGradient(text, start, end, codec_, output_);
  // The forum code follows every edit, whatever happens to the preview file: Copy
  // never gives the code of an older text.
  QString &forum = forumText_[nextForumText_];
  nextForumText_ = 1 - nextForumText_;
  tintora::ui::DecodeInto(codec_, output_.forumCode, forum);
  Memo2->SetText(forum);
  ReleaseBigOutputs(false);
  std::string path;
  try {
    path = preview::PreviewFile(preview::ExecutablePath()).Write(output_.previewMarkup);
  } catch (const tintora::FileError &e) {
    // One box for a fault, not one per keystroke while it lasts; the pane keeps what it
    // showed.
    if (e.what() != previewFault_) {
      previewFault_ = e.what();
      tintora::ui::Application().ShowException(e);
    }
    return;
  }
  previewFault_.clear();
  // The pane shows what the file shows, from a page that is a small part of its size.
  tintora::BuildEscapedMarkup(text, start, end, codec_, paneMarkup_, kPaneMostUnits);
  tintora::pane::ShowPreview(*WebBrowser1, path, paneMarkup_);
}

void TForm1::ReleaseBigOutputs(bool empty) {
  const bool big =
      !empty && output_.previewMarkup.size() + output_.forumCode.size() >= kBigOutputBytes;
  if (big || !heldBig_) {
    heldBig_ = big;
    return;
  }
  heldBig_ = false;
  if (empty) {
    output_ = {};
    paneMarkup_ = std::string();
  }
  // Memo2 holds the string it shows; the other one is only storage for the next edit.
  forumText_[0] = forumText_[1] = QString();
  // The C library keeps freed memory below its mapping threshold in its heaps, for the
  // next allocation; a long text's outputs left pages that a short text never needs.
  ::malloc_trim(0);
}

void TForm1::Label1Click(TObject *) {
  tintora::ui::ShellOpen(QString::fromUtf8(kMakerPageAddress));
}

void TForm1::Shape1MouseDown(TObject *Sender, TMouseButton, TShiftState, int, int) {
  auto *shape = static_cast<TShape *>(Sender);
  ColorDialog1->Color = shape->BrushColor();
  if (!ColorDialog1->Execute()) return;
  shape->SetBrushColor(ColorDialog1->Color);
  Regenerate();
}

void TForm1::Memo1Change(TObject *) { Regenerate(); }

void TForm1::WebBrowser1ProgressChange(TObject *, int Progress, int ProgressMax) {
  tintora::pane::ShowProgress(*ProgressBar1, Progress, ProgressMax);
}

void TForm1::Button1Click(TObject *) { tintora::ui::ClipboardSetText(Memo2->Text()); }

void TForm1::Timer1Timer(TObject *) {
  Timer1->stop();
  Regenerate();
}
