// SPDX-License-Identifier: MIT
// The dialogs of the fills of a selection of Signals ("Заполнить") and of "Сдвинуть время". They
// only ask; the window's table editing computes and writes.
#pragma once

#include <QDialog>
#include <cstdint>

#include "core/table_fill.h"

class QCheckBox;
class QRadioButton;
class QSpinBox;

namespace pulsedex::app {

struct FillRequest {
  enum class Kind { kClock, kRepeat, kSeries };
  Kind kind = Kind::kClock;
  ClockFill clock;
  int32_t times = 1;  // copies of the block to the right of it
  bool repeat_to_end = false;
  int64_t start = 0;  // the first time of a series and the step to the next
  int64_t step = 10;
  bool series_to_end = false;
};

class FillDialog : public QDialog {
  Q_OBJECT

 public:
  explicit FillDialog(QWidget* parent = nullptr);

  // What the fields say; SetKind chooses the kind shown first.
  FillRequest Request() const;
  void SetKind(FillRequest::Kind kind);

 private:
  void ShowKind();

  QRadioButton* clock_;
  QRadioButton* repeat_;
  QRadioButton* series_;
  QSpinBox* period_;
  QSpinBox* high_;
  QSpinBox* phase_;
  QSpinBox* times_;
  QCheckBox* repeat_to_end_;
  QSpinBox* start_;
  QSpinBox* step_;
  QCheckBox* series_to_end_;
};

class ShiftTimeDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ShiftTimeDialog(QWidget* parent = nullptr);

  int64_t Amount() const;

 private:
  QSpinBox* amount_;
};

}  // namespace pulsedex::app
