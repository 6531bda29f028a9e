// Showing a dialog modally goes through one place, so that tests can drive each dialog
// through its controls instead of a person (SetModalHandler).
#pragma once

#include <functional>

class QDialog;

namespace talverin {

// The dialog's result: QDialog::Accepted or QDialog::Rejected.
int ExecModal(QDialog& dialog);

// The handler gets the dialog before it would be shown; it may show it, type into it and
// press its buttons, and returns the result. An empty handler restores exec().
using ModalHandler = std::function<int(QDialog& dialog)>;
void SetModalHandler(ModalHandler handler);

}  // namespace talverin
