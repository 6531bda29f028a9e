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
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') crlf += '\r';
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
  const char* p = value;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  long result = 0;
  // Saturate instead of overflowing: a huge number is just out of range for every caller.
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    if (result < 100000000000L) result = result * 10 + (*p - '0');
  }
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
