// SPDX-License-Identifier: MIT
// "Новая по образцу": a diagram of a common interface to start from, chosen with the parameters
// people change most, the same templates and ranges as the tool's `new --template`.
#pragma once

#include <QDialog>
#include <string>

#include "interop/templates.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace pulsedex::app {

class TemplateDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TemplateDialog(QWidget* parent = nullptr);

  // The template chosen ("spi", ...) and its parameters.
  std::string TemplateName() const;
  interop::TemplateOptions Options() const;

 private:
  // Only the parameters the chosen template uses can be changed.
  void ShowParametersOf(int index);

  QComboBox* template_box_;
  QSpinBox* mode_box_;
  QSpinBox* byte_box_;
  QSpinBox* reply_box_;
  QSpinBox* address_box_;
  QCheckBox* read_box_;
};

}  // namespace pulsedex::app
