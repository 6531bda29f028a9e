#include "ui/help_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPointer>
#include <QKeyEvent>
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

// Esc closes the help, as it closes the program's dialogs.
class HelpBrowser : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
      close();
      return;
    }
    QTextBrowser::keyPressEvent(event);
  }
};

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
  // Help asked for in a modal dialog belongs to that dialog: a window of its own would be
  // blocked until the dialog closes.
  QWidget* owner = QApplication::activeModalWidget();
  if (browser && browser->parentWidget() != owner) delete browser;
  if (!browser) {
    browser = new HelpBrowser(owner);
    browser->setWindowFlag(Qt::Window);
    browser->setObjectName("HelpWindow");
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->setWindowTitle(QStringLiteral("TALVERIN Help"));
    browser->setOpenExternalLinks(true);
    const QFontMetrics metrics(browser->font());
    browser->resize(metrics.averageCharWidth() * 120, metrics.lineSpacing() * 46);
    // The manual is HTML whatever its file name says.
    browser->setSource(QUrl::fromLocalFile(HelpFilePath()), QTextDocument::HtmlResource);
  }
  browser->show();
  browser->raise();
  browser->activateWindow();
  // After show: the anchor's place depends on the width the text is laid out in.
  browser->scrollToAnchor(AnchorOf(topic));
}

void SetHelpHandler(HelpHandler handler) { Handler() = std::move(handler); }

}  // namespace talverin
