// The editors the table windows and the main window open. Each returns after its dialog
// closed; the caller stores what was edited.
#pragma once

#include "model/data_sectors.h"
#include "model/partition_entry.h"
#include "tables/table.h"

namespace talverin {

class TFMain;

// The partition editor over `row` of a table of `kind` on `disk`; `isNew` when the row was
// free (then `row` holds the proposal). True with the edited row after OK.
bool RunPartitionEditor(TFMain& main, DriveNumber disk, TableKind kind, bool isNew, TPartitionRow& row);

// The bootimage editor over a copy of a bootimage. True with the edited bootimage after OK.
bool RunBootimageEditor(TFMain& main, TBootimage& image);

// The settings and colour dialogs: read the document's options, write them back after OK.
void RunOptionsDialog(TFMain& main);
void RunColorsDialog(TFMain& main);

// The opening-text child window (at most one).
void OpenOpeningTextWindow(TFMain& main);

}  // namespace talverin
