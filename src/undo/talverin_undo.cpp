// talverin-undo: lists the undo files, or puts back the sectors that one run overwrote.
//
//   talverin-undo                     lists the undo files, oldest first
//   talverin-undo [--force] FILE      restores the sectors kept in FILE (a path, or a name
//                                     in the undo folder)
//
// A restore first checks that every sector still holds what that run left there (and that
// the disk has its size); otherwise it refuses and names what changed, unless --force. It
// writes through the disk layer, so that it keeps an undo file of its own first.
// Exit status: 0 done, 1 refused, 2 a wrong call or an unreadable file or disk; a failed
// write ends it as it ends talverin (101).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/single_instance.h"
#include "disk/disk_access.h"
#include "disk/undo_file.h"

using namespace talverin;

namespace {

constexpr int kDone = 0, kRefused = 1, kWrongCall = 2;

void Usage() {
  std::fprintf(stderr,
               "usage: talverin-undo              list the undo files\n"
               "       talverin-undo [--force] FILE\n"
               "                                  put back the sectors a run overwrote\n");
}

std::string Commands(const UndoRecord& record) {
  std::string text;
  for (const auto& command : record.commands) {
    if (command.empty() || text.find(command) != std::string::npos) continue;
    text += (text.empty() ? "" : "; ") + command;
  }
  return text.empty() ? "(not named)" : text;
}

int List() {
  const std::vector<std::filesystem::path> files = UndoFiles();
  if (files.empty()) {
    std::printf("No undo files in %s.\n", UndoFolder().c_str());
    return kDone;
  }
  std::printf("Undo files in %s, oldest first:\n", UndoFolder().c_str());
  for (const auto& file : files) {
    std::printf("%s\n", file.filename().c_str());
    const auto record = ReadUndoFile(file);
    if (!record) {
      std::printf("    (not an undo file)\n");
      continue;
    }
    std::printf("    %s  %s  %zu sectors  %s\n", record->time.c_str(), record->disk.c_str(), record->sectors.size(),
                Commands(*record).c_str());
  }
  return kDone;
}

// "0, 3, 7..16": sector numbers with runs joined.
std::string SectorList(const std::vector<std::int64_t>& sectors) {
  std::string text;
  for (std::size_t i = 0; i < sectors.size();) {
    std::size_t j = i;
    while (j + 1 < sectors.size() && sectors[j + 1] == sectors[j] + 1) ++j;
    text += (text.empty() ? "" : ", ") + std::to_string(sectors[i]);
    if (j > i) text += ".." + std::to_string(sectors[j]);
    i = j + 1;
  }
  return text;
}

int Restore(const std::string& argument, bool force) {
  std::filesystem::path file = argument;
  std::error_code ignored;
  if (!std::filesystem::exists(file, ignored)) file = UndoFolder() / argument;
  const auto record = ReadUndoFile(file);
  if (!record) {
    std::fprintf(stderr, "talverin-undo: %s is not an undo file\n", argument.c_str());
    return kWrongCall;
  }
  for (const auto& note : record->notKept) {
    std::printf("Not kept, so not put back: sectors %s.\n", note.c_str());
  }
  if (record->sectors.empty()) {
    std::printf("The run of %s kept no sectors of %s: nothing to put back.\n", record->time.c_str(),
                record->disk.c_str());
    return kDone;
  }
  if (record->disk.find(':') != std::string::npos) {
    std::fprintf(stderr, "talverin-undo: the disk's path %s holds a \":\", which a disk list cannot name\n",
                 record->disk.c_str());
    return kWrongCall;
  }
  // The disk alone, with the geometry the run had: the disk layer locks it, keeps this
  // restore's own undo file and flushes, as for any run.
  const std::string disks = record->disk + "@" + record->geometry;
  setenv("TALVERIN_DISKS", disks.c_str(), 1);
  setenv("TALVERIN_FLOPPIES", "", 1);
  InitDiskAccess(ProgramDirectory());
  if (!DrivePresent(FirstHarddisk)) {
    std::fprintf(stderr, "talverin-undo: the disk %s cannot be used\n", record->disk.c_str());
    return kWrongCall;
  }
  SingleInstance instance;
  if (!instance.IsFirst()) {
    instance.NotifyRunningInstance();
    return kRefused;
  }

  const std::uint64_t size = DiskSizeBytes(record->disk);
  std::vector<std::int64_t> changed;
  for (const auto& [sector, kept] : record->sectors) {
    // A sector the disk no longer reaches has changed too; reading it would end the run.
    if (static_cast<std::uint64_t>(sector + 1) * BytesPerSector > size) {
      changed.push_back(sector);
      continue;
    }
    SectorBuffer current;
    ReadStoredSector(FirstHarddisk, static_cast<std::int32_t>(sector), current);
    if (!HoldsWhatTheRunLeft(kept, current)) changed.push_back(sector);
  }
  const bool sizeDiffers = size != record->size;
  if ((sizeDiffers || !changed.empty()) && !force) {
    std::fprintf(stderr, "talverin-undo: %s has changed since the run of %s (%s):\n", record->disk.c_str(),
                 record->time.c_str(), Commands(*record).c_str());
    if (sizeDiffers) {
      std::fprintf(stderr, "  its size is %llu bytes, not %llu\n", static_cast<unsigned long long>(size),
                   static_cast<unsigned long long>(record->size));
    }
    if (!changed.empty()) {
      std::fprintf(stderr, "  sectors %s no longer hold what that run left there\n", SectorList(changed).c_str());
    }
    std::fprintf(stderr, "Nothing was put back; --force puts the old sectors back all the same.\n");
    return kRefused;
  }

  SetUndoCommand("talverin-undo " + file.filename().string());
  // The MBR last: until then the disk starts as the run left it.
  for (auto it = record->sectors.rbegin(); it != record->sectors.rend(); ++it) {
    WriteStoredSector(FirstHarddisk, static_cast<std::int32_t>(it->first), it->second.old);
  }
  FlushDisks();
  std::printf("Put back %zu sectors of %s as they were before the run of %s (%s).\n", record->sectors.size(),
              record->disk.c_str(), record->time.c_str(), Commands(*record).c_str());
  std::printf("This can be undone in turn: talverin-undo %s\n", UndoFileOf(FirstHarddisk).filename().c_str());
  return kDone;
}

}  // namespace

int main(int argc, char** argv) {
  bool force = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--force") {
      force = true;
    } else if (argument == "-h" || argument == "--help") {
      Usage();
      return kDone;
    } else if (argument.size() > 1 && argument[0] == '-') {
      Usage();
      return kWrongCall;
    } else {
      files.push_back(argument);
    }
  }
  if (files.empty() && !force) return List();
  if (files.size() != 1) {
    Usage();
    return kWrongCall;
  }
  return Restore(files[0], force);
}
