#include "ui/help_window.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

#include "disk/disk_access.h"

namespace talverin {
namespace {

HelpHandler& Handler() {
  static HelpHandler handler;
  return handler;
}

QString AnchorOf(int topic) { return topic == HelpContents ? QString("contents") : QString("topic-%1").arg(topic); }

QPointer<QTextBrowser>& Browser() {
  static QPointer<QTextBrowser> browser;
  return browser;
}

}  // namespace

QString HelpFilePath() {
  const QString besideProgram = QString::fromStdString((ProgramDirectory() / "VEZev.hlp").string());
  if (QFileInfo::exists(besideProgram)) return besideProgram;
  return QStringLiteral(TALVERIN_HELP_SOURCE);
}

QWidget* HelpWindow() { return Browser(); }

void ShowHelp(int topic) {
  if (Handler()) {
    Handler()(topic);
    return;
  }
  QPointer<QTextBrowser>& browser = Browser();
  if (!browser) {
    browser = new QTextBrowser;
    browser->setObjectName("HelpWindow");
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->setWindowTitle(QStringLiteral("TALVERIN Help"));
    browser->setOpenExternalLinks(true);
    browser->resize(720, 640);
    // The manual is HTML whatever its file name says.
    QUrl url = QUrl::fromLocalFile(HelpFilePath());
    browser->setSource(url, QTextDocument::HtmlResource);
  }
  browser->scrollToAnchor(AnchorOf(topic));
  browser->show();
  browser->raise();
  browser->activateWindow();
}

void SetHelpHandler(HelpHandler handler) { Handler() = std::move(handler); }

}  // namespace talverin
