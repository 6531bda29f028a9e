#include "ui/boot_screen_view.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <array>

#include "bootmgr/bootstrap.h"

#include "ui/window_text.h"

namespace talverin {
namespace {

constexpr int CellWidth = 9;
constexpr int CellHeight = 16;
constexpr int ImageWidth = TextScreen::Columns * CellWidth;
constexpr int ImageHeight = TextScreen::Rows * CellHeight;
// Half the distance between the two lines of a double line.
constexpr int LineGap = 1;

// The glyphs of the control codes 1..31.
constexpr std::array<char16_t, 32> ControlGlyphs = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC'};

// The line-drawing characters 0xB3..0xDA by their four arms: up, down, left, right, each
// 0 (none), 1 (single line) or 2 (double line).
struct Arms {
  std::uint8_t Up, Down, Left, Right;
};
constexpr std::array<Arms, 0xDA - 0xB3 + 1> LineCharacters = {{
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0}, {2, 2, 2, 0},  // B3..B9
    {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0}, {0, 1, 1, 0},                // BA..BF
    {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 2},  // C0..C6
    {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2}, {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2},  // C7..CD
    {2, 2, 2, 2}, {1, 0, 2, 2}, {2, 0, 1, 1}, {0, 1, 2, 2}, {0, 2, 1, 1}, {2, 0, 0, 1}, {1, 0, 0, 2},  // CE..D4
    {0, 1, 0, 2}, {0, 2, 0, 1}, {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},                // D5..DA
}};

// Where a line of an arm begins, counted from the cell's centre towards the arm's edge
// (negative: it starts beyond the centre). `side` is the arm on the line's side among the
// two crossing arms, `opposite` the arm in line with this one, `crossing` the thicker of the
// two crossing arms and `crossings` how many there are.
int LineStart(int kind, int side, int opposite, int crossing, int crossings) {
  if (kind == 1) {
    // A single line runs through a double one (opposite arm), ends at its near line (a
    // double line on both sides), or turns into it at its far line (a corner).
    if (crossing != 2 || opposite != 0) return 0;
    return crossings == 2 ? LineGap : -LineGap;
  }
  if (side == 2) return LineGap;
  if (side == 1 || opposite != 0) return 0;
  return crossing == 2 ? -LineGap : 0;
}

void DrawLines(QPainter& painter, int x, int y, const Arms& arms, const QColor& color) {
  constexpr int centerX = 4;
  constexpr int centerY = 8;
  const int vertical = std::max(arms.Up, arms.Down);
  const int horizontal = std::max(arms.Left, arms.Right);
  for (const bool up : {true, false}) {
    const int kind = up ? arms.Up : arms.Down;
    const int opposite = up ? arms.Down : arms.Up;
    for (int line = 0; line < kind; ++line) {
      const int side = kind == 2 ? line * 2 - 1 : 0;  // a double line: left and right of the centre
      const int start = LineStart(kind, side < 0 ? arms.Left : arms.Right, opposite, horizontal,
                                  (arms.Left != 0) + (arms.Right != 0));
      const int column = centerX + side * LineGap;
      const int first = up ? 0 : centerY + start;
      const int last = up ? centerY - start : CellHeight - 1;
      painter.fillRect(x + column, y + first, 1, last - first + 1, color);
    }
  }
  for (const bool left : {true, false}) {
    const int kind = left ? arms.Left : arms.Right;
    const int opposite = left ? arms.Right : arms.Left;
    for (int line = 0; line < kind; ++line) {
      const int side = kind == 2 ? line * 2 - 1 : 0;  // a double line: above and below the centre
      const int start = LineStart(kind, side < 0 ? arms.Up : arms.Down, opposite, vertical,
                                  (arms.Up != 0) + (arms.Down != 0));
      const int row = centerY + side * LineGap;
      const int first = left ? 0 : centerX + start;
      const int last = left ? centerX - start : CellWidth - 1;
      painter.fillRect(x + first, y + row, last - first + 1, 1, color);
    }
  }
}

// The shades 0xB0..0xB2: two alternating rows of eight pixels, the highest bit leftmost.
void DrawShade(QPainter& painter, int x, int y, std::uint8_t evenRow, std::uint8_t oddRow, const QColor& color) {
  for (int row = 0; row < CellHeight; ++row) {
    const std::uint8_t bits = row % 2 ? oddRow : evenRow;
    for (int column = 0; column < 8; ++column) {
      if (bits & (0x80 >> column)) painter.fillRect(x + column, y + row, 1, 1, color);
    }
  }
}

// True when the character was drawn here rather than taken from the font, so that lines
// and blocks meet their neighbours as on the PC.
bool DrawGraphic(QPainter& painter, int x, int y, std::uint8_t character, const QColor& color) {
  switch (character) {
    case 0xB0: DrawShade(painter, x, y, 0x22, 0x88, color); return true;
    case 0xB1: DrawShade(painter, x, y, 0x55, 0xAA, color); return true;
    case 0xB2: DrawShade(painter, x, y, 0xDD, 0x77, color); return true;
    case 0xDB: painter.fillRect(x, y, CellWidth, CellHeight, color); return true;
    case 0xDC: painter.fillRect(x, y + CellHeight / 2, CellWidth, CellHeight / 2, color); return true;
    case 0xDD: painter.fillRect(x, y, 4, CellHeight, color); return true;
    case 0xDE: painter.fillRect(x + 4, y, CellWidth - 4, CellHeight, color); return true;
    case 0xDF: painter.fillRect(x, y, CellWidth, CellHeight / 2, color); return true;
    default: break;
  }
  if (character < 0xB3 || character > 0xDA) return false;
  DrawLines(painter, x, y, LineCharacters[character - 0xB3], color);
  return true;
}

}  // namespace

QColor TextModeColor(int index) {
  static constexpr std::array<QRgb, 16> palette = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  return QColor::fromRgb(palette[index & 15]);
}

QChar TextModeGlyph(std::uint8_t byte) {
  if (byte < ControlGlyphs.size()) return QChar(ControlGlyphs[byte]);
  if (byte == 0x7F) return QChar(u'\u2302');
  if (byte < 0x80) return QChar(byte);
  const QString text = WindowText(std::string(1, static_cast<char>(byte)));
  return text.isEmpty() ? QChar(u' ') : text.front();
}

QImage RenderTextScreen(const TextScreen& screen) {
  QImage image(ImageWidth, ImageHeight, QImage::Format_RGB32);
  QPainter painter(&image);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(14);
  font.setStyleStrategy(QFont::NoAntialias);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const int baseline = (CellHeight - metrics.height()) / 2 + metrics.ascent();
  for (int row = 0; row < TextScreen::Rows; ++row) {
    for (int column = 0; column < TextScreen::Columns; ++column) {
      const TextCell cell = screen.At(column, row);
      const int x = column * CellWidth;
      const int y = row * CellHeight;
      // Bit 7 makes the character blink; it is drawn in its visible phase.
      painter.fillRect(x, y, CellWidth, CellHeight, TextModeColor((cell.Attribute >> 4) & 7));
      const QColor foreground = TextModeColor(cell.Attribute & 15);
      if (cell.Character == ' ' || cell.Character == 0 || cell.Character == 0xFF) continue;
      if (DrawGraphic(painter, x, y, cell.Character, foreground)) continue;
      const QChar glyph = TextModeGlyph(cell.Character);
      painter.setPen(foreground);
      painter.drawText(x + (CellWidth - metrics.horizontalAdvance(glyph)) / 2, y + baseline, QString(glyph));
    }
  }
  return image;
}

TBootScreenView::TBootScreenView(QWidget* parent) : QWidget(parent) {
  setObjectName("BootScreenPreview");
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  image_ = RenderTextScreen(screen_);
}

void TBootScreenView::SetScreen(const TextScreen& screen) {
  if (screen == screen_) return;
  screen_ = screen;
  image_ = RenderTextScreen(screen_);
  update();
}

QSize TBootScreenView::sizeHint() const { return {ImageWidth * 3 / 4, ImageHeight * 3 / 4}; }
QSize TBootScreenView::minimumSizeHint() const { return {ImageWidth / 2, ImageHeight / 2}; }
int TBootScreenView::heightForWidth(int width) const { return width * ImageHeight / ImageWidth; }

void TBootScreenView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QSize size(ImageWidth, ImageHeight);
  size.scale(this->size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, size.width() < ImageWidth);
  painter.drawImage(target, image_);
}

TBootScreenPreview::TBootScreenPreview(QWidget* parent) : QGroupBox(parent) {
  setObjectName("BootScreen");
  setTitle(WindowText("At the next start"));
  auto* layout = new QVBoxLayout(this);
  view_ = new TBootScreenView(this);
  view_->setToolTip(WindowText("The screen the boot manager will show with these values"));
  note_ = new QLabel(this);
  note_->setObjectName("BootScreenNote");
  note_->setWordWrap(true);
  layout->addWidget(view_, 1);
  layout->addWidget(note_);
}

void TBootScreenPreview::Show(const TextScreen& screen, const QString& note) {
  view_->SetScreen(screen);
  note_->setText(note);
  note_->setVisible(!note.isEmpty());
}

QString TBootScreenPreview::Note() const { return note_->text(); }

BootScreenConfig PreviewConfig(const TBootstrap& document, const TBootOptions& options) {
  BootScreenConfig config{options, document.ImageTable->Rows, document.ImageTable->Default, 0};
  if (document.InstalledFlags[0]) config.LastBooted = document.LastBootimage();
  return config;
}

}  // namespace talverin
