#include "ui/key_events.h"

#include <QKeyEvent>
#include <array>
#include <string_view>
#include <utility>

#include "ui/window_text.h"

namespace talverin {
namespace {

using KeyRow = std::pair<int, std::uint8_t>;

// The set-1 codes of the keys of a US keyboard, for platforms that report no native code.
constexpr std::array<KeyRow, 68> QtKeyScanCodes = {{
    {Qt::Key_Escape, 0x01},     {Qt::Key_1, 0x02},          {Qt::Key_Exclam, 0x02},     {Qt::Key_2, 0x03},
    {Qt::Key_At, 0x03},         {Qt::Key_3, 0x04},          {Qt::Key_NumberSign, 0x04}, {Qt::Key_4, 0x05},
    {Qt::Key_Dollar, 0x05},     {Qt::Key_5, 0x06},          {Qt::Key_Percent, 0x06},    {Qt::Key_6, 0x07},
    {Qt::Key_AsciiCircum, 0x07}, {Qt::Key_7, 0x08},         {Qt::Key_Ampersand, 0x08},  {Qt::Key_8, 0x09},
    {Qt::Key_Asterisk, 0x09},   {Qt::Key_9, 0x0A},          {Qt::Key_ParenLeft, 0x0A},  {Qt::Key_0, 0x0B},
    {Qt::Key_ParenRight, 0x0B}, {Qt::Key_Minus, 0x0C},      {Qt::Key_Underscore, 0x0C}, {Qt::Key_Equal, 0x0D},
    {Qt::Key_Plus, 0x0D},       {Qt::Key_Backspace, 0x0E},  {Qt::Key_Tab, 0x0F},        {Qt::Key_Backtab, 0x0F},
    {Qt::Key_BracketLeft, 0x1A}, {Qt::Key_BraceLeft, 0x1A}, {Qt::Key_BracketRight, 0x1B}, {Qt::Key_BraceRight, 0x1B},
    {Qt::Key_Return, 0x1C},     {Qt::Key_Enter, 0x1C},      {Qt::Key_Control, 0x1D},    {Qt::Key_Semicolon, 0x27},
    {Qt::Key_Colon, 0x27},      {Qt::Key_Apostrophe, 0x28}, {Qt::Key_QuoteDbl, 0x28},   {Qt::Key_QuoteLeft, 0x29},
    {Qt::Key_AsciiTilde, 0x29}, {Qt::Key_Shift, 0x2A},      {Qt::Key_Backslash, 0x2B},  {Qt::Key_Bar, 0x2B},
    {Qt::Key_Comma, 0x33},      {Qt::Key_Less, 0x33},       {Qt::Key_Period, 0x34},     {Qt::Key_Greater, 0x34},
    {Qt::Key_Slash, 0x35},      {Qt::Key_Question, 0x35},   {Qt::Key_Print, 0x37},      {Qt::Key_Alt, 0x38},
    {Qt::Key_Space, 0x39},      {Qt::Key_CapsLock, 0x3A},   {Qt::Key_NumLock, 0x45},    {Qt::Key_ScrollLock, 0x46},
    {Qt::Key_Home, 0x47},       {Qt::Key_Up, 0x48},         {Qt::Key_PageUp, 0x49},     {Qt::Key_Left, 0x4B},
    {Qt::Key_Clear, 0x4C},      {Qt::Key_Right, 0x4D},      {Qt::Key_End, 0x4F},        {Qt::Key_Down, 0x50},
    {Qt::Key_PageDown, 0x51},   {Qt::Key_Insert, 0x52},     {Qt::Key_Delete, 0x53},     {Qt::Key_F11, 0x57},
}};

// The numeric pad, where the same Qt keys stand for other scan codes.
constexpr std::array<KeyRow, 16> KeypadScanCodes = {{
    {Qt::Key_7, 0x47}, {Qt::Key_8, 0x48}, {Qt::Key_9, 0x49}, {Qt::Key_Minus, 0x4A},
    {Qt::Key_4, 0x4B}, {Qt::Key_5, 0x4C}, {Qt::Key_6, 0x4D}, {Qt::Key_Plus, 0x4E},
    {Qt::Key_1, 0x4F}, {Qt::Key_2, 0x50}, {Qt::Key_3, 0x51}, {Qt::Key_0, 0x52},
    {Qt::Key_Period, 0x53}, {Qt::Key_Comma, 0x53}, {Qt::Key_Asterisk, 0x37}, {Qt::Key_Slash, 0x35},
}};

// Evdev codes above 88 whose keys the PC reports with an 0xE0 prefix and a set-1 code.
constexpr std::array<std::pair<unsigned, std::uint8_t>, 15> ExtendedEvdevCodes = {{
    {96, 0x1C},   // numeric pad Enter
    {97, 0x1D},   // right Ctrl
    {98, 0x35},   // numeric pad /
    {99, 0x37},   // Print Screen
    {100, 0x38},  // right Alt
    {102, 0x47}, {103, 0x48}, {104, 0x49}, {105, 0x4B}, {106, 0x4D},
    {107, 0x4F}, {108, 0x50}, {109, 0x51}, {110, 0x52}, {111, 0x53},
}};

// Letter rows of the US keyboard and the scan code of each row's first key.
constexpr std::array<std::pair<std::string_view, std::uint8_t>, 3> LetterRows = {{
    {"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}}};

template <typename Rows, typename Key>
std::uint8_t Lookup(const Rows& rows, Key key) {
  for (const auto& [rowKey, code] : rows) {
    if (rowKey == key) return code;
  }
  return 0;
}

std::uint8_t ScanCodeOfQtKey(int key, bool keypad) {
  if (keypad) {
    if (const std::uint8_t code = Lookup(KeypadScanCodes, key)) return code;
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    for (const auto& [letters, first] : LetterRows) {
      const auto at = letters.find(static_cast<char>(key));
      if (at != std::string_view::npos) return static_cast<std::uint8_t>(first + at);
    }
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F10) return static_cast<std::uint8_t>(0x3B + (key - Qt::Key_F1));
  if (key == Qt::Key_F12) return 0x58;
  return Lookup(QtKeyScanCodes, key);
}

// The character the key types, as the keyboard translation of the other platform gives it:
// control characters for Ctrl with a letter, none for the keys that type nothing.
std::uint8_t CharacterOf(const QKeyEvent& event, bool ctrl, bool shift) {
  const int key = event.key();
  switch (key) {
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Backspace: return ctrl ? 0x7F : 0x08;
    case Qt::Key_Return:
    case Qt::Key_Enter: return ctrl ? 0x0A : 0x0D;
    default: break;
  }
  // Cursor, function, lock and modifier keys.
  if (key >= Qt::Key_Escape) return 0;
  if (ctrl) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint8_t>(key - Qt::Key_A + 1);
    switch (key) {
      case Qt::Key_BracketLeft: return 0x1B;
      case Qt::Key_Backslash: return 0x1C;
      case Qt::Key_BracketRight: return 0x1D;
      case Qt::Key_AsciiCircum: return 0x1E;
      case Qt::Key_Minus:
      case Qt::Key_Underscore: return 0x1F;
      case Qt::Key_Space: return 0x20;
      default: return 0;
    }
  }
  QString text = event.text();
  // Synthetic events may come without text; printable Qt keys are their Latin-1 character.
  if (text.isEmpty() && key >= Qt::Key_Space && key <= 0xFF) {
    text = QChar(key);
    text = shift ? text.toUpper() : text.toLower();
  }
  if (text.isEmpty() || text[0].unicode() < 0x20) return 0;
  const std::string oem = OemText(text.left(1));
  // A character the OEM code page lacks comes back as "?": the key types nothing storable.
  if (oem.size() != 1 || (oem[0] == '?' && text[0] != u'?')) return 0;
  return static_cast<std::uint8_t>(oem[0]);
}

bool& ScrollLockState() {
  static bool on = false;
  return on;
}

}  // namespace

std::uint8_t ScanCodeOf(const QKeyEvent& event) {
  const quint32 native = event.nativeScanCode();
  if (native > 8) {
    const quint32 evdev = native - 8;
    if (evdev <= 88) return static_cast<std::uint8_t>(evdev);
    if (const std::uint8_t code = Lookup(ExtendedEvdevCodes, evdev)) return code;
  }
  return ScanCodeOfQtKey(event.key(), event.modifiers() & Qt::KeypadModifier);
}

KeyPress KeyPressOf(const QKeyEvent& event) {
  KeyPress press;
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  press.Shift = modifiers & Qt::ShiftModifier;
  press.Ctrl = modifiers & Qt::ControlModifier;
  press.Alt = modifiers & Qt::AltModifier;
  press.ScanCode = ScanCodeOf(event);
  press.Character = CharacterOf(event, press.Ctrl && !press.Alt, press.Shift);
  return press;
}

bool IsModifierKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch: return true;
    default: return false;
  }
}

bool ScrollLockMode() { return ScrollLockState(); }
void SetScrollLockMode(bool on) { ScrollLockState() = on; }

}  // namespace talverin
