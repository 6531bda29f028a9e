// The common base of the table models behind the table windows and the command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace talverin {

enum class TableKind : std::uint8_t { Mbr = 0, BootManager = 1, Extended = 2, Bootimage = 3 };

int RowCountOf(TableKind kind);

class TTable {
 public:
  TTable(TableKind kind, bool& diskWritten) : Kind(kind), DiskWritten(diskWritten) {}
  virtual ~TTable() = default;
  TTable(const TTable&) = delete;
  TTable& operator=(const TTable&) = delete;

  virtual bool IsValid();
  virtual void DeleteRow(int row);
  virtual bool IsUsed(int row) const;
  virtual std::uint8_t UsedCount() const;
  virtual bool ToggleActive(int row);
  virtual void ReadFromDisk();
  // False when the model refuses the write (nothing is written and Modified stays set).
  virtual bool WriteToDisk();
  virtual bool LoadFromFile(const std::filesystem::path& file);
  // False when the file could not be written.
  virtual bool SaveToFile(const std::filesystem::path& file);
  virtual std::string HeaderText() const;
  virtual std::string RowText(int row) const;

  int RowCount() const { return RowCountOf(Kind); }

  const TableKind Kind;
  bool& DiskWritten;  // shared with the document: some table was written this run
  bool Modified = false;

 protected:
  // FatalError 201 for an index beyond the table.
  void CheckRowIndex(int row) const;
};

}  // namespace talverin
