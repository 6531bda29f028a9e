// A picture of the boot manager's text screen: 80 x 25 cells of 9 x 16 pixels in the PC's
// text-mode palette, scaled to the widget with the screen's proportions kept.
#pragma once

#include <QColor>
#include <QGroupBox>
#include <QImage>
#include <QWidget>
#include <cstdint>

#include "model/boot_screen.h"

class QLabel;

namespace talverin {

class TBootstrap;

// The 16 colours of the PC text mode in attribute order (black, blue, green, cyan, red,
// magenta, brown, light grey, then their bright forms).
QColor TextModeColor(int index);

// The character of a code-page-437 byte as the PC's text mode draws it, the control
// codes 1..31 and 127 included (smileys, arrows, ...).
QChar TextModeGlyph(std::uint8_t byte);

// The screen drawn at its native size, 720 x 400 pixels.
QImage RenderTextScreen(const TextScreen& screen);

class TBootScreenView : public QWidget {
  Q_OBJECT

 public:
  explicit TBootScreenView(QWidget* parent = nullptr);

  void SetScreen(const TextScreen& screen);
  const TextScreen& Screen() const { return screen_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TextScreen screen_;
  QImage image_;
};

// The picture with a line under it that says when the boot manager shows it, or why not.
class TBootScreenPreview : public QGroupBox {
  Q_OBJECT

 public:
  explicit TBootScreenPreview(QWidget* parent = nullptr);
  void Show(const TextScreen& screen, const QString& note = {});
  TBootScreenView& View() const { return *view_; }
  QString Note() const;

 private:
  TBootScreenView* view_;
  QLabel* note_;
};

// What the boot manager reads besides the options being edited: the bootimages of the
// document's table (as they stand in the program, saved or not), the default, and the
// bootimage started last.
BootScreenConfig PreviewConfig(const TBootstrap& document, const TBootOptions& options);

}  // namespace talverin
