// The main window: the input box, the two colour swatches, the preview pane, the
// forum code box with its copy button and the maker's link.
#pragma once

#include "Forms.h"
#include "Gradient.h"

using tintora::ui::TButton;
using tintora::ui::TColorDialog;
using tintora::ui::TForm;
using tintora::ui::TLabel;
using tintora::ui::TMemo;
using tintora::ui::TMouseButton;
using tintora::ui::TObject;
using tintora::ui::TProgressBar;
using tintora::ui::TShape;
using tintora::ui::TShiftState;
using tintora::ui::TTimer;
using tintora::ui::TWebBrowser;

// The page the maker's link opens.
inline constexpr const char *kMakerPageAddress = "https://tintora.example.org/";

class TForm1 : public TForm {
  Q_OBJECT
public: // the window design: controls and the handlers it connects
  TLabel *Label1;
  TLabel *Label2;
  TShape *Shape1;
  TLabel *Label3;
  TShape *Shape2;
  TLabel *Label4;
  TWebBrowser *WebBrowser1;
  TLabel *Label5;
  TMemo *Memo1;
  TLabel *Label6;
  TColorDialog *ColorDialog1;
  TProgressBar *ProgressBar1;
  TLabel *Label7;
  TMemo *Memo2;
  TButton *Button1;
  TTimer *Timer1;
  void Label1Click(TObject *Sender);
  void Shape1MouseDown(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void Memo1Change(TObject *Sender);
  void WebBrowser1ProgressChange(TObject *Sender, int Progress, int ProgressMax);
  void Button1Click(TObject *Sender);
  void Timer1Timer(TObject *Sender);

private:
  // Renders Memo1's text in the two swatch colours into the preview file, Memo2 and
  // the pane; an empty text only blanks the pane.
  void Regenerate();

  tintora::TextCodec codec_;       // the locale's 8-bit charset, the text at every boundary
  tintora::GradientOutput output_; // storage reused from one rendering to the next

public:
  explicit TForm1(QWidget *Owner = nullptr);
};

extern TForm1 *Form1;
