// Runs disk images in qemu-system-i386 (SeaBIOS, TCG, headless) for the boot tests: what
// the booted test sectors print on the debug port, what a booted loader prints on the first
// serial port, the text screen, and keys through QMP.
// Header-only, since the test folder builds its *_test.cpp files only.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace talverin::testing {

// One hard disk of the emulated machine, with the geometry the BIOS is to use when given
// (cylinders, heads up to 16, sectors), so that CHS addresses mean the same to both sides.
struct QemuDisk {
  std::filesystem::path image;
  std::optional<std::array<int, 3>> geometry;
};

struct QemuOptions {
  std::vector<QemuDisk> disks;             // 0x80, 0x81, ...
  std::optional<std::filesystem::path> floppy;  // drive A:
  bool bootFromFloppy = false;
};

class QemuMachine {
 public:
  // Every run ends after this at the latest, whatever the guest does.
  static constexpr std::chrono::seconds kHardLimit{10};

  QemuMachine(const std::filesystem::path& folder, const QemuOptions& options)
      : folder_(folder), started_(std::chrono::steady_clock::now()) {
    // What an earlier run in the same folder sent must not count for this one.
    std::filesystem::remove(folder / "serial.log");
    std::vector<std::string> args = {"qemu-system-i386", "-machine", "pc", "-accel", "tcg", "-m", "32",
                                     "-display", "none", "-no-reboot", "-net", "none",
                                     "-serial", "file:" + (folder / "serial.log").string(),
                                     "-parallel", "none", "-monitor", "none",
                                     "-debugcon", "file:" + (folder / "debug.log").string(),
                                     "-device", "isa-debug-exit,iobase=0xf4,iosize=4",
                                     "-chardev", "file,id=bios,path=" + (folder / "bios.log").string(),
                                     "-device", "isa-debugcon,iobase=0x402,chardev=bios",
                                     "-qmp", "unix:" + SocketPath().string() + ",server=on,wait=off"};
    for (std::size_t i = 0; i < options.disks.size(); ++i) {
      const auto& disk = options.disks[i];
      const std::string id = "disk" + std::to_string(i);
      args.push_back("-drive");
      args.push_back("file=" + disk.image.string() + ",format=raw,if=none,id=" + id);
      std::string device = "ide-hd,drive=" + id + ",bus=ide." + std::to_string(i / 2) + ",unit=" + std::to_string(i % 2);
      if (disk.geometry) {
        device += ",cyls=" + std::to_string((*disk.geometry)[0]) + ",heads=" + std::to_string((*disk.geometry)[1]) +
                  ",secs=" + std::to_string((*disk.geometry)[2]) + ",bios-chs-trans=none";
      }
      args.push_back("-device");
      args.push_back(device);
    }
    if (options.floppy) {
      args.push_back("-drive");
      args.push_back("file=" + options.floppy->string() + ",format=raw,if=floppy,index=0");
    }
    args.push_back("-boot");
    args.push_back(options.bootFromFloppy ? "order=a" : "order=c");

    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("cannot start qemu-system-i386");
    if (pid_ == 0) {
      // The emulator must not outlive a test that crashed.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }

  ~QemuMachine() {
    if (socket_ >= 0) close(socket_);
    Stop();
  }

  QemuMachine(const QemuMachine&) = delete;
  QemuMachine& operator=(const QemuMachine&) = delete;

  // Waits until the emulator ends (a test sector exits through isa-debug-exit). False when
  // the time limit came first; the emulator still runs then, so that its screen can be read.
  bool WaitForExit() {
    while (Running()) {
      if (TimeUp()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // Waits until the text screen holds `text`; false when the emulator ended or the limit came.
  bool WaitForScreen(const std::string& text) {
    return WaitForScreen([&](const std::string& screen) { return screen.find(text) != std::string::npos; });
  }
  bool WaitForScreen(const std::function<bool(const std::string&)>& condition) {
    while (!TimeUp() && Running()) {
      if (auto screen = ScreenText(); screen && condition(*screen)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  }

  // Waits until the first serial port has sent `text`; false when the emulator ended or the
  // limit came first.
  bool WaitForSerial(const std::string& text) {
    while (!TimeUp() && Running()) {
      if (SerialOutput().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return SerialOutput().find(text) != std::string::npos;
  }

  // The 80 x 25 text screen as 25 lines of 80 characters joined by "\n".
  std::optional<std::string> ScreenText() {
    auto cells = ScreenCells();
    if (!cells) return std::nullopt;
    std::string text;
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) text += static_cast<char>((*cells)[(row * 80 + column) * 2]);
      text += '\n';
    }
    return text;
  }

  // Characters and attributes of the text screen (4000 bytes).
  std::optional<std::vector<std::uint8_t>> ScreenCells() {
    const auto file = folder_ / "screen.bin";
    std::filesystem::remove(file);
    if (!Command(R"({"execute":"pmemsave","arguments":{"val":753664,"size":4000,"filename":")" + file.string() +
                 R"("}})")) {
      return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != 4000) return std::nullopt;
    return bytes;
  }

  // Presses and releases keys, one after the other; each is a QEMU key code name ("ret",
  // "down", "a") or several joined by "-" that are held together ("alt-b").
  bool SendKeys(const std::vector<std::string>& keys) {
    for (const auto& key : keys) {
      std::string list;
      std::stringstream parts(key);
      std::string part;
      while (std::getline(parts, part, '-')) {
        if (part.empty()) part = "minus";
        list += std::string(list.empty() ? "" : ",") + R"({"type":"qcode","data":")" + part + R"("})";
      }
      if (!Command(R"({"execute":"send-key","arguments":{"keys":[)" + list + R"(],"hold-time":30}})")) return false;
      // Give the guest's keyboard handler time to take each key out of the controller.
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    return true;
  }

  std::string DebugOutput() const { return ReadText(folder_ / "debug.log"); }
  std::string BiosLog() const { return ReadText(folder_ / "bios.log"); }
  std::string SerialOutput() const { return ReadText(folder_ / "serial.log"); }

  // Stops the emulator (if it still runs).
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

 private:
  std::filesystem::path SocketPath() const { return folder_ / "qmp.sock"; }

  bool TimeUp() const { return std::chrono::steady_clock::now() - started_ > kHardLimit; }

  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }

  static std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  bool Connect() {
    if (socket_ >= 0) return true;
    while (!TimeUp() && Running()) {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string path = SocketPath().string();
      path.copy(address.sun_path, sizeof(address.sun_path) - 1);
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        timeval timeout{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        socket_ = fd;
        // The greeting, then capability negotiation, which every session needs first.
        if (ReadReply().empty()) return Disconnect();
        if (!Send(R"({"execute":"qmp_capabilities"})") || ReadReply().find("\"return\"") == std::string::npos) {
          return Disconnect();
        }
        return true;
      }
      close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  bool Disconnect() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    return false;
  }

  bool Send(const std::string& line) {
    const std::string data = line + "\n";
    // MSG_NOSIGNAL: an emulator that has just ended must not end the test process too.
    return send(socket_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
  }

  // The next reply line that is not an asynchronous event.
  std::string ReadReply() {
    while (true) {
      const auto newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        if (line.find("\"event\"") != std::string::npos) continue;
        return line;
      }
      char chunk[4096];
      const ssize_t got = read(socket_, chunk, sizeof(chunk));
      if (got <= 0) return {};
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  bool Command(const std::string& json) {
    if (!Connect()) return false;
    if (!Send(json)) return Disconnect();
    return ReadReply().find("\"return\"") != std::string::npos;
  }

  std::filesystem::path folder_;
  std::chrono::steady_clock::time_point started_;
  pid_t pid_ = -1;
  int socket_ = -1;
  std::string buffer_;
};

}  // namespace talverin::testing
