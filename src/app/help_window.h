// SPDX-License-Identifier: MIT
// The help page inside the program, the same text that is installed beside the documentation.
#pragma once

#include <QDialog>

class QTextBrowser;

namespace pulsedex::app {

class HelpWindow : public QDialog {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent = nullptr);

  // The page as plain text.
  QString Text() const;

 private:
  QTextBrowser* browser_;
};

}  // namespace pulsedex::app
