// SPDX-License-Identifier: MIT
#include "app/about_dialog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include "app/program_icon.xpm.h"
#include "app/window_font.h"
#include "core/version.h"

namespace pulsedex::app {

TAboutBox* AboutBox = nullptr;

QPixmap ProgramIconPixmap() { return QPixmap(kProgramIconXpm); }

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("О программе"));
  setFont(WindowFont());
  setFixedSize(298, 213);
  setSizeGripEnabled(false);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(8, 8, 281, 161);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setLineWidth(2);

  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIcon->setGeometry(8, 8, 65, 57);
  ProgramIcon->setPixmap(ProgramIconPixmap());
  ProgramIcon->setScaledContents(true);  // stretched to the image's size

  // "v 1.00 b" for 1.0.0: the build's version in the box's own form.
  ProductName = new QLabel(QStringLiteral("Pulsedex - v %1.%2%3 b")
                               .arg(kVersionMajor)
                               .arg(kVersionMinor)
                               .arg(kVersionPatch),
                           Panel1);
  ProductName->setObjectName(QStringLiteral("ProductName"));
  ProductName->setGeometry(88, 16, 116, 13);
  QFont bold = WindowFont();
  bold.setBold(true);
  ProductName->setFont(bold);

  Version = new QLabel(QStringLiteral("Программа для построения"), Panel1);
  Version->setObjectName(QStringLiteral("Version"));
  Version->setGeometry(88, 40, 142, 13);

  Copyright = new QLabel(QStringLiteral("© 2026 Pulsedex developers"), Panel1);
  Copyright->setObjectName(QStringLiteral("Copyright"));
  Copyright->setGeometry(8, 80, 168, 13);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(111, 180, 75, 25);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);

  Label1 = new QLabel(QStringLiteral("временных диаграмм"), Panel1);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(88, 56, 111, 13);

  for (QLabel* label : {ProductName, Version, Copyright, Label1}) {
    label->setMinimumWidth(label->sizeHint().width());
    label->resize(std::max(label->width(), label->sizeHint().width()), label->height() + 2);
  }
}

void TAboutBox::OKButtonClick() { done(1); }

void TAboutBox::showEvent(QShowEvent* event) {
  // Centred on the screen whenever it is shown.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
  }
  QDialog::showEvent(event);
}

}  // namespace pulsedex::app
