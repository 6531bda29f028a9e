#include "ui/dialogs/transfer_dialog.h"

namespace talverin {

TFTransfer::TFTransfer(QWidget* parent) : QDialog(parent) { setObjectName("FTransfer"); }

bool TFTransfer::RunTransfer() { return false; }

}  // namespace talverin
