#include "tables/profile_file.h"

// Table files hold OEM bytes: no character conversion, bytes in and out as they are. The
// library's templates are instantiated here, the one place that uses them.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <fstream>
#include <iterator>

namespace talverin {

struct ProfileFile::Data {
  // Section and key names are compared without case.
  // Every line of a repeated key is kept, so that readers see the first one as the Windows
  // reader does (SimpleIni alone keeps the last).
  CSimpleIniA ini{/*isUtf8=*/false, /*multiKey=*/true, /*multiLine=*/false};
  // Lines are written "Key=Value", as the private-profile writer of Windows writes them.
  Data() { ini.SetSpaces(false); }

  // The value as the Windows reader gives it: of several lines with the key, the first; a
  // value enclosed in a pair of equal quotation marks (" or ') without them.
  std::optional<std::string> Lookup(const std::string& section, const std::string& key) const {
    CSimpleIniA::TNamesDepend values;
    if (!ini.GetAllValues(section.c_str(), key.c_str(), values) || values.empty()) return std::nullopt;
    const auto first = std::min_element(values.begin(), values.end(),
                                        [](const auto& a, const auto& b) { return a.nOrder < b.nOrder; });
    std::string value = first->pItem;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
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
  return data_->Lookup(section, key).value_or(fallback);
}

long ProfileFile::GetInteger(const std::string& section, const std::string& key, long fallback) const {
  const std::optional<std::string> text = data_->Lookup(section, key);
  if (!text) return fallback;
  const char* value = text->c_str();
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

namespace {

// A value that the reader would not give back as it is (spaces at an end would be trimmed,
// a pair of enclosing quotation marks dropped) is written in quotation marks, which both
// this reader and the Windows one take off again.
std::string Quoted(const std::string& value) {
  if (value.empty()) return value;
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  const bool enclosed = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
  if (isBlank(value.front()) || isBlank(value.back()) || enclosed) return '"' + value + '"';
  return value;
}

}  // namespace

void ProfileFile::SetString(const std::string& section, const std::string& key, const std::string& value) {
  // Replaces every line of the key by one, where the first one stood, spelt as the file
  // spells it.
  std::string name = key;
  CSimpleIniA::TNamesDepend keys;
  if (data_->ini.GetAllKeys(section.c_str(), keys)) {
    for (const auto& entry : keys) {
      if (!CSimpleIniA::Entry::KeyOrder()(entry, CSimpleIniA::Entry(key.c_str())) &&
          !CSimpleIniA::Entry::KeyOrder()(CSimpleIniA::Entry(key.c_str()), entry)) {
        name = entry.pItem;
        break;
      }
    }
  }
  data_->ini.SetValue(section.c_str(), name.c_str(), Quoted(value).c_str(), nullptr, /*forceReplace=*/true);
}

void ProfileFile::DeleteKey(const std::string& section, const std::string& key) {
  data_->ini.Delete(section.c_str(), key.c_str(), /*removeEmptySection=*/false);
}

void ProfileFile::DeleteSection(const std::string& section) { data_->ini.Delete(section.c_str(), nullptr); }

}  // namespace talverin
