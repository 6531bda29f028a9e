// The command-line mode: the switches, run in order against the one document, reported as
// lines of text and through the exit code.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bootmgr/bootstrap.h"
#include "tables/table.h"

namespace talverin {

// The process exit code: each operation sets it, Error sets it to 0.
int ExitCode();
void SetExitCode(int code);

class TCommandLine {
 public:
  // Creates the document, scans for /Hidden, shows the banner and checks the program
  // password. `parameters` are the command-line arguments as typed (UTF-8).
  explicit TCommandLine(std::vector<std::string> parameters);
  // Writes the document back; then restarts the machine when /Reboot was given.
  virtual ~TCommandLine();
  TCommandLine(const TCommandLine&) = delete;
  TCommandLine& operator=(const TCommandLine&) = delete;

  virtual void ShowBanner();
  virtual void InitMbr(DriveNumber disk);
  virtual void ClearDisk(DriveNumber disk);
  virtual void ClearMbr(DriveNumber disk);
  virtual void InstallBootManager(DriveNumber disk);
  virtual void UninstallBootManager(DriveNumber disk);
  virtual void ShowStatus(DriveNumber disk);
  virtual void ShowTable(TableKind kind, DriveNumber disk);
  virtual void ActivatePartition(int row, DriveNumber disk);
  virtual void AddPartition(const std::string& argument, DriveNumber disk);
  virtual void PartitionSwitch(const std::string& argument, DriveNumber disk);
  virtual void ActivateBootimage(int index);
  virtual void LoadBootimageTable(const std::string& fileName);
  virtual void BootimageSwitch(const std::string& argument);
  virtual void TimeSwitch(const std::string& argument);
  virtual void RequestReboot();
  virtual void ShowHelp();
  // "Error: " and the text; the run fails: exit code 0, no further switch runs.
  virtual void Error(const std::string& text);
  virtual bool IsOption(const std::string& option, const std::string& name, std::size_t minimumLength) const;
  struct Parameter {
    std::string Option;
    std::string Argument;
    DriveNumber Disk = NoDisk;
  };
  virtual Parameter ParseParameter(const std::string& text);
  virtual void ExecuteOption(const std::string& option, const std::string& argument, DriveNumber disk);
  // OEM text, converted for the terminal; nothing with /Hidden.
  virtual void WriteLine(const std::string& text);
  virtual void Execute();
  virtual void RestartSystem();

  void PasswordSwitch(const std::string& argument);
  void RunScript(const std::string& fileName);

  bool HiddenMode = false;
  std::unique_ptr<TBootstrap> Document;
  bool Failed = false;
  bool RebootRequested = false;
  bool PasswordAccepted = false;

 protected:
  // For a variant whose overrides take part in the construction steps already (its banner,
  // where its lines go): its own constructor calls Start().
  struct StartLater {};
  TCommandLine(std::vector<std::string> parameters, StartLater);
  // The construction steps: the document, the /Hidden scan, the banner, the password scan.
  void Start();
  // /ClearMBR on a disk without the boot manager: may its whole partition table go?
  virtual bool ConfirmClearDisk(DriveNumber disk);
  // Reads one answer line for a question; empty at the end of the input.
  virtual std::string ReadAnswer();
  // Waits for one key when standard input is a terminal.
  virtual void WaitForKey();

 private:
  template <typename Visit>
  void ForEachDiskOfRange(DriveNumber disk, Visit visit);
  bool Installed(DriveNumber disk) const;
  // Error "Disk drive does not exist!" for an absent disk.
  bool RequirePresent(DriveNumber disk);
  // WriteToDisk; a write the table refuses is an error of the run.
  bool WritePartitionTable(TPartitionTable& table);

  std::vector<std::string> parameters_;
  bool holdOutput_ = false;
  std::vector<std::string> heldLines_;
  int scriptDepth_ = 0;
};

}  // namespace talverin
