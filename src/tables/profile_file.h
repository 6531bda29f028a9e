// Table files in the INI format the program's Windows version reads and writes: section
// and key names compared without case, values trimmed, missing keys give the default,
// erasing a section or key keeps the rest of the file, "Key=Value" lines with CR LF ends.
// As the Windows reader does, a repeated key reads as its first line and a value in a pair
// of quotation marks reads without them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace talverin {

class ProfileFile {
 public:
  ProfileFile();
  ~ProfileFile();
  ProfileFile(const ProfileFile&) = delete;
  ProfileFile& operator=(const ProfileFile&) = delete;

  // Reads the file when it exists. A missing, unreadable or oversized file reads as empty;
  // the result says whether the file was read.
  bool Load(const std::filesystem::path& file);
  // Writes the whole file with CR LF line ends; false on a file error.
  bool Save(const std::filesystem::path& file) const;

  std::string GetString(const std::string& section, const std::string& key, const std::string& fallback = "") const;
  // The value as a decimal number (an optional sign first); `fallback` when the key is missing
  // or its value is not wholly such a number (empty, a word, trailing characters, more than
  // 32 bits): a text the reader does not recognise leaves the caller's default.
  long GetInteger(const std::string& section, const std::string& key, long fallback) const;
  // A value with spaces at an end, or enclosed in a pair of quotation marks, is written in
  // quotation marks, so that GetString gives it back as it was.
  void SetString(const std::string& section, const std::string& key, const std::string& value);
  void DeleteKey(const std::string& section, const std::string& key);
  void DeleteSection(const std::string& section);

 private:
  struct Data;
  std::unique_ptr<Data> data_;
};

// Files larger than this are not table files; reading them is refused instead of tried.
inline constexpr std::uintmax_t ProfileFileSizeLimit = 4 * 1024 * 1024;

}  // namespace talverin
