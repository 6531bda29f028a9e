#include "ui/dialogs/editors.h"
#include "ui/message_dialog.h"

namespace talverin {

bool RunBootimageEditor(TFMain&, TBootimage&) {
  MessageDialog("The bootimage editor is not yet available.", MessageKind::Information, ButtonOk);
  return false;
}

}  // namespace talverin
