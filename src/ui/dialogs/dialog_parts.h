// What every dialog of the window mode has alike: the row of OK, Cancel and Help buttons,
// and the edit fields that take upper case only.
#pragma once

#include <QDialogButtonBox>
#include <QValidator>

class QDialog;
class QLineEdit;
class QPushButton;

namespace talverin {

struct DialogButtons {
  QDialogButtonBox* Box = nullptr;
  QPushButton* Ok = nullptr;      // FBOk: the default button, accepts
  QPushButton* Cancel = nullptr;  // FBCancel: Esc, rejects
  QPushButton* Help = nullptr;    // FBHelp: opens the help at the dialog's topic
};

// `helpTopic` is read when Help is pressed, so a dialog may change it while shown.
DialogButtons AddDialogButtons(QDialog& dialog, const int& helpTopic);

// Typed letters become capitals as they are typed.
class UpperCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& position) const override;
};

// A password field: upper case, every character shown as "*", at most `maximumLength`
// characters (0: no limit).
void MakePasswordField(QLineEdit& field, int maximumLength);

}  // namespace talverin
