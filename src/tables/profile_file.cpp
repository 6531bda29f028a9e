#include "tables/profile_file.h"

// Table files hold OEM bytes: no character conversion, bytes in and out as they are. The
// library's templates are instantiated here, the one place that uses them.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cctype>
#include <fstream>
#include <iterator>

namespace talverin {

struct ProfileFile::Data {
  // Section and key names are compared without case.
  CSimpleIniA ini{/*isUtf8=*/false, /*multiKey=*/false, /*multiLine=*/false};
  // Lines are written "Key=Value", as the private-profile writer of Windows writes them.
  Data() { ini.SetSpaces(false); }
};

ProfileFile::ProfileFile() : data_(std::make_unique<Data>()) {}
ProfileFile::~ProfileFile() = default;

bool ProfileFile::Load(const std::filesystem::path& file) {
  data_->ini.Reset();
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error || size > ProfileFileSizeLimit) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return data_->ini.LoadData(bytes.data(), bytes.size()) >= 0;
}

bool ProfileFile::Save(const std::filesystem::path& file) const {
  std::string text;
  if (data_->ini.Save(text, /*addSignature=*/false) < 0) return false;
  // CR LF line ends; SimpleIni puts two empty lines between sections, one is enough (values
  // and comments hold no empty lines, so nothing else is lost).
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 8);
  int newlinesInARow = 0;
  for (char c : text) {
    if (c == '\n') {
      if (++newlinesInARow > 2) continue;
      crlf += '\r';
    } else {
      newlinesInARow = 0;
    }
    crlf += c;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(crlf.data(), static_cast<std::streamsize>(crlf.size()));
  out.flush();
  return static_cast<bool>(out);
}

std::string ProfileFile::GetString(const std::string& section, const std::string& key,
                                   const std::string& fallback) const {
  const char* value = data_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
  return value ? std::string(value) : fallback;
}

long ProfileFile::GetInteger(const std::string& section, const std::string& key, long fallback) const {
  const char* value = data_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
  if (!value) return fallback;
  // The whole (trimmed) value must be a number: an optional sign and decimal digits. Anything
  // else - empty, words, "12abc", a number too large for 32 bits - is a text the reader does
  // not recognise and gives the fallback, so that it leaves the caller's default in place.
  const char* p = value;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*p))) return fallback;
  long result = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    result = result * 10 + (*p - '0');
    if (result > 2147483647L) return fallback;
  }
  if (*p != '\0') return fallback;
  return negative ? -result : result;
}

void ProfileFile::SetString(const std::string& section, const std::string& key, const std::string& value) {
  data_->ini.SetValue(section.c_str(), key.c_str(), value.c_str());
}

void ProfileFile::DeleteKey(const std::string& section, const std::string& key) {
  data_->ini.Delete(section.c_str(), key.c_str(), /*removeEmptySection=*/false);
}

void ProfileFile::DeleteSection(const std::string& section) { data_->ini.Delete(section.c_str(), nullptr); }

}  // namespace talverin
