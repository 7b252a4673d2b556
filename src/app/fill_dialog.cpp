// SPDX-License-Identifier: MIT
#include "app/fill_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

namespace pulsedex::app {
namespace {

// Two dialogs that collect numbers for table fills and time shifts and change nothing themselves.
// In the fill dialog, three radio buttons choose the kind, and each toggle runs ShowKind, which
// enables just the fields that kind uses. The caller may preset the kind with SetKind, and reads
// the answer with Request once the dialog is accepted. Both dialogs share the helpers for number
// boxes and for the OK and cancel buttons.
constexpr int kMaxColumns = 10'000'000;
// QSpinBox holds an int, so the times offered span exactly the 32-bit range.
constexpr int kMinTime = std::numeric_limits<int32_t>::min();
constexpr int kMaxTime = std::numeric_limits<int32_t>::max();

QSpinBox* MakeBox(QWidget* parent, const char* name, int low, int high, int value) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  // The range goes before the value: a new spin box spans 0 to 99 and would clamp a value outside
  // that.
  box->setRange(low, high);
  box->setValue(value);
  // Holding an arrow speeds up, which matters with ranges of millions.
  box->setAccelerated(true);
  return box;
}

QDialogButtonBox* MakeButtons(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace

FillDialog::FillDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FillDialog"));
  setWindowTitle(QStringLiteral("Заполнить"));
  auto* layout = new QVBoxLayout(this);

  clock_ = new QRadioButton(QStringLiteral("&Тактовый сигнал в выделенных строках"), this);
  clock_->setObjectName(QStringLiteral("ClockKind"));
  auto* clock_form = new QFormLayout();
  period_ = MakeBox(this, "PeriodBox", 1, kMaxColumns, 2);
  high_ = MakeBox(this, "HighBox", 0, kMaxColumns, 1);
  phase_ = MakeBox(this, "PhaseBox", -kMaxColumns, kMaxColumns, 0);
  // Given as text, the label becomes the box's buddy, so its marked letter moves the focus to the
  // box.
  clock_form->addRow(QStringLiteral("&Период, столбцов:"), period_);
  clock_form->addRow(QStringLiteral("&Высокий уровень, столбцов:"), high_);
  clock_form->addRow(QStringLiteral("&Фаза (первый фронт), столбцов:"), phase_);

  repeat_ = new QRadioButton(QStringLiteral("&Повторить выделенный блок вправо"), this);
  repeat_->setObjectName(QStringLiteral("RepeatKind"));
  auto* repeat_form = new QFormLayout();
  times_ = MakeBox(this, "TimesBox", 1, kMaxColumns, 1);
  repeat_to_end_ = new QCheckBox(QStringLiteral("до &последнего столбца"), this);
  repeat_to_end_->setObjectName(QStringLiteral("RepeatToEnd"));
  repeat_form->addRow(QStringLiteral("&Сколько раз:"), times_);
  repeat_form->addRow(QString(), repeat_to_end_);

  series_ = new QRadioButton(QStringLiteral("&Ряд времён в строке времени"), this);
  series_->setObjectName(QStringLiteral("SeriesKind"));
  auto* series_form = new QFormLayout();
  start_ = MakeBox(this, "StartBox", kMinTime, kMaxTime, 0);
  step_ = MakeBox(this, "StepBox", kMinTime, kMaxTime, 10);
  series_to_end_ = new QCheckBox(QStringLiteral("до по&следнего столбца"), this);
  series_to_end_->setObjectName(QStringLiteral("SeriesToEnd"));
  series_form->addRow(QStringLiteral("&Начало:"), start_);
  series_form->addRow(QStringLiteral("Ш&аг:"), step_);
  series_form->addRow(QString(), series_to_end_);

  auto* kinds = new QButtonGroup(this);
  for (QRadioButton* kind : {clock_, repeat_, series_}) {
    kinds->addButton(kind);
    // Switching kinds toggles two buttons and so runs ShowKind twice; that does no harm, as it
    // works out every state afresh.
    connect(kind, &QRadioButton::toggled, this, [this] { ShowKind(); });
  }
  connect(repeat_to_end_, &QCheckBox::toggled, this, [this] { ShowKind(); });
  layout->addWidget(clock_);
  layout->addLayout(clock_form);
  layout->addWidget(repeat_);
  layout->addLayout(repeat_form);
  layout->addWidget(series_);
  layout->addLayout(series_form);
  layout->addWidget(MakeButtons(this));
  // The same kind a default FillRequest has.
  clock_->setChecked(true);
  ShowKind();
}

// Checking the button unchecks the others and, through the toggled signal, updates the enabled
// fields; no call to ShowKind is needed here.
void FillDialog::SetKind(FillRequest::Kind kind) {
  (kind == FillRequest::Kind::kClock    ? clock_
   : kind == FillRequest::Kind::kRepeat ? repeat_
                                        : series_)
      ->setChecked(true);
}

void FillDialog::ShowKind() {
  // Only the fields of the chosen kind take input.
  for (QWidget* field : {static_cast<QWidget*>(period_), static_cast<QWidget*>(high_),
                         static_cast<QWidget*>(phase_)}) {
    field->setEnabled(clock_->isChecked());
  }
  // A count means nothing when repeating to the last column. The check box itself stays enabled
  // then, so that it can be cleared again.
  times_->setEnabled(repeat_->isChecked() && !repeat_to_end_->isChecked());
  repeat_to_end_->setEnabled(repeat_->isChecked());
  for (QWidget* field : {static_cast<QWidget*>(start_), static_cast<QWidget*>(step_),
                         static_cast<QWidget*>(series_to_end_)}) {
    field->setEnabled(series_->isChecked());
  }
}

// Every field is read, disabled ones too, so the caller must go by `kind`. Switching an untouched
// dialog to the series gives start 0 and step 10, along with the unused clock values 2, 1, 0.
FillRequest FillDialog::Request() const {
  FillRequest request;
  request.kind = clock_->isChecked()    ? FillRequest::Kind::kClock
                 : repeat_->isChecked() ? FillRequest::Kind::kRepeat
                                        : FillRequest::Kind::kSeries;
  // Filled by position: period, high, phase must stay in the order ClockFill expects.
  request.clock = {period_->value(), high_->value(), phase_->value()};
  request.times = times_->value();
  request.repeat_to_end = repeat_to_end_->isChecked();
  request.start = start_->value();
  request.step = step_->value();
  request.series_to_end = series_to_end_->isChecked();
  return request;
}

ShiftTimeDialog::ShiftTimeDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ShiftTimeDialog"));
  setWindowTitle(QStringLiteral("Сдвинуть время"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  amount_ = MakeBox(this, "AmountBox", kMinTime, kMaxTime, 0);
  form->addRow(QStringLiteral("&Сдвиг времени выделенных столбцов:"), amount_);
  layout->addLayout(form);
  layout->addWidget(MakeButtons(this));
}

// Widened to 64 bits, so adding it to a 32-bit time in that type cannot overflow.
int64_t ShiftTimeDialog::Amount() const { return amount_->value(); }

}  // namespace pulsedex::app
