#include "ui/dialogs/editors.h"
#include "ui/message_dialog.h"

namespace talverin {

void OpenOpeningTextWindow(TFMain&) {
  MessageDialog("The opening text editor is not yet available.", MessageKind::Information, ButtonOk);

}

}  // namespace talverin
