// SPDX-License-Identifier: MIT
// Writes the window's icon as the desktop's icons: the 32 x 32 picture as a PNG, and the
// same pixels as a scalable SVG (one square per pixel, runs of a colour merged), which
// stays sharp at any size a menu or dock asks for.
//   make_icons ICON.xpm OUT.png OUT.svg
#include <QColor>
#include <QFile>
#include <QImage>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_icons ICON.xpm OUT.png OUT.svg\n");
    return 2;
  }
  const QImage image =
      QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
  if (image.isNull()) {
    std::fprintf(stderr, "make_icons: cannot read %s\n", argv[1]);
    return 1;
  }
  if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "make_icons: cannot write %s\n", argv[2]);
    return 1;
  }
  QFile svg(QString::fromLocal8Bit(argv[3]));
  if (!svg.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    std::fprintf(stderr, "make_icons: cannot write %s\n", argv[3]);
    return 1;
  }
  QTextStream out(&svg);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << image.width() << "\" height=\""
      << image.height() << "\" viewBox=\"0 0 " << image.width() << ' ' << image.height()
      << "\" shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width();) {
      const QRgb pixel = image.pixel(x, y);
      int end = x + 1;
      while (end < image.width() && image.pixel(end, y) == pixel)
        ++end;
      if (qAlpha(pixel) != 0) {
        out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x
            << "\" height=\"1\" fill=\"" << QColor(pixel).name(QColor::HexRgb).toUpper() << '"';
        if (qAlpha(pixel) != 255) out << " fill-opacity=\"" << qAlpha(pixel) / 255.0 << '"';
        out << "/>\n";
      }
      x = end;
    }
  }
  out << "</svg>\n";
  out.flush();
  return svg.error() == QFile::NoError ? 0 : 1;
}
