/*
 * Builds the two password dialogs on one frame (SetUpFrame) and one labelled-row helper
 * (AddPasswordRow). TFPassword empties its field each time it is shown and copies the typed text
 * into Password on every close. TFNewPassword empties all three fields when shown, and its accept
 * keeps the dialog open until the old password passes the document's check and the two new entries
 * match. Its done turns the first new entry into NewPassword only when the result is Accepted.
 */
#include "ui/dialogs/password_dialogs.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "bootmgr/bootstrap.h"
#include "model/data_sectors.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/message_dialog.h"
#include "ui/window_text.h"

namespace talverin {
namespace {

QLineEdit* AddPasswordRow(QDialog& dialog, QFormLayout& form, const char* labelName, std::string_view caption,
                          const char* fieldName, int maximumLength) {
  auto* field = new QLineEdit(&dialog);
  field->setObjectName(fieldName);
  MakePasswordField(*field, maximumLength);
  auto* label = new QLabel(Caption(caption), &dialog);
  label->setObjectName(labelName);
  // The buddy makes the label's shortcut key move focus to this field.
  label->setBuddy(field);
  form.addRow(label, field);
  return field;
}

void SetUpFrame(QDialog& dialog, QFormLayout*& form, const char* name) {
  dialog.setObjectName(name);
  dialog.setWindowTitle(Caption("TALVERIN Password"));
  auto* layout = new QVBoxLayout(&dialog);
  form = new QFormLayout;
  layout->addLayout(form);
  // SetFixedSize holds the dialog at its layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace

TFPassword::TFPassword(QWidget* parent) : QDialog(parent) {
  // SetUpFrame fills this pointer through its reference parameter.
  QFormLayout* form;
  SetUpFrame(*this, form, "FPasswordDialog");
  field_ = AddPasswordRow(*this, *form, "FLPassword", "~P~assword:", "FPassword", static_cast<int>(ProgramPasswordLimit));
  // Wide enough for four more 'W' glyphs than the password limit allows: a limit of 8 gives room
  // for 12 W's.
  field_->setMinimumWidth(field_->fontMetrics().horizontalAdvance(QString(static_cast<int>(ProgramPasswordLimit) + 4, 'W')));
  layout()->addWidget(AddDialogButtons(*this, helpTopic_).Box);
}

void TFPassword::showEvent(QShowEvent* event) {
  field_->clear();
  field_->setFocus();
  QDialog::showEvent(event);
}

void TFPassword::done(int result) {
  Password = OemText(field_->text());
  QDialog::done(result);
}

TFNewPassword::TFNewPassword(QWidget* parent) : QDialog(parent) {
  QFormLayout* form;
  SetUpFrame(*this, form, "FNewPasswordDialog");
  old_ = AddPasswordRow(*this, *form, "FLOld", "~O~ld Password:", "FOld", static_cast<int>(ProgramPasswordLimit));
  new1_ = AddPasswordRow(*this, *form, "FLNew1", "~N~ew Password:", "FNew1", 0);
  new2_ = AddPasswordRow(*this, *form, "FLNew2", "To Compare:", "FNew2", 0);
  old_->setMinimumWidth(old_->fontMetrics().horizontalAdvance(QString(static_cast<int>(ProgramPasswordLimit) + 4, 'W')));
  layout()->addWidget(AddDialogButtons(*this, helpTopic_).Box);
}

void TFNewPassword::showEvent(QShowEvent* event) {
  old_->clear();
  new1_->clear();
  new2_->clear();
  old_->setFocus();
  QDialog::showEvent(event);
}

void TFNewPassword::accept() {
  // With no Document set, the old-password check is skipped and only the repetition is compared.
  if (Document && !Document->CheckProgramPassword(OemText(old_->text()))) {
    MessageDialog(WindowText("The old password is invalid!"), MessageKind::Error, ButtonOk);
    old_->setFocus();
    return;
  }
  if (new1_->text() != new2_->text()) {
    MessageDialog(WindowText("The both new entered Passwords are not identical!"), MessageKind::Error, ButtonOk);
    new2_->setFocus();
    return;
  }
  QDialog::accept();
}

void TFNewPassword::done(int result) {
  // Cancel also leaves NewPassword empty, just as OK with an empty new password does, so the
  // caller has to tell the two apart by the dialog's result.
  NewPassword = result == Accepted ? OemText(new1_->text()) : std::string();
  QDialog::done(result);
}

}  // namespace talverin
