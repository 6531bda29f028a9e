/*
 * Builds the Info box: the application icon at 64 x 64 pixels next to a rich-text block with the
 * program's name, title and version, above a single OK button that accepts the dialog. The fixed
 * size constraint keeps the box at exactly the size its contents ask for.
 */
#include "ui/dialogs/about_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/window_text.h"

namespace talverin {

TFAbout::TFAbout(QWidget* parent) : QDialog(parent) {
  setObjectName("FAbout");
  setWindowTitle(Caption("Info"));
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* row = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setObjectName("FIcon");
  icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* text = new QLabel(this);
  text->setObjectName("FText");
  text->setTextFormat(Qt::RichText);
  // ProgramTitle fills %1 and ProgramVersion fills %2.
  text->setText(QString("<h3>Bootmanager TALVERIN</h3><p>%1<br>Version %2</p>"
                        "<p>Installs the boot manager in track 0 of hard disks and disk images,<br>"
                        "edits their partition tables and the boot menu.</p>")
                    .arg(ProgramTitle, ProgramVersion));
  row->addWidget(text);
  layout->addLayout(row);
  // A plain OK like every other dialog's, without the style's picture.
  auto* buttons = new QDialogButtonBox(this);
  // A button added by role gets our caption and no icon from the style.
  QPushButton* ok = buttons->addButton(Caption("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("FBOk");
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

}  // namespace talverin
