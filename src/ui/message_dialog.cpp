/*
 * Routes every message box of the window mode through MessageDialog. When a handler is set, the
 * request goes to it; otherwise a QMessageBox is built from the kind and the requested button set,
 * and the pressed button is mapped back to the numeric result codes. The handler lives in one
 * function-local static that MessageDialog and SetMessageDialogHandler share, so a test's script
 * stays in force until an empty handler is set.
 */
#include "ui/message_dialog.h"

#include <QApplication>
#include <QMessageBox>

#include "ui/window_text.h"

namespace talverin {
namespace {

// An empty std::function here means the real box is shown.
MessageDialogHandler& Handler() {
  static MessageDialogHandler handler;
  return handler;
}

// Picks the widest supported combination contained in the request, checking from the largest down.
// ButtonsYesNoCancel (11) gives Yes/No/Cancel. Yes|Ok (5) contains neither full pair and falls
// through to OK alone, as does 0 or any other set.
QMessageBox::StandardButtons BoxButtons(unsigned buttons) {
  if ((buttons & ButtonsYesNoCancel) == ButtonsYesNoCancel) return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  if ((buttons & (ButtonYes | ButtonNo)) == (ButtonYes | ButtonNo)) return QMessageBox::Yes | QMessageBox::No;
  if ((buttons & (ButtonOk | ButtonCancel)) == (ButtonOk | ButtonCancel)) return QMessageBox::Ok | QMessageBox::Cancel;
  return QMessageBox::Ok;
}

QMessageBox::Icon BoxIcon(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Confirmation: return QMessageBox::Question;
    case MessageKind::Plain: break;
  }
  // Plain, and any value outside the enum, shows no icon.
  return QMessageBox::NoIcon;
}

}  // namespace

QString MessageCaption(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return Caption("Warning");
    case MessageKind::Error: return Caption("Error");
    case MessageKind::Information: return Caption("Information");
    case MessageKind::Confirmation: return Caption("Confirmation");
    case MessageKind::Plain: break;
  }
  // Plain boxes carry the application name as their title.
  return QApplication::applicationName();
}

int MessageDialog(const QString& text, MessageKind kind, unsigned buttons) {
  // The handler receives the raw button set, not the reduced one the box would offer.
  if (Handler()) return Handler()(text, kind, buttons);
  QMessageBox box(BoxIcon(kind), MessageCaption(kind), text, BoxButtons(buttons), QApplication::activeWindow());
  // The first button is the default, as on the platform the texts come from.
  const auto offered = BoxButtons(buttons);
  // Yes wins over OK, so a Yes/No/Cancel box defaults to Yes and an OK/Cancel box to OK.
  box.setDefaultButton(offered & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok);
  // Escape goes to Cancel when it is offered, else to No; an OK-only box gets no explicit escape
  // button.
  if (offered & QMessageBox::Cancel) box.setEscapeButton(QMessageBox::Cancel);
  else if (offered & QMessageBox::No) box.setEscapeButton(QMessageBox::No);
  switch (box.exec()) {
    case QMessageBox::Yes: return ResultYes;
    case QMessageBox::No: return ResultNo;
    case QMessageBox::Cancel: return ResultCancel;
    case QMessageBox::Ok: return ResultOk;
    default: break;
  }
  // Closed by the window manager: whatever stops the flow.
  return offered & QMessageBox::Cancel ? ResultCancel : offered & QMessageBox::No ? ResultNo : ResultOk;
}

void ReportUnwritableFile(const std::filesystem::path& file) {
  MessageDialog(WindowText("The file ") + QString::fromStdString(file.string()) + WindowText(" could not be written."),
                MessageKind::Error, ButtonOk);
}

void SetMessageDialogHandler(MessageDialogHandler handler) { Handler() = std::move(handler); }

}  // namespace talverin
