// The one way the lower layers fail: the process ends with the error's code.
#pragma once

#include <functional>
#include <string>

namespace talverin {

namespace fatal {
inline constexpr int ReadFailed = 100;
inline constexpr int WriteFailed = 101;
inline constexpr int GeometryFailed = 152;
inline constexpr int StoredSizeDiffers = 154;
inline constexpr int LinkNotCylinderAligned = 157;
inline constexpr int AddressOutsideGeometry = 158;
inline constexpr int InvalidDriveOrRow = 201;
inline constexpr int TemplateTooLarge = 204;
inline constexpr int NoTransferOpen = 210;
inline constexpr int AbstractOperation = 211;
inline constexpr int TemplateMissing = 216;
inline constexpr int AlreadyInstalled = 240;
inline constexpr int NotInstalled = 241;
inline constexpr int NoneInstalled = 244;
}  // namespace fatal

// Ends the process with exit code `code`: "Runtime error NNN" and `what` (one line saying
// what failed) on stderr, or through the handler a window front end installs. Disks are
// flushed but nothing more is written to them.
[[noreturn]] void FatalError(int code, const std::string& what);

// A front end may show the error its own way before the process ends; the handler must
// return, after which the process exits with the code.
using FatalErrorHandler = std::function<void(int code, const std::string& what)>;
void SetFatalErrorHandler(FatalErrorHandler handler);

// While alive, names what the program was working on (an entry, a table) in the line that
// FatalError prints: "... (while reading entry 2 of the MBR of disk 0x80)".
class FatalErrorContext {
 public:
  explicit FatalErrorContext(std::string description);
  ~FatalErrorContext();
  FatalErrorContext(const FatalErrorContext&) = delete;
  FatalErrorContext& operator=(const FatalErrorContext&) = delete;

 private:
  std::string previous_;
};

}  // namespace talverin
