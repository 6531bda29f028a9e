// The one message box of the window mode. Tests replace what it shows with a script of
// answers (SetMessageDialogHandler), so that every flow runs without a person.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>

namespace talverin {

enum class MessageKind { Warning, Error, Information, Confirmation, Plain };

// Buttons asked for, as a set; the box offers Yes/No/Cancel, Yes/No, OK/Cancel or OK.
enum MessageButton : unsigned { ButtonYes = 1, ButtonNo = 2, ButtonOk = 4, ButtonCancel = 8 };
inline constexpr unsigned ButtonsYesNoCancel = ButtonYes | ButtonNo | ButtonCancel;

// The pressed button, in the codes callers compare with.
inline constexpr int ResultOk = 1;
inline constexpr int ResultCancel = 2;
inline constexpr int ResultYes = 6;
inline constexpr int ResultNo = 7;

// `text` is already window text.
int MessageDialog(const QString& text, MessageKind kind, unsigned buttons);

// The title a box of that kind carries ("Warning", ..., the application title).
QString MessageCaption(MessageKind kind);

// The error box for a file that could not be written (folder missing, disk full, no right).
void ReportUnwritableFile(const std::filesystem::path& file);

using MessageDialogHandler = std::function<int(const QString& text, MessageKind kind, unsigned buttons)>;
// Replaces the box; an empty handler restores it.
void SetMessageDialogHandler(MessageDialogHandler handler);

}  // namespace talverin
