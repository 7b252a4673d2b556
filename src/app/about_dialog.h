// SPDX-License-Identifier: MIT
// The about box: the program's name, version and copyright.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace pulsedex::app {

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent = nullptr);

  // The widgets by role; each keeps its designer name as its objectName (docs/window-names.md).
  QFrame* frame_;
  QLabel* icon_;
  QLabel* product_name_;
  QLabel* description_;
  QLabel* copyright_;
  QPushButton* ok_button_;
  QLabel* description_end_;

 public Q_SLOTS:
  void OnOk();

 protected:
  void showEvent(QShowEvent* event) override;
};

// The 32 x 32 picture of the about box.
QPixmap ProgramIconPixmap();

}  // namespace pulsedex::app
