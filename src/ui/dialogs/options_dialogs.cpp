/*
 * Builds and runs the settings dialog and the colours dialog, which edit a copy of the document's
 * boot options while a preview beside the controls redraws the boot screen after each change. The
 * two entry points at the end find or create one dialog of each kind as a child of the main
 * window, fill its public Options or Colors and Preview fields from the document, run it modally,
 * and write the result back only after OK. Each showing reloads the controls from those fields in
 * showEvent, and control changes lead to UpdatePreview. TFOptions copies its controls into Options
 * only when done gets Accepted, while TFColors writes each chosen colour into Colors as soon as it
 * is clicked.
 */
#include "ui/dialogs/options_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "bootmgr/bootstrap.h"
#include "model/track0_layout.h"
#include "ui/boot_screen_view.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/editors.h"
#include "ui/dialogs/key_capture.h"
#include "ui/main_window.h"
#include "ui/modal_dialog.h"
#include "ui/window_text.h"

namespace talverin {
namespace {

// Upper bound of the automatic-boot time in seconds, the largest value two digits can hold.
constexpr int MaximumTime = 99;
constexpr const char* FirstTime = "15";  // the time proposed when the automatic boot is switched on
// How many characters the password box of the colour preview shows as already typed.
constexpr int PasswordPreviewCharacters = 4;

// The items of the colour dialog and the attribute each edits; attribute 10 has none.
struct ColorItem {
  const char* Text;
  int Attribute;
};
// Order matters: a row of the FItems list is an index into this array, read through ItemAttribute.
constexpr std::array<ColorItem, 13> ColorItems = {{
    {"Menu Box", screen::ColorMenuBorder},
    {"Menu Box (Headline)", screen::ColorMenuHeader},
    {"Menu Box (Boot-Images)", screen::ColorMenu},
    {"Menu Box (selected)", screen::ColorMenuSelection},
    {"Password Box", screen::ColorPassword},
    {"Passwort Box (Headline)", screen::ColorPasswordHeader},
    {"Password Box (Input)", screen::ColorPasswordInput},
    {"Backgrund", screen::ColorBackground},
    {"Statusline", screen::ColorStatusLine},
    {"Statusline (Hotkey)", screen::ColorHotKeys},
    {"Statusline (Time)", screen::ColorTime},
    {"Opening Text", screen::ColorText},
    {"Opening Text (Border)", screen::ColorTextBorder},
}};

// Indexed by text-mode colour number 0..15; each colour panel takes its tool tip and accessible
// name from here.
constexpr std::array<const char*, 16> ColorNames = {
    "black", "blue",      "green",       "cyan",       "red",       "magenta",       "brown",  "light grey",
    "grey",  "light blue", "light green", "light cyan", "light red", "light magenta", "yellow", "white"};

// Sets the object name and hands the widget back, so that a widget can be created, named and
// stored in one expression.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// The label belongs to parent, and its caption goes through Caption like every other caption in
// this file.
QLabel* Label(QWidget* parent, const char* name, std::string_view caption) {
  return Named(new QLabel(Caption(caption), parent), name);
}

// The label's mnemonic takes the keyboard to its control.
QLabel* Buddy(QLabel* label, QWidget* control) {
  label->setBuddy(control);
  return label;
}

// The dialog's frame: the controls and the preview side by side, the buttons below.
QHBoxLayout* Frame(QDialog& dialog, const char* name, std::string_view title, const int& helpTopic,
                   TBootScreenPreview*& preview) {
  dialog.setObjectName(name);
  dialog.setWindowTitle(WindowText(title));
  auto* layout = new QVBoxLayout(&dialog);
  // A fixed-size constraint makes the dialog take its layout's size hint and stops the user from
  // resizing it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* row = new QHBoxLayout;
  layout->addLayout(row);
  // The preview is created here but not placed: each dialog adds it to the returned row after its
  // own controls, so it sits at the right.
  preview = new TBootScreenPreview(&dialog);
  // Fixed at its preferred width, so the column of controls beside it neither widens nor narrows
  // it.
  preview->setFixedWidth(preview->sizeHint().width());
  layout->addWidget(AddDialogButtons(dialog, helpTopic).Box);
  return row;
}

}  // namespace

// ---- TTimeField ----

TTimeField::TTimeField(QWidget* parent) : QAbstractSpinBox(parent) {
  // Two characters are enough for every time up to MaximumTime.
  lineEdit()->setMaxLength(2);
  // The line edit's change is sent on as this field's own TextChanged signal, which TFOptions
  // listens to.
  connect(lineEdit(), &QLineEdit::textChanged, this, &TTimeField::TextChanged);
}

QString TTimeField::Text() const { return lineEdit()->text(); }
void TTimeField::SetText(const QString& text) { lineEdit()->setText(text); }

void TTimeField::stepBy(int steps) {
  // An empty field counts as 0, and so does text that toInt cannot read. Example: an empty field
  // stepped up once shows "1", "99" stepped up stays "99", and "0" stepped down stays "0".
  const int value = Text().isEmpty() ? 0 : Text().toInt();
  SetText(QString::number(std::clamp(value + steps, 0, MaximumTime)));
  // Selecting the new value lets the next digits typed replace it.
  lineEdit()->selectAll();
}

// Both arrows stay enabled at every value, including 0 and 99; stepBy clamps instead.
QAbstractSpinBox::StepEnabled TTimeField::stepEnabled() const { return StepUpEnabled | StepDownEnabled; }

// Anything may be typed; the dialog removes what is not a digit at once.
QValidator::State TTimeField::validate(QString&, int&) const { return QValidator::Acceptable; }

// ---- TFOptions ----

TFOptions::TFOptions(QWidget* parent) : QDialog(parent) {
  QHBoxLayout* row = Frame(*this, "FOptions", "TALVERIN Settings", helpTopic_, preview_);
  auto* grid = new QGridLayout;
  row->addLayout(grid);
  row->addWidget(preview_);

  autoboot_ = Named(new QCheckBox(Caption("active"), this), "FAutoboot");
  grid->addWidget(Buddy(Label(this, "FLAutoboot", "~A~uto-Boot:"), autoboot_), 0, 0);
  grid->addWidget(autoboot_, 0, 1, Qt::AlignLeft);

  time_ = Named(new TTimeField(this), "FTime");
  // Room for four digits, plus one and a half line heights for the arrow buttons.
  time_->setFixedWidth(time_->fontMetrics().horizontalAdvance("0000") + time_->sizeHint().height() * 3 / 2);
  auto* timeRow = new QHBoxLayout;
  timeRow->addWidget(time_);
  timeRow->addWidget(Label(this, "FL2Time", "seconds"));
  timeRow->addStretch();
  grid->addWidget(Buddy(Label(this, "FLTime", "~T~ime:"), time_), 1, 0);
  grid->addLayout(timeRow, 1, 1);

  oldSelect1_ = Named(new QRadioButton(Caption("always at once"), this), "FOldSelect1");
  oldSelect2_ = Named(new QRadioButton(Caption("previous"), this), "FOldSelect2");
  grid->addWidget(Buddy(Label(this, "FLOldSelect", "~D~efault Selection:"), oldSelect1_), 2, 0);
  grid->addWidget(oldSelect1_, 2, 1, Qt::AlignLeft);
  grid->addWidget(oldSelect2_, 3, 1, Qt::AlignLeft);

  showSelect_ = Named(new QCheckBox(Caption("show"), this), "FShowSelect");
  grid->addWidget(Buddy(Label(this, "FLShowSelect", "~B~ootimage Selection:"), showSelect_), 4, 0);
  grid->addWidget(showSelect_, 4, 1, Qt::AlignLeft);

  mbrChecksum_ = Named(new QCheckBox(Caption("check"), this), "FMBRChecksum");
  grid->addWidget(Buddy(Label(this, "FLMBRChecksum", "~M~BR Checksum:"), mbrChecksum_), 5, 0);
  grid->addWidget(mbrChecksum_, 5, 1, Qt::AlignLeft);

  hotKeys_ = new TFKeyBufEdit(this, HotKeyCapacity);
  // Two of the longest key names.
  hotKeys_->setMinimumWidth(hotKeys_->fontMetrics().horizontalAdvance(QString(2 * 13 + 2, 'x')));
  grid->addWidget(Buddy(Label(this, "FLHotKeys", "Hot ~K~ey(s):"), hotKeys_), 6, 0);
  grid->addWidget(hotKeys_, 6, 1);
  grid->addWidget(Label(this, "FLHotKeysRem", "(Display invisible bootimages)"), 7, 1);
  // Row 8 takes any extra height, so the rows above stay together at the top.
  grid->setRowStretch(8, 1);

  // Tab order follows the rows; the three buttons are looked up by their object names.
  QWidget* order[] = {autoboot_, time_, oldSelect1_, oldSelect2_, showSelect_, mbrChecksum_, hotKeys_,
                      findChild<QWidget*>("FBOk"), findChild<QWidget*>("FBCancel"), findChild<QWidget*>("FBHelp")};
  // Each step links a widget to the next one, so ten widgets give nine links.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // Auto-Boot and the time field change each other; FAutobootClick and FTimeChange keep the two in
  // step.
  connect(autoboot_, &QCheckBox::toggled, this, &TFOptions::FAutobootClick);
  connect(time_, &TTimeField::TextChanged, this, &TFOptions::FTimeChange);
  // These controls only redraw the preview; Edited reads their values when it needs them.
  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{oldSelect1_, oldSelect2_, showSelect_}) {
    connect(button, &QAbstractButton::toggled, this, &TFOptions::UpdatePreview);
  }
  connect(hotKeys_, &QLineEdit::textChanged, this, &TFOptions::UpdatePreview);
}

void TFOptions::showEvent(QShowEvent* event) {
  // The controls are reloaded from Options on each showing, so a cancelled showing leaves nothing
  // behind in the next one.
  FormShow();
  QDialog::showEvent(event);
}

void TFOptions::done(int result) {
  // Only OK copies the controls into Options; Cancel and closing the window leave Options as the
  // caller filled it.
  if (result == Accepted) FormHide();
  QDialog::done(result);
}

void TFOptions::FormShow() {
  // Order matters: setChecked runs FAutobootClick through toggled, which may propose FirstTime in
  // an empty field, and the SetText that follows replaces that proposal. Example: the box was
  // unchecked and the field empty, and Autoboot is now 30: checking the box writes "15", then
  // SetText writes "30".
  if (Options.Autoboot == layout::AutobootNone) {
    autoboot_->setChecked(false);
    time_->SetText({});
  } else {
    autoboot_->setChecked(true);
    time_->SetText(QString::number(Options.Autoboot));
  }
  // Hidden is stored inverted: a checked box means the selection is shown.
  showSelect_->setChecked(!Options.Hidden);
  mbrChecksum_->setChecked(Options.MBRChecksum);
  (Options.OldSelect ? oldSelect2_ : oldSelect1_)->setChecked(true);
  // Clearing every slot first drops any keys left from the last showing beyond the two that are
  // stored.
  hotKeys_->Keys = {};
  hotKeys_->Keys[0] = Options.FirstHotKey;
  hotKeys_->Keys[1] = Options.SecondHotKey;
  // The insertion point stays where the last showing left it, but never behind the keys
  // there are: a key typed there would fall outside the two that are stored.
  const int count = static_cast<int>(std::count_if(hotKeys_->Keys.begin(), hotKeys_->Keys.end(),
                                                   [](KeyboardCode key) { return key != 0; }));
  // Example: the cursor stood at 2 and only the first hot key is stored, so the cursor moves back
  // to 1.
  hotKeys_->Cursor = std::min(hotKeys_->Cursor, count);
  hotKeys_->Redisplay();
  autoboot_->setFocus();
  UpdatePreview();
}

void TFOptions::FAutobootClick() {
  // Switching on keeps a time already typed and proposes FirstTime only in an empty field.
  // Switching off empties the field, which in turn runs FTimeChange.
  if (autoboot_->isChecked()) {
    if (time_->Text().isEmpty()) time_->SetText(FirstTime);
  } else {
    time_->SetText({});
  }
  UpdatePreview();
}

void TFOptions::FTimeChange() {
  // The box follows whether the field holds text, so clearing the time switches the automatic boot
  // off and typing a time switches it on.
  autoboot_->setChecked(!time_->Text().isEmpty());
  QString text = time_->Text();
  // The field's maximum length leaves at most two characters, and they are checked from the back,
  // so a removal does not shift the one still to be checked. Examples: "1a" becomes "1", "a5"
  // becomes "5", "ab" becomes empty, and an empty field skips the loop because it starts at index
  // -1.
  for (int i = std::min<int>(1, text.size() - 1); i >= 0; --i) {
    if (text[i] < u'0' || text[i] > u'9') text.remove(i, 1);
  }
  // Setting the text runs this again, which then finds only digits.
  if (text != time_->Text()) time_->SetText(text);
  UpdatePreview();
}

TBootOptions TFOptions::Edited() const {
  // Starting from Options keeps every field this dialog does not edit, such as the colours and the
  // opening text.
  TBootOptions options = Options;
  const QString time = time_->Text();
  // A checked box with an empty field counts as off. Once FTimeChange has run, the text is at most
  // two digits, so the value fits in the byte.
  options.Autoboot = autoboot_->isChecked() && !time.isEmpty() ? static_cast<std::uint8_t>(time.toInt())
                                                                 : static_cast<std::uint8_t>(layout::AutobootNone);
  options.Hidden = !showSelect_->isChecked();
  options.MBRChecksum = mbrChecksum_->isChecked();
  options.OldSelect = oldSelect2_->isChecked();
  options.FirstHotKey = hotKeys_->Keys[0];
  options.SecondHotKey = hotKeys_->Keys[1];
  return options;
}

void TFOptions::FormHide() { Options = Edited(); }

void TFOptions::UpdatePreview() {
  // The preview draws with a copy of Preview, so a redraw never changes what the caller passed in.
  BootScreenConfig config = Preview;
  config.Options = Edited();
  QString note;
  // At most one note is shown: the missing menu takes precedence over the hidden menu.
  if (!HasMenu(config)) {
    note = WindowText("No bootimage has a name: the boot manager starts the active partition without a menu.");
  } else if (config.Options.Hidden) {
    note = WindowText("The menu appears only when a key is pressed while the computer starts.");
  }
  preview_->Show(MenuScreen(config, InitialMenuState(config)), note);
}

// ---- TColorPanel ----

TColorPanel::TColorPanel(int color, QWidget* parent) : QAbstractButton(parent), Color(color) {
  // color indexes ColorNames without a bounds check, so it must lie in 0..15; the colours dialog
  // creates panels only with 0..15 and 0..7.
  setToolTip(WindowText(ColorNames[color]));
  setAccessibleName(WindowText(ColorNames[color]));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TColorPanel::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  // At least 24 by 16 pixels, and wide enough for the caption "FG" with 10 pixels to spare.
  return {std::max(24, metrics.horizontalAdvance("FG") + 10), std::max(16, metrics.height() + 2)};
}

void TColorPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor color = TextModeColor(Color);
  painter.fillRect(rect(), color);
  // The caption and the focus frame are drawn white on dark colours and black on light ones; a
  // lightness below 128 counts as dark.
  const QColor contrast = color.lightness() < 128 ? Qt::white : Qt::black;
  painter.setPen(palette().color(QPalette::Dark));
  // Shrinking the rectangle by one pixel keeps the right and bottom edges of the one-pixel border
  // inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.setPen(contrast);
  painter.drawText(rect(), Qt::AlignCenter, text());
  // The dotted frame, two pixels inside the border, is the only sign of keyboard focus this
  // painting draws.
  if (hasFocus()) {
    QPen dotted(contrast, 1, Qt::DotLine);
    painter.setPen(dotted);
    painter.drawRect(rect().adjusted(2, 2, -3, -3));
  }
}

// ---- TFColors ----

int TFColors::ItemAttribute(int item) { return ColorItems.at(static_cast<std::size_t>(item)).Attribute; }

TFColors::TFColors(QWidget* parent) : QDialog(parent) {
  QHBoxLayout* row = Frame(*this, "FColors", "TALVERIN Colors", helpTopic_, preview_);

  auto* itemColumn = new QVBoxLayout;
  items_ = Named(new QListWidget(this), "FItems");
  for (const ColorItem& item : ColorItems) items_->addItem(WindowText(item.Text));
  // Tall enough to show all 13 items at the height of the first row, so the list does not need to
  // scroll.
  items_->setFixedHeight(items_->sizeHintForRow(0) * static_cast<int>(ColorItems.size()) + 2 * items_->frameWidth());
  // The widest item plus both frames and 8 pixels.
  items_->setFixedWidth(items_->sizeHintForColumn(0) + 2 * items_->frameWidth() + 8);
  QLabel* itemLabel = Label(this, "FLItems", "~I~tem:");
  itemLabel->setBuddy(items_);
  itemColumn->addWidget(itemLabel);
  itemColumn->addWidget(items_);
  itemColumn->addStretch();
  row->addLayout(itemColumn);

  auto* colorColumn = new QVBoxLayout;
  // Builds one group of colour panels in a grid of four columns. Each panel is named panelName
  // followed by its index, sends its events through eventFilter, and calls click with its index
  // when it is clicked.
  auto addGroup = [&](const char* name, std::string_view caption, std::array<TColorPanel*, 16>& panels, int count,
                      const char* panelName, void (TFColors::*click)(int)) {
    auto* group = Named(new QGroupBox(Caption(caption), this), name);
    auto* grid = new QGridLayout(group);
    grid->setSpacing(4);
    for (int i = 0; i < count; ++i) {
      panels[i] = Named(new TColorPanel(i, group), QString("%1%2").arg(panelName).arg(i).toLatin1().constData());
      panels[i]->installEventFilter(this);
      grid->addWidget(panels[i], i / 4, i % 4);
      connect(panels[i], &QAbstractButton::clicked, this, [this, click, i] { (this->*click)(i); });
    }
    colorColumn->addWidget(group);
  };
  // Sixteen foreground colours in four rows, but only eight backgrounds in two, because the
  // background is bits 4..6 of the attribute.
  addGroup("FForeground", "~F~oreground", foreground_, 16, "FGColor", &TFColors::ForegroundClick);
  addGroup("FBackground", "~B~ackground", background_, 8, "BGColor", &TFColors::BackgroundClick);
  // The sample shows the chosen foreground on the chosen background; the two click handlers set
  // its palette.
  sample_ = Named(new QLabel(WindowText("Text Text"), this), "FColorDisplay");
  sample_->setAlignment(Qt::AlignCenter);
  sample_->setAutoFillBackground(true);
  sample_->setFrameShape(QFrame::Panel);
  sample_->setFrameShadow(QFrame::Sunken);
  sample_->setMinimumHeight(sample_->fontMetrics().height() * 2);
  colorColumn->addWidget(sample_);
  colorColumn->addStretch();
  row->addLayout(colorColumn);
  row->addWidget(preview_);

  // Choosing another item loads that item's colours into the panels and the sample.
  connect(items_, &QListWidget::currentRowChanged, this, &TFColors::FItemsClick);
}

void TFColors::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TFColors::FormShow() {
  {
    // Selecting the first item runs its click below, whether or not it was selected before.
    const QSignalBlocker blocker(items_);
    items_->setCurrentRow(0);
  }
  items_->setFocus();
  FItemsClick();
}

void TFColors::FItemsClick() {
  // No row is current while the list has no selection; nothing is loaded then.
  if (items_->currentRow() < 0) return;
  const std::uint8_t color = Colors[ItemAttribute(items_->currentRow())];
  // The low four bits are the foreground and bits 4..6 the background. Example: 0x1E gives
  // foreground 14 and background 1. Both calls write the attribute back: the foreground part comes
  // back unchanged, and bit 7 ends clear because BackgroundClick keeps only the low four bits.
  ForegroundClick(color & 0x0F);
  BackgroundClick((color >> 4) & 7);
}

void TFColors::MarkPanel(std::array<TColorPanel*, 16>& panels, int count, int color, const char* caption) {
  for (int i = 0; i < count; ++i) {
    // Only the marked panel carries the caption; eventFilter finds the marked panel of a group by
    // its non-empty text.
    panels[i]->setText(i == color ? QString(caption) : QString());
    panels[i]->setFocusPolicy(i == color ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

void TFColors::ForegroundClick(int color) {
  MarkPanel(foreground_, 16, color, "FG");
  // With no current row the change goes to item 0, the item that FormShow selects.
  std::uint8_t& attribute = Colors[ItemAttribute(std::max(items_->currentRow(), 0))];
  // Only the low four bits change. Example: 0x17 with colour 14 gives 0x1E.
  attribute = static_cast<std::uint8_t>((attribute & 0xF0) | color);
  QPalette palette = sample_->palette();
  palette.setColor(QPalette::WindowText, TextModeColor(color));
  sample_->setPalette(palette);
  UpdatePreview();
}

void TFColors::BackgroundClick(int color) {
  MarkPanel(background_, 8, color, "BG");
  std::uint8_t& attribute = Colors[ItemAttribute(std::max(items_->currentRow(), 0))];
  // The blink bit goes with a new background.
  attribute = static_cast<std::uint8_t>((attribute & 0x0F) | (color << 4));
  QPalette palette = sample_->palette();
  palette.setColor(QPalette::Window, TextModeColor(color));
  sample_->setPalette(palette);
  UpdatePreview();
}

bool TFColors::eventFilter(QObject* watched, QEvent* event) {
  auto* panel = qobject_cast<TColorPanel*>(watched);
  if (!panel) return QDialog::eventFilter(watched, event);
  // Background panels also have Color 0..7, so a panel is a foreground panel only if it is the
  // very panel at its index in foreground_.
  const bool isForeground = panel == foreground_[panel->Color];
  const int count = isForeground ? 16 : 8;
  std::array<TColorPanel*, 16>& panels = isForeground ? foreground_ : background_;
  // Only keyboard focus on an unmarked panel is redirected; a mouse click on such a panel is left
  // alone, and the click then marks it.
  if (event->type() == QEvent::FocusIn && panel->text().isEmpty() &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) {
    // The group's mnemonic returns to the panel focused last; the keyboard belongs on the
    // marked one.
    const auto marked = std::find_if(panels.begin(), panels.begin() + count,
                                     [](const TColorPanel* other) { return !other->text().isEmpty(); });
    if (marked != panels.begin() + count) (*marked)->setFocus(static_cast<QFocusEvent*>(event)->reason());
    // Returning false lets the panel still handle the focus event it received.
    return false;
  }
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  int next = panel->Color;
  switch (static_cast<QKeyEvent*>(event)->key()) {
    // The grid has four columns, so Left and Right step by one and continue across the ends of
    // rows, while Up and Down step by four. Example: foreground panel 7 with Right goes to 8, the
    // first panel of the next row.
    case Qt::Key_Left: next -= 1; break;
    case Qt::Key_Right: next += 1; break;
    case Qt::Key_Up: next -= 4; break;
    case Qt::Key_Down: next += 4; break;
    default: return QDialog::eventFilter(watched, event);
  }
  // A step off the grid does nothing, but the key is still consumed. Example: background panel 6
  // with Down gives 10, outside the eight backgrounds.
  if (next >= 0 && next < count) {
    TColorPanel* target = panels[next];
    // click runs the group's click handler, which moves the mark and writes the attribute; focus
    // follows afterwards.
    target->click();
    target->setFocus(Qt::TabFocusReason);
  }
  return true;
}

void TFColors::UpdatePreview() {
  if (items_->currentRow() < 0) return;
  // The preview draws a copy of Preview that holds the colours being edited.
  BootScreenConfig config = Preview;
  config.Options.Colors = Colors;
  MenuState state = InitialMenuState(config);
  // The screen shown depends on which part of the boot screen the current item colours.
  switch (ItemAttribute(items_->currentRow())) {
    case screen::ColorPassword:
    case screen::ColorPasswordHeader:
    case screen::ColorPasswordInput:
      state.SecondsLeft.reset();  // the menu waited for the key that chose the bootimage
      // The box is drawn with PasswordPreviewCharacters already typed, so the input colour is
      // visible.
      preview_->Show(PasswordScreen(config, state, PasswordPreviewCharacters),
                     WindowText("The box that asks for the password of a bootimage that has one."));
      return;
    case screen::ColorText:
    case screen::ColorTextBorder:
      preview_->Show(OpeningTextScreen(config),
                     config.Options.OpeningText.empty()
                         ? WindowText("There is no opening text: the boot manager shows its menu at once.")
                         : QString());
      return;
    case screen::ColorTime:
      // Without a countdown the time colour appears nowhere on the screen, so a note says why;
      // with a countdown the plain menu below shows it.
      if (!state.SecondsLeft) {
        preview_->Show(MenuScreen(config, state),
                       WindowText("The automatic boot is off: the menu shows no countdown."));
        return;
      }
      break;
    default: break;
  }
  preview_->Show(MenuScreen(config, state));
}

// ---- Entry points of the main window ----

void RunOptionsDialog(TFMain& main) {
  TBootstrap& document = main.Document();
  // Created once and kept, so that the hot-key control keeps its insertion point.
  auto* dialog = main.findChild<TFOptions*>();
  // findChild also finds a dialog created by an earlier call, because each one is parented to the
  // main window.
  if (!dialog) dialog = new TFOptions(&main);
  // Options and Preview are refilled from the document on every call, so a kept dialog does not
  // show old values.
  dialog->Options = document.GetOptions();
  dialog->Preview = PreviewConfig(document, dialog->Options);
  // Only OK writes the options back to the document.
  if (ExecModal(*dialog) == QDialog::Accepted) document.SetOptions(dialog->Options);
}

void RunColorsDialog(TFMain& main) {
  TBootstrap& document = main.Document();
  auto* dialog = main.findChild<TFColors*>();
  if (!dialog) dialog = new TFColors(&main);
  // The options are read once: only the colours come from the dialog, and every other field is
  // written back as it was read.
  TBootOptions options = document.GetOptions();
  dialog->Colors = options.Colors;
  dialog->Preview = PreviewConfig(document, options);
  if (ExecModal(*dialog) != QDialog::Accepted) return;
  options.Colors = dialog->Colors;
  document.SetOptions(options);
}

}  // namespace talverin
