// The program password: asked for at start-up (TFPassword) and changed from the main
// window (TFNewPassword). Neither stores anything; the main window compares and stores
// through the document.
#pragma once

#include <QDialog>
#include <string>

#include "ui/help_topics.h"

class QLineEdit;

namespace talverin {

class TBootstrap;


class TFPassword : public QDialog {
  Q_OBJECT

 public:
  explicit TFPassword(QWidget* parent = nullptr);
  void done(int result) override;

  // What was typed, OEM text; set when the dialog closes, by OK and Cancel alike.
  std::string Password;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* field_;
  int helpTopic_ = help_topic::Password;
};

class TFNewPassword : public QDialog {
  Q_OBJECT

 public:
  explicit TFNewPassword(QWidget* parent = nullptr);
  // OK checks the old password and the repetition first; the dialog stays open on a fault.
  void accept() override;
  void done(int result) override;

  TBootstrap* Document = nullptr;
  // The new password after OK (empty: no password), OEM text.
  std::string NewPassword;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* old_;
  QLineEdit* new1_;
  QLineEdit* new2_;
  int helpTopic_ = help_topic::Password;
};

}  // namespace talverin
