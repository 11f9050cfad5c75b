// SPDX-License-Identifier: MIT
// The program's entry: the application object, the main window, the message loop.
#include "AboveOwner.h"
#include "KeymapRepairFilter.h"
#include "QuitSignals.h"
#include "Startup.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char **argv) {
  auto app = tintora::ui::StartApplication(argc, argv);
  // On X11, keys are read with the keyboard map of their time.
  tintora::ui::InstallKeymapHistory(*app);
  // On X11, an error box stays above its window when Qt gives the window a new native one.
  tintora::ui::Application().SetKeepAbove(&tintora::ui::KeepAboveOwner);
  // The desktop entry the window belongs to, so a menu, dock or task bar shows its name
  // and icon for it.
  QGuiApplication::setDesktopFileName(QStringLiteral(TINTORA_APP_ID));
  // SIGTERM, SIGHUP and SIGINT close the window as the user would: the pane's pages go.
  tintora::ui::QuitOnTerminationSignals();
  tintora::ui::Application().CreateForm(Form1);
  return tintora::ui::Application().Run();
}
