/*
 * Builds the OK, Cancel and Help row that the window-mode dialogs share, connecting OK and Cancel
 * to the dialog's accept and reject and Help to the help window, and sets up the upper-case
 * password fields.
 */
#include "ui/dialogs/dialog_parts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include "ui/help_window.h"
#include "ui/window_text.h"

namespace talverin {

// `helpTopic` is captured by address, so the int must live as long as the buttons; each dialog
// passes its own member, which it may change before showing, as TFInstall does.
DialogButtons AddDialogButtons(QDialog& dialog, const int& helpTopic) {
  DialogButtons buttons;
  buttons.Box = new QDialogButtonBox(&dialog);
  buttons.Ok = buttons.Box->addButton(Caption("OK"), QDialogButtonBox::AcceptRole);
  buttons.Ok->setObjectName("FBOk");
  buttons.Ok->setDefault(true);
  buttons.Cancel = buttons.Box->addButton(Caption("Cancel"), QDialogButtonBox::RejectRole);
  buttons.Cancel->setObjectName("FBCancel");
  buttons.Help = buttons.Box->addButton(Caption("~H~elp"), QDialogButtonBox::HelpRole);
  buttons.Help->setObjectName("FBHelp");
  QObject::connect(buttons.Box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons.Box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  const int* topic = &helpTopic;
  QObject::connect(buttons.Box, &QDialogButtonBox::helpRequested, &dialog, [topic] { ShowHelp(*topic); });
  return buttons;
}

QValidator::State UpperCaseValidator::validate(QString& input, int&) const {
  // Lower case is converted rather than refused, and any input is Acceptable, so no keystroke is
  // ever blocked.
  input = input.toUpper();
  return Acceptable;
}

void MakePasswordField(QLineEdit& field, int maximumLength) {
  field.setEchoMode(QLineEdit::Password);
  field.setStyleSheet("lineedit-password-character: 42");
  field.setValidator(new UpperCaseValidator(&field));
  // With zero or a negative length, the field keeps QLineEdit's own limit.
  if (maximumLength > 0) field.setMaxLength(maximumLength);
}

}  // namespace talverin
