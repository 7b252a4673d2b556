// SPDX-License-Identifier: MIT
#include "app/help_window.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace pulsedex::app {

// Shows a help page built into the program's resources in a window that leaves the rest of the
// program usable. Its single button goes through the dialog's reject, the same way out as Escape.
HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("Справка - Pulsedex"));
  // Read beside the work, not instead of it.
  setModal(false);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("HelpText"));
  // Web links go to the desktop's browser, as QTextBrowser does not load them itself.
  browser_->setOpenExternalLinks(true);
  browser_->setSource(QUrl(QStringLiteral("qrc:/help/help.html")));
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* close = buttons->addButton(QStringLiteral("&Закрыть"), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("HelpCloseButton"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  layout->addWidget(buttons);
  resize(640, 600);
}

QString HelpWindow::Text() const { return browser_->toPlainText(); }

}  // namespace pulsedex::app
