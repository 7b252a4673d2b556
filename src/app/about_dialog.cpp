// SPDX-License-Identifier: MIT
#include "app/about_dialog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include "app/designer_names.h"
#include "app/program_icon.xpm.h"
#include "app/window_font.h"
#include "core/version.h"

namespace pulsedex::app {

// Builds the about box in code, at fixed pixel positions, from the compiled-in icon and the
// build's version numbers. The constructor creates every child widget once, and Qt's parent
// ownership frees them together with the dialog. Labels first get their design sizes, and a last
// pass widens them where the font in use needs more room. Each showing moves the box to the middle
// of the primary screen, and the OK button closes it through OnOk.
QPixmap ProgramIconPixmap() { return QPixmap(kProgramIconXpm); }

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("О программе"));
  setFont(WindowFont());
  setFixedSize(298, 213);
  setSizeGripEnabled(false);

  frame_ = new QFrame(this);
  frame_->setObjectName(QStringLiteral("Panel1"));
  frame_->setGeometry(8, 8, 281, 161);
  frame_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  frame_->setLineWidth(2);

  icon_ = new QLabel(frame_);
  icon_->setObjectName(QStringLiteral("ProgramIcon"));
  icon_->setGeometry(8, 8, 65, 57);
  icon_->setPixmap(ProgramIconPixmap());
  icon_->setScaledContents(true);  // stretched to the image's size

  // "v 1.00 b" for 1.0.0: the build's version in the box's own form.
  product_name_ = new QLabel(QStringLiteral("Pulsedex - v %1.%2%3 b")
                                 .arg(kVersionMajor)
                                 .arg(kVersionMinor)
                                 .arg(kVersionPatch),
                             frame_);
  product_name_->setObjectName(QStringLiteral("ProductName"));
  product_name_->setGeometry(88, 16, 116, 13);
  QFont bold = WindowFont();
  bold.setBold(true);
  product_name_->setFont(bold);

  description_ = new QLabel(QStringLiteral("Программа для построения"), frame_);
  description_->setObjectName(QStringLiteral("Version"));
  description_->setGeometry(88, 40, 142, 13);

  copyright_ = new QLabel(QStringLiteral("© 2026 Pulsedex developers"), frame_);
  copyright_->setObjectName(QStringLiteral("Copyright"));
  copyright_->setGeometry(8, 80, 168, 13);

  // The button's parent is the dialog, not the panel, so its position counts from the dialog's
  // corner: the panel ends at 8 + 161 = 169 and the button starts at 180.
  ok_button_ = new QPushButton(QStringLiteral("OK"), this);
  ok_button_->setObjectName(QStringLiteral("OKButton"));
  ok_button_->setGeometry(111, 180, 75, 25);
  ok_button_->setDefault(true);
  connect(ok_button_, &QPushButton::clicked, this, &AboutDialog::OnOk);

  description_end_ = new QLabel(QStringLiteral("временных диаграмм"), frame_);
  description_end_->setObjectName(NumberedLabelName(1));
  description_end_->setGeometry(88, 56, 111, 13);

  // A label only ever grows here: one laid out 116 wide whose text needs 130 becomes 130, while
  // one that needs 100 keeps 116. The height goes from 13 to 15.
  for (QLabel* label : {product_name_, description_, copyright_, description_end_}) {
    label->setMinimumWidth(label->sizeHint().width());
    label->resize(std::max(label->width(), label->sizeHint().width()), label->height() + 2);
  }
}

// 1 is the value of QDialog::Accepted, so a modal run returns accepted for OK and 0 when the box
// is closed.
void AboutDialog::OnOk() { done(1); }

void AboutDialog::showEvent(QShowEvent* event) {
  // Centred on the screen whenever it is shown.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // move() places the top-left corner, hence the half size taken off the centre.
    move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
  }
  QDialog::showEvent(event);
}

}  // namespace pulsedex::app
