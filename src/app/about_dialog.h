// SPDX-License-Identifier: MIT
// Unit `about`: the about box.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace pulsedex::app {

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  // Components, in the form's declaration order.
  QFrame* Panel1;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Copyright;
  QPushButton* OKButton;
  QLabel* Label1;

 public Q_SLOTS:
  void OKButtonClick();

 protected:
  void showEvent(QShowEvent* event) override;
};

// The unit-level instance, created hidden at start.
extern TAboutBox* AboutBox;

// The 32 x 32 picture of the about box.
QPixmap ProgramIconPixmap();

}  // namespace pulsedex::app
