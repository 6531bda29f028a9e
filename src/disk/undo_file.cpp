/*
 * Keeps, for each hard disk written in a run, an append-only text file in the undo folder with the
 * bytes each sector had before its first write and a SHA-256 of what each write left there, so
 * that old bytes can be put back later. KeepBeforeWrite runs before a write: its first call for a
 * drive creates the file with a header and prunes older files, then each call appends command,
 * not-kept, old and left lines and syncs them. Process-wide state holds the command text, a stack
 * of exclusions managed by UndoNotKept objects, and one OpenFile per hard-disk slot until
 * CloseUndoFiles. ReadUndoFile parses a file back, and HoldsWhatTheRunLeft checks current bytes
 * against it.
 */
#include "disk/undo_file.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>

#include "disk/file_io.h"

namespace talverin {
namespace {

// ReadUndoFile rejects any file whose first line differs.
constexpr const char* kFirstLine = "talverin undo file 1";

// The description set by SetUndoCommand; a "command" line is written whenever it differs from the
// last one written.
std::string& Command() {
  static std::string command;
  return command;
}

// A drive and an inclusive sector range whose old bytes are not kept, with the reason.
struct Exclusion {
  DriveNumber drive;
  std::int64_t first, last;
  std::string why;
};
// A stack: each UndoNotKept pushes on construction and its destructor pops the last entry, so
// these objects must end in reverse order of creation.
std::vector<Exclusion>& Exclusions() {
  static std::vector<Exclusion> exclusions;
  return exclusions;
}

// The run's file of one disk.
struct OpenFile {
  std::filesystem::path path;
  int descriptor = -1;
  bool commandWritten = false;
  std::string command;             // the last "command" line written
  std::set<std::int64_t> recorded;  // sectors whose old bytes are in the file
  std::set<std::string> notes;      // "not-kept" lines written
};
// Indexed by drive minus FirstHarddisk.
std::array<OpenFile, HarddiskCount>& Files() {
  static std::array<OpenFile, HarddiskCount> files;
  return files;
}

// Keeps a value on one line: "a\b" followed by a newline becomes "a\\b\n" in escaped form, and
// Unescape reverses it.
std::string Escape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string Unescape(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone trailing backslash is kept; any other escaped character stands for itself.
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      plain += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// Accepts only lowercase digits and exactly two per byte, so a 512-byte sector needs 1024
// characters.
bool FromHex(const std::string& text, std::span<std::uint8_t> bytes) {
  if (text.size() != bytes.size() * 2) return false;
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = value(text[2 * i]), low = value(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

// A file name part that says which disk: its last path component, in safe characters.
std::string NamePart(const std::string& path) {
  // "/dev/sda" gives "sda" and "my disk.img" gives "my_disk.img", cut to 40 characters.
  std::string name = std::filesystem::path(path).filename().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') c = '_';
  }
  return name.substr(0, 40);
}

std::string Timestamp(std::chrono::system_clock::time_point now, bool utcForName) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm parts{};
  char text[64];
  // The name form is compact UTC with microseconds, so names sort by time; the header form is
  // local time with its offset.
  if (utcForName) {
    gmtime_r(&seconds, &parts);
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &parts);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%06lldZ", static_cast<long long>(micros));
    return std::string(text) + fraction;
  }
  localtime_r(&seconds, &parts);
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &parts);
  return text;
}

std::string ErrorText(const std::string& what) { return what + ": " + std::strerror(errno); }

// The newest files stay; the one just made is never removed, nor the file of a run still
// going (a window left open for days while scripts write other images), which holds a lock.
void Prune(const std::filesystem::path& keep) {
  std::vector<std::filesystem::path> files = UndoFiles();
  // Files are sorted oldest first, so the oldest go first until only UndoFilesKept remain.
  std::size_t surplus = files.size() > UndoFilesKept ? files.size() - UndoFilesKept : 0;
  for (const auto& file : files) {
    if (surplus == 0) break;
    if (file == keep) continue;
    // A file another run still holds under its shared lock fails the non-blocking exclusive lock
    // and is skipped without counting. A file that cannot be opened, a symbolic link for instance
    // under O_NOFOLLOW, is removed anyway.
    const int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor >= 0 && flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      close(descriptor);
      continue;
    }
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    if (descriptor >= 0) close(descriptor);
    --surplus;
  }
}

// Returns "" on success, else a message; on failure the caller closes and removes any file made.
std::string Create(const UndoDisk& disk, OpenFile& file) {
  const std::filesystem::path folder = UndoFolder();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return "cannot make the undo folder " + folder.string() + ": " + error.message();
  const auto now = std::chrono::system_clock::now();
  char drive[8];
  std::snprintf(drive, sizeof drive, "%02x", disk.drive);
  // Example: UTC time, process id, drive as two hex digits, disk name part and extension. O_EXCL
  // makes an existing name fail instead of appending to it.
  const std::string name = Timestamp(now, true) + "-" + std::to_string(getpid()) + "-" + drive + "-" +
                           NamePart(disk.path) + UndoFileExtension;
  file.path = folder / name;
  file.descriptor = open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
  if (file.descriptor < 0) return ErrorText("cannot create the undo file " + file.path.string());
  // Held while the run lasts, so that other runs' pruning leaves this file alone.
  flock(file.descriptor, LOCK_SH);
  std::error_code ignored;
  // The resolved path is recorded, falling back to the given text when resolution yields nothing.
  const std::string resolved = std::filesystem::weakly_canonical(disk.path, ignored).string();
  const TDiskGeometry& g = disk.geometry;
  // size is 0 when the disk cannot be opened; geometry is written as C/H/S.
  const std::string header = std::string(kFirstLine) + "\n" + "disk " + Escape(resolved.empty() ? disk.path : resolved) +
                             "\ndrive " + DriveName(disk.drive) + "\nsize " + std::to_string(DiskSizeBytes(disk.path)) +
                             "\ngeometry " + std::to_string(g.Cylinders) + "/" + std::to_string(g.Heads) + "/" +
                             std::to_string(g.SectorsPerTrack) + "\ntime " + Timestamp(now, false) + "\n";
  if (!WriteAll(file.descriptor, header.data(), header.size())) {
    return ErrorText("cannot write the undo file " + file.path.string());
  }
  // The new name must last as well as the file's bytes.
  const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    fsync(directory);
    close(directory);
  }
  // Pruning runs only once the new file's header is written.
  Prune(file.path);
  return "";
}

}  // namespace

void SetUndoCommand(const std::string& description) { Command() = description; }

const std::string& UndoCommand() { return Command(); }

std::uint64_t DiskSizeBytes(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return 0;
  // Seeking to the end gives the size of files and block devices alike; 0 on any failure.
  const off_t end = lseek(descriptor, 0, SEEK_END);
  close(descriptor);
  return end > 0 ? static_cast<std::uint64_t>(end) : 0;
}

std::filesystem::path UndoFolder() {
  // XDG_STATE_HOME counts only when absolute; otherwise HOME, then the password entry, is used.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
    return std::filesystem::path(state) / "talverin" / "undo";
  }
  std::string home;
  if (const char* value = std::getenv("HOME"); value && *value) {
    home = value;
  } else if (const passwd* user = getpwuid(getuid())) {
    home = user->pw_dir;
  }
  return std::filesystem::path(home) / ".local" / "state" / "talverin" / "undo";
}

// The digest comes back as 64 lowercase hex characters, the length ReadUndoFile requires of "left"
// lines.
std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), bytes.data());
  std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
  sha256_digest(&context, digest.size(), digest.data());
  return Hex(digest);
}

UndoNotKept::UndoNotKept(DriveNumber drive, std::int64_t first, std::int64_t last, std::string why) {
  Exclusions().push_back({drive, first, last, std::move(why)});
}

UndoNotKept::~UndoNotKept() { Exclusions().pop_back(); }

// Returns "" when the lines are on disk, else a message; file state is updated only after a
// successful write, so a failed call repeats its lines next time.
std::string KeepBeforeWrite(const UndoDisk& disk, std::int64_t first, int count, std::span<const std::uint8_t> stored,
                            ReadStoredFunction readOld) {
  const int index = disk.drive - FirstHarddisk;
  if (index < 0 || index >= HarddiskCount) return "no undo file for drive " + DriveName(disk.drive);
  OpenFile& file = Files()[index];
  const Exclusion* excluded = nullptr;
  // The range must hold the whole write, and the last match, the innermost exclusion, wins: with
  // 0..62, sectors 60 to 62 match, but 60 to 63 do not.
  for (const Exclusion& exclusion : Exclusions()) {
    if (exclusion.drive == disk.drive && first >= exclusion.first && first + count - 1 <= exclusion.last) {
      excluded = &exclusion;
    }
  }
  // The file is made lazily on the first write; after a failure OpenFile is reset so the next call
  // tries again.
  if (file.descriptor < 0) {
    if (std::string error = Create(disk, file); !error.empty()) {
      if (file.descriptor >= 0) {
        close(file.descriptor);
        std::error_code ignored;
        std::filesystem::remove(file.path, ignored);  // a header cut short helps nobody
      }
      file = OpenFile{};
      return error;
    }
  }
  std::string lines;
  if (!file.commandWritten || file.command != Command()) {
    lines += "command " + Escape(Command()) + "\n";
  }
  const std::string note =
      excluded ? std::to_string(excluded->first) + ".." + std::to_string(excluded->last) + " " + Escape(excluded->why)
               : "";
  // Each distinct note goes into a file only once.
  if (excluded && !file.notes.contains(note)) lines += "not-kept " + note + "\n";
  std::array<std::uint8_t, BytesPerSector> old{};
  std::vector<std::int64_t> newlyRecorded;
  for (int i = 0; i < count; ++i) {
    const std::int64_t sector = first + i;
    const auto bytes = stored.subspan(static_cast<std::size_t>(i) * BytesPerSector, BytesPerSector);
    const bool known = file.recorded.contains(sector);
    // Inside an excluded range, sectors with no kept bytes get no lines; sectors already kept
    // still get "left" hashes so their history continues.
    if (excluded && !known) continue;
    if (!known) {
      // Old bytes are read once per sector, before its first write; a failed read returns before
      // anything is appended.
      if (!readOld(disk.drive, sector, old)) return "cannot read the old bytes of sector " + std::to_string(sector);
      lines += "old " + std::to_string(sector) + " " + Hex(old) + "\n";
      newlyRecorded.push_back(sector);
    }
    lines += "left " + std::to_string(sector) + " " + Sha256Hex(bytes) + "\n";
  }
  if (lines.empty()) return "";
  // One append followed by fdatasync, so on an empty return every line is already on disk.
  if (!WriteAll(file.descriptor, lines.data(), lines.size()) || fdatasync(file.descriptor) != 0) {
    return ErrorText("cannot write the undo file " + file.path.string());
  }
  file.commandWritten = true;
  file.command = Command();
  if (excluded) file.notes.insert(note);
  file.recorded.insert(newlyRecorded.begin(), newlyRecorded.end());
  return "";
}

std::filesystem::path UndoFileOf(DriveNumber drive) {
  const int index = drive - FirstHarddisk;
  // Empty until the drive's file has been created.
  if (index < 0 || index >= HarddiskCount) return {};
  return Files()[index].path;
}

void CloseUndoFiles() {
  for (OpenFile& file : Files()) {
    // Closing drops the shared lock, so later pruning may remove the file.
    if (file.descriptor >= 0) close(file.descriptor);
    file = OpenFile{};
  }
}

std::optional<UndoRecord> ReadUndoFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line) || line != kFirstLine) return std::nullopt;
  UndoRecord record;
  record.file = path;
  while (std::getline(in, line)) {
    if (in.eof()) break;  // no line end: cut short while it was written
    const auto space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "disk") {
      record.disk = Unescape(value);
    } else if (key == "drive") {
      record.drive = value;
    } else if (key == "size") {
      record.size = std::strtoull(value.c_str(), nullptr, 10);
    } else if (key == "geometry") {
      record.geometry = value;
    } else if (key == "time") {
      record.time = value;
    } else if (key == "command") {
      record.commands.push_back(Unescape(value));
    } else if (key == "not-kept") {
      record.notKept.push_back(Unescape(value));
    } else if (key == "old" || key == "left") {
      const auto split = value.find(' ');
      if (split == std::string::npos) continue;
      char* end = nullptr;
      const long long sector = std::strtoll(value.c_str(), &end, 10);
      // The sector number must reach exactly to the space and be non-negative; malformed lines are
      // skipped.
      if (end != value.c_str() + split || sector < 0) continue;
      const std::string data = value.substr(split + 1);
      if (key == "old") {
        UndoSector entry;
        // The first "old" line for a sector wins; later ones are ignored.
        if (!FromHex(data, entry.old) || record.sectors.contains(sector)) continue;
        record.sectors[sector] = entry;
      } else if (auto found = record.sectors.find(sector); found != record.sectors.end() && data.size() == 64) {
        found->second.left.push_back(data);
      }
    }
  }
  return record;
}

std::vector<std::filesystem::path> UndoFiles() {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // A missing folder gives an empty list through the error code.
  for (const auto& entry : std::filesystem::directory_iterator(UndoFolder(), error)) {
    if (entry.path().extension() == UndoFileExtension) files.push_back(entry.path());
  }
  // Names begin with the time in UTC: their order is the order of the runs.
  std::sort(files.begin(), files.end());
  return files;
}

// With hashes [h1, h2], current bytes hashing to h2 or h1 pass, and the old bytes do not; with
// only [h1], h1 or the old bytes pass; with none, only the old bytes pass.
bool HoldsWhatTheRunLeft(const UndoSector& sector, std::span<const std::uint8_t> current) {
  const std::string hash = Sha256Hex(current);
  if (sector.left.empty()) return hash == Sha256Hex(sector.old);
  if (hash == sector.left.back()) return true;
  const std::string before = sector.left.size() >= 2 ? sector.left[sector.left.size() - 2] : Sha256Hex(sector.old);
  return hash == before;
}

}  // namespace talverin
