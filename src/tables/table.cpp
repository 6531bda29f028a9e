/*
 * Gives TTable its defaults: a table that is never valid and has no used rows, and a DeleteRow
 * that only marks it modified. The operations a derived model must supply go to FatalError, with
 * the operation's name in the message.
 */
#include "tables/table.h"

#include "disk/fatal_error.h"

namespace talverin {
namespace {

[[noreturn]] void Abstract(const char* operation) {
  FatalError(fatal::AbstractOperation, std::string("the table has no ") + operation);
}

}  // namespace

// Only the MBR kind has four rows; every other kind has fifteen.
int RowCountOf(TableKind kind) { return kind == TableKind::Mbr ? 4 : 15; }

bool TTable::IsValid() { return false; }
void TTable::DeleteRow(int) { Modified = true; }
bool TTable::IsUsed(int) const { return false; }

// Asks the virtual IsUsed row by row, so a derived model's own rule decides the count; the base
// always counts zero.
std::uint8_t TTable::UsedCount() const {
  std::uint8_t count = 0;
  for (int row = 0; row < RowCount(); ++row) count += IsUsed(row) ? 1 : 0;
  return count;
}

bool TTable::ToggleActive(int) { Abstract("ToggleActive"); }
void TTable::ReadFromDisk() { Abstract("ReadFromDisk"); }
bool TTable::WriteToDisk() { Abstract("WriteToDisk"); }
bool TTable::LoadFromFile(const std::filesystem::path&) { Abstract("LoadFromFile"); }
bool TTable::SaveToFile(const std::filesystem::path&) { Abstract("SaveToFile"); }
std::string TTable::HeaderText() const { Abstract("HeaderText"); }
std::string TTable::RowText(int) const { Abstract("RowText"); }

void TTable::CheckRowIndex(int row) const {
  // The message numbers rows from one: row 4 of an MBR table (rows 0..3) is reported as row 5.
  if (row < 0 || row >= RowCount()) {
    FatalError(fatal::InvalidDriveOrRow, "row " + std::to_string(row + 1) + " is beyond the table");
  }
}

}  // namespace talverin
