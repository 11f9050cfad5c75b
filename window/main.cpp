// The program's entry: the application object, the main window, the message loop.
#include "Unit1.h"

#include <QApplication>

int main(int argc, char **argv) {
  auto app = tintora::ui::TApplication::Initialize(argc, argv);
  tintora::ui::Application().CreateForm(Form1);
  return tintora::ui::Application().Run();
}
