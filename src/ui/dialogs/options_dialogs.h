// The boot manager's settings (TFOptions) and the colours of its screen (TFColors). Both
// edit a copy of the configuration that the main window reads and, after OK, writes to
// every disk with the boot manager; beside their controls they show the boot screen as it
// will look with the values being edited.
#pragma once

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QDialog>
#include <array>

#include "model/boot_screen.h"
#include "ui/help_topics.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QRadioButton;

namespace talverin {

class TFKeyBufEdit;
class TBootScreenPreview;

// The time of the automatic boot: an edit of up to two characters with up and down arrows
// over 0..99; empty while the automatic boot is off.
class TTimeField : public QAbstractSpinBox {
  Q_OBJECT

 public:
  explicit TTimeField(QWidget* parent = nullptr);
  QString Text() const;
  void SetText(const QString& text);
  void stepBy(int steps) override;

 Q_SIGNALS:
  void TextChanged(const QString& text);

 protected:
  StepEnabled stepEnabled() const override;
  QValidator::State validate(QString& input, int& position) const override;
};

class TFOptions : public QDialog {
  Q_OBJECT

 public:
  explicit TFOptions(QWidget* parent = nullptr);

  // Filled by the caller; after OK it holds the edited values, the other fields unchanged.
  TBootOptions Options;
  // The bootimages and the choices the preview shows the menu with.
  BootScreenConfig Preview;

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void FormHide();
  void FAutobootClick();
  void FTimeChange();
  // The options as the controls show them.
  TBootOptions Edited() const;
  void UpdatePreview();

  QCheckBox* autoboot_;
  TTimeField* time_;
  QRadioButton* oldSelect1_;
  QRadioButton* oldSelect2_;
  QCheckBox* showSelect_;
  QCheckBox* mbrChecksum_;
  TFKeyBufEdit* hotKeys_;
  TBootScreenPreview* preview_;
  int helpTopic_ = help_topic::Settings;
};

// A colour to choose: the colour itself with a caption ("FG", "BG") on it.
class TColorPanel : public QAbstractButton {
  Q_OBJECT

 public:
  TColorPanel(int color, QWidget* parent);
  const int Color;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TFColors : public QDialog {
  Q_OBJECT

 public:
  explicit TFColors(QWidget* parent = nullptr);

  // The 14 attributes; the caller fills them and reads them back after OK.
  std::array<std::uint8_t, ColorCount> Colors{};
  // The configuration the preview draws with these colours.
  BootScreenConfig Preview;

  // The colour attribute that item `item` of FItems edits.
  static int ItemAttribute(int item);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void FItemsClick();
  void ForegroundClick(int color);
  void BackgroundClick(int color);
  // Only the marked panel of a group is a tab stop; arrows move the mark like radio buttons.
  void MarkPanel(std::array<TColorPanel*, 16>& panels, int count, int color, const char* caption);
  void UpdatePreview();

  QListWidget* items_;
  std::array<TColorPanel*, 16> foreground_{};
  std::array<TColorPanel*, 16> background_{};
  QLabel* sample_;
  TBootScreenPreview* preview_;
  int helpTopic_ = help_topic::Colors;
};

}  // namespace talverin
