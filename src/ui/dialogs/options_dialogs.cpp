#include "ui/dialogs/editors.h"
#include "ui/message_dialog.h"

namespace talverin {

void RunOptionsDialog(TFMain&) {
  MessageDialog("The settings editor is not yet available.", MessageKind::Information, ButtonOk);
}

void RunColorsDialog(TFMain&) {
  MessageDialog("The colour editor is not yet available.", MessageKind::Information, ButtonOk);
}

}  // namespace talverin
