// SPDX-License-Identifier: MIT
// The main window: the input box, the two colour swatches, the preview pane, the
// forum code box with its copy button and the maker's link.
#pragma once

#include "EscapedMarkup.h"
#include "Forms.h"
#include "Gradient.h"
#include "WebBrowser.h"

#include <cstddef>
#include <string>

// The page the maker's link opens.
inline constexpr const char *kMakerPageAddress = "https://tintora.example.org/";

// The most UTF-16 units of a text the pane shows: a longer text shows its beginning, in its
// colours (the forum code and the preview file hold it all). The engine's renderer takes
// memory and time by the page: on the 2-core build machine under load, the page of
// 2,000,000 characters took it 2.8 s and 170 MiB, that of 10,000,000 over two minutes and
// 1.7 GiB; a forum takes far shorter texts.
inline constexpr std::size_t kPaneMostUnits = 2000000;

class TForm1 : public tintora::ui::TForm {
  Q_OBJECT
public: // the window design: controls and the handlers it connects
  tintora::ui::TLabel *Label1;
  tintora::ui::TLabel *Label2;
  tintora::ui::TShape *Shape1;
  tintora::ui::TLabel *Label3;
  tintora::ui::TShape *Shape2;
  tintora::ui::TLabel *Label4;
  tintora::ui::TWebBrowser *WebBrowser1;
  tintora::ui::TLabel *Label5;
  tintora::ui::TMemo *Memo1;
  tintora::ui::TLabel *Label6;
  tintora::ui::TColorDialog *ColorDialog1;
  tintora::ui::TProgressBar *ProgressBar1;
  tintora::ui::TLabel *Label7;
  tintora::ui::TMemo *Memo2;
  tintora::ui::TButton *Button1;
  tintora::ui::TTimer *Timer1;
  void Label1Click(tintora::ui::TObject *Sender);
  void Shape1MouseDown(tintora::ui::TObject *Sender, tintora::ui::TMouseButton Button,
                       tintora::ui::TShiftState Shift, int X, int Y);
  void Memo1Change(tintora::ui::TObject *Sender);
  void WebBrowser1ProgressChange(tintora::ui::TObject *Sender, int Progress, int ProgressMax);
  void Button1Click(tintora::ui::TObject *Sender);
  void Timer1Timer(tintora::ui::TObject *Sender);

private:
  // Renders Memo1's text in the two swatch colours into Memo2, the preview file and
  // the pane; an empty text only blanks the pane. When no place takes the preview file,
  // Memo2 still follows, the pane keeps its page, and an error box tells the fault the
  // first time it happens (not again while the same fault lasts).
  void Regenerate();

  // Lets go of the storage the renderings of a long text left behind, once a short text
  // or none follows one whose outputs took over kBigOutputBytes, and hands the freed
  // memory back to the system. Memo2 keeps the forum code it shows.
  void ReleaseBigOutputs(bool empty);

  // The outputs of a text this big or bigger are let go of once a short text follows.
  static constexpr std::size_t kBigOutputBytes = std::size_t{1} << 20;

  tintora::TextCodec codec_;       // the locale's 8-bit charset, the text at every boundary
  tintora::GradientOutput output_; // storage reused from one rendering to the next
  std::string paneMarkup_;         // the pane's page of the text, reused likewise
  // The forum code decoded for Memo2, in turns into each of the two: Memo2 lets go of one
  // when it takes the other, so each edit writes into storage that is already there.
  QString forumText_[2];
  int nextForumText_ = 0;
  bool heldBig_ = false;     // the outputs of the latest rendering took over kBigOutputBytes
  std::string previewFault_; // the preview file's fault last shown; empty once it works

public:
  explicit TForm1(QWidget *Owner = nullptr);
};

extern TForm1 *Form1;
