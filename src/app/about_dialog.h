// SPDX-License-Identifier: MIT
// Unit `about`: the about box.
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

  // Components, in the form's declaration order.
  QFrame* frame_;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Copyright;
  QPushButton* OKButton;
  QLabel* version_continued_;

 public Q_SLOTS:
  void OnOk();

 protected:
  void showEvent(QShowEvent* event) override;
};

// The unit-level instance, created hidden at start.
extern AboutDialog* AboutBox;

// The 32 x 32 picture of the about box.
QPixmap ProgramIconPixmap();

}  // namespace pulsedex::app
