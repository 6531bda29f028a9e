// The Info box: the program's name and version.
#pragma once

#include <QDialog>

namespace talverin {

inline constexpr const char* ProgramTitle = "TALVERIN Setup for Linux";
inline constexpr const char* ProgramVersion = "1.0";

class TFAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TFAbout(QWidget* parent = nullptr);
};

}  // namespace talverin
