// SPDX-License-Identifier: MIT
// The floor of the window's start-up: a bare Qt Widgets window of the same size with one
// browser view, loading "about:blank". When the load has finished it writes the file
// named by its argument (the time of that write is what bench/startup.sh reads) and
// quits.
//   bare_pane DONE_FILE
#include <QApplication>
#include <QFile>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); // as the window does
  QApplication app(argc, argv);
  QWidget window;
  window.resize(675, 554);
  auto *view = new QWebEngineView(&window);
  view->setGeometry(224, 194, 369, 150);
  const QString done = QFile::decodeName(argv[1]);
  QObject::connect(view, &QWebEngineView::loadFinished, &app, [&done] {
    QFile f(done);
    if (f.open(QIODevice::WriteOnly)) f.write("loaded\n");
    QCoreApplication::quit();
  });
  window.show();
  view->load(QUrl(QStringLiteral("about:blank")));
  return QApplication::exec();
}
