#include "ui/dialogs/editors.h"
#include "ui/message_dialog.h"

namespace talverin {

bool RunPartitionEditor(TFMain&, DriveNumber, TableKind, bool, TPartitionRow&) {
  MessageDialog("The partition editor is not yet available.", MessageKind::Information, ButtonOk);
  return false;
}

}  // namespace talverin
