/*
 * Draws each tool bar picture with QPainter into a transparent 32-pixel pixmap each time it is
 * asked for. Paint picks the picture by its index and builds most of them from the shared helpers:
 * DrawTable for a table with a coloured header, DrawDisk for a disk with an optional number, and
 * DrawBadge for a lettered disc that goes over the lower right corner. ProgramIcon uses the same
 * helpers at double scale on a 64-pixel pixmap.
 */
#include "ui/tool_icons.h"

#include <QPainter>
#include <QPixmap>

namespace talverin {
namespace {

// The side of every tool picture in pixels; all coordinates in the helpers and in Paint lie in
// this 32-unit square.
constexpr int Size = 32;

// A hard disk seen from the front, with a number on it.
void DrawDisk(QPainter& p, const QColor& body, int number) {
  p.setPen(QPen(QColor(40, 40, 40), 1.5));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(3, 9, 26, 16), 3, 3);
  p.setBrush(QColor(90, 220, 90));
  p.drawEllipse(QRectF(23, 19, 3.5, 3.5));
  // A number of 0 or less leaves the disk without a label, as ProgramIcon does by passing 0.
  if (number > 0) {
    QFont font = p.font();
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    // The text box ends at x 22, so the number stays left of the light drawn at x 23 to 26.5.
    p.drawText(QRectF(4, 9, 18, 16), Qt::AlignCenter, QString::number(number));
  }
}

// Lines of a table.
void DrawTable(QPainter& p, const QColor& header) {
  p.setPen(QPen(QColor(60, 60, 60), 1.2));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(3, 4, 26, 24));
  // The header band is inset by 0.6, so it does not paint over the frame's 1.2-wide pen.
  p.fillRect(QRectF(3.6, 4.6, 24.8, 5), header);
  // Row lines at y 14, 19 and 24 under the header, then one column divider at x 11.
  for (int y = 14; y <= 24; y += 5) p.drawLine(QPointF(5, y), QPointF(27, y));
  p.drawLine(QPointF(11, 10), QPointF(11, 27));
}

// White bold text on a coloured disc.
void DrawDisc(QPainter& p, const QRectF& disc, const QColor& colour, const QString& text, int pixelSize) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(disc);
  QFont font = p.font();
  font.setPixelSize(pixelSize);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(disc, Qt::AlignCenter, text);
}

// The badge covers x and y 16 to 31, over part of whatever was drawn before it, so it must be
// drawn last.
void DrawBadge(QPainter& p, const QColor& colour, const QString& text) {
  DrawDisc(p, QRectF(16, 16, 15, 15), colour, text, 13);
}

QPixmap Paint(int index) {
  QPixmap pixmap(Size, Size);
  // Only what is painted shows; the rest of the tool bar shows through the transparent fill.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor blue(40, 90, 170), green(30, 140, 60), red(190, 40, 40), grey(110, 110, 120);
  switch (index) {
    case 0:
    case 1: {  // a folder, or a floppy disk
      if (index == 0) {
        p.setPen(QPen(QColor(120, 90, 20), 1.2));
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(QRectF(3, 9, 26, 18));
        p.drawRect(QRectF(3, 6, 10, 4));
      } else {
        p.setPen(QPen(QColor(20, 40, 90), 1.2));
        p.setBrush(blue);
        p.drawRect(QRectF(4, 4, 24, 24));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 4, 14, 9));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(8, 18, 16, 10));
      }
      break;
    }
    case 2: DrawTable(p, blue); DrawBadge(p, green, "+"); break;
    case 3: DrawTable(p, blue); DrawBadge(p, QColor(200, 130, 20), QString(QChar(0x270E))); break;
    case 4: DrawTable(p, blue); DrawBadge(p, red, QString(QChar(0x2212))); break;
    case 5: DrawTable(p, blue); DrawBadge(p, green, "A"); break;
    case 6: DrawTable(p, QColor(150, 90, 170)); DrawBadge(p, QColor(150, 90, 170), "E"); break;
    // The disk number is index minus 6: index 7 gives 1 and index 10 gives 4.
    case 7: case 8: case 9: case 10: DrawDisk(p, grey, index - 6); DrawBadge(p, green, "T"); break;
    case 11: DrawTable(p, green); break;
    // The badge number is index minus 11: index 12 gives 1 and index 15 gives 4.
    case 12: case 13: case 14: case 15: DrawTable(p, blue); DrawBadge(p, blue, QString::number(index - 11)); break;
    case 16: {  // lines of text in a frame
      p.setPen(QPen(QColor(60, 60, 60), 1.2));
      p.setBrush(QColor(20, 30, 120));
      p.drawRect(QRectF(3, 5, 26, 22));
      p.setPen(QPen(QColor(230, 230, 230), 2));
      // The loop draws three lines, at y 11, 16 and 21.
      for (int y = 11; y <= 22; y += 5) p.drawLine(QPointF(7, y), QPointF(y == 22 ? 18 : 25, y));
      break;
    }
    case 17: {  // a gear
      p.setPen(Qt::NoPen);
      p.setBrush(grey);
      for (int tooth = 0; tooth < 8; ++tooth) {
        p.save();
        p.translate(16, 16);
        // Eight teeth 45 degrees apart; save and restore undo each translate and rotate, so each
        // tooth turns from the centre and not from the tooth before.
        p.rotate(tooth * 45);
        p.drawRect(QRectF(-2.5, -14, 5, 6));
        p.restore();
      }
      p.drawEllipse(QPointF(16, 16), 10, 10);
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(16, 16), 4, 4);
      break;
    }
    case 18: {  // four colour squares
      const QColor colours[] = {QColor(200, 40, 40), QColor(40, 160, 40), QColor(40, 80, 200), QColor(230, 200, 40)};
      // i % 2 picks the column and i / 2 the row: i 3 gives the square at (16, 16).
      for (int i = 0; i < 4; ++i) p.fillRect(QRectF(4 + (i % 2) * 12, 4 + (i / 2) * 12, 11, 11), colours[i]);
      break;
    }
    case 19: {  // a padlock
      p.setPen(QPen(QColor(90, 90, 90), 3));
      p.setBrush(Qt::NoBrush);
      // Qt angles count in sixteenths of a degree, so 0 to 180 * 16 draws the upper half, the
      // shackle.
      p.drawArc(QRectF(9, 3, 14, 16), 0, 180 * 16);
      p.drawLine(QPointF(9, 11), QPointF(9, 15));
      p.drawLine(QPointF(23, 11), QPointF(23, 15));
      p.setPen(QPen(QColor(120, 90, 20), 1.2));
      p.setBrush(QColor(230, 180, 50));
      p.drawRect(QRectF(6, 14, 20, 15));
      break;
    }
    // Index 20 and any index outside 0 to 19 get this picture.
    default:  // help: a question mark in a circle
      DrawDisc(p, QRectF(3, 3, 26, 26), blue, "?", 20);
      break;
  }
  return pixmap;
}

}  // namespace

// Each call paints a new pixmap; nothing is cached.
QIcon ToolIcon(int index) { return QIcon(Paint(index)); }

QIcon ProgramIcon() {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The scale lets the 32-unit helpers fill all 64 pixels.
  p.scale(2, 2);
  DrawDisk(p, QColor(40, 90, 170), 0);
  DrawBadge(p, QColor(30, 140, 60), "T");
  p.end();
  return QIcon(pixmap);
}

}  // namespace talverin
