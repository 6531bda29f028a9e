/*
 * Sends modal dialogs through a replaceable static handler and falls back to QDialog::exec() when
 * none is set.
 */
#include "ui/modal_dialog.h"

#include <QDialog>

namespace talverin {
namespace {

ModalHandler& Handler() {
  static ModalHandler handler;
  return handler;
}

}  // namespace

int ExecModal(QDialog& dialog) {
  if (Handler()) return Handler()(dialog);
  return dialog.exec();
}

void SetModalHandler(ModalHandler handler) { Handler() = std::move(handler); }

}  // namespace talverin
