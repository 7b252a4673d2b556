// SPDX-License-Identifier: MIT
#include "app/template_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <string_view>

namespace pulsedex::app {
namespace {

// What each template uses beyond the byte, by the tool's name for it.
struct TemplateEntry {
  std::string_view name;
  const char* text;  // UTF-8
  bool mode_and_reply;
  bool address;
  bool read;
};
// The order here is the order of the choice box: the constructor adds one item per entry, and
// TemplateName and ShowParametersOf use the box's index straight into this array. Sort the box or
// add items elsewhere and the wrong template is made.
constexpr std::array kEntries = {
    TemplateEntry{"spi", "SPI: CS, SCLK, MOSI, MISO", true, false, false},
    TemplateEntry{"i2c", "I2C: START, адрес, R/W, ACK, данные, STOP", false, true, true},
    TemplateEntry{"uart", "UART 8N1: старт, байт, стоп", false, false, false},
    TemplateEntry{"sram-read", "Чтение асинхронной SRAM (tAA, tOE)", false, true, false},
    TemplateEntry{"valid-ready", "Передача valid/ready", false, false, false},
};

// A byte or address shown and typed in hexadecimal, as datasheets write them: "0xA5".
class HexSpinBox : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;

 protected:
  // Gives the digits alone, at least two of them: 5 becomes "05" and 165 "A5". The "0x" is the
  // box's prefix, which Qt puts in front and strips again when it reads typed text.
  QString textFromValue(int value) const override {
    return QString::number(value, 16).toUpper().rightJustified(2, u'0');
  }
};

// Builds a box for 0 to `high`, owned by `parent`.
QSpinBox* HexBox(QWidget* parent, const char* name, int high, int value) {
  auto* box = new HexSpinBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  // Typed text is parsed in this base; textFromValue above covers only the display.
  box->setDisplayIntegerBase(16);
  box->setPrefix(QStringLiteral("0x"));
  // The range comes before the value: a new QSpinBox stops at 99, so 0xA5 (165) set first would be
  // cut to 99.
  box->setRange(0, high);
  box->setValue(value);
  return box;
}

}  // namespace

TemplateDialog::TemplateDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TemplateDialog"));
  setWindowTitle(QStringLiteral("Новая по образцу"));
  // The starting values are those of a default-constructed TemplateOptions, so the dialog has no
  // defaults of its own to keep in step.
  const interop::TemplateOptions defaults;
  template_box_ = new QComboBox(this);
  template_box_->setObjectName(QStringLiteral("TemplateBox"));
  for (const TemplateEntry& entry : kEntries) {
    template_box_->addItem(QString::fromUtf8(entry.text));
  }
  mode_box_ = new QSpinBox(this);
  mode_box_->setObjectName(QStringLiteral("ModeBox"));
  mode_box_->setRange(0, 3);
  mode_box_->setValue(defaults.spi_mode);
  mode_box_->setToolTip(QStringLiteral("Бит 1 — уровень покоя SCLK (CPOL), бит 0 — фаза (CPHA)"));
  byte_box_ = HexBox(this, "ByteBox", 255, defaults.byte);
  reply_box_ = HexBox(this, "ReplyBox", 255, defaults.reply);
  // 127 is the largest 7-bit address. The SRAM template shares this box and so the same limit.
  address_box_ = HexBox(this, "AddressBox", 127, defaults.address);
  read_box_ = new QCheckBox(QStringLiteral("&Чтение (R/W = 1)"), this);
  read_box_->setObjectName(QStringLiteral("ReadBox"));
  read_box_->setChecked(defaults.read);

  auto* form = new QFormLayout();
  form->addRow(QStringLiteral("&Образец:"), template_box_);
  form->addRow(QStringLiteral("&Режим SPI:"), mode_box_);
  form->addRow(QStringLiteral("&Байт:"), byte_box_);
  form->addRow(QStringLiteral("&Ответ (MISO):"), reply_box_);
  form->addRow(QStringLiteral("&Адрес:"), address_box_);
  form->addRow(QString(), read_box_);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* create =
      buttons->addButton(QStringLiteral("&Создать"), QDialogButtonBox::AcceptRole);
  create->setObjectName(QStringLiteral("CreateButton"));
  create->setDefault(true);
  buttons->addButton(QStringLiteral("О&тмена"), QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("CancelButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  // Connected after the items are in, so the change from no item to the first one passes unseen;
  // the direct call below sets the boxes for it.
  connect(template_box_, &QComboBox::currentIndexChanged, this, &TemplateDialog::ShowParametersOf);
  ShowParametersOf(template_box_->currentIndex());
}

std::string TemplateDialog::TemplateName() const {
  // The index is -1 when nothing is selected; that counts as the first template.
  const int index = std::max(template_box_->currentIndex(), 0);
  return std::string(kEntries[static_cast<size_t>(index)].name);
}

// Reads the disabled boxes as well: a parameter the chosen template does not use still goes out
// with the value its box holds.
interop::TemplateOptions TemplateDialog::Options() const {
  interop::TemplateOptions options;
  options.spi_mode = mode_box_->value();
  options.byte = byte_box_->value();
  options.reply = reply_box_->value();
  options.address = address_box_->value();
  options.read = read_box_->isChecked();
  return options;
}

void TemplateDialog::ShowParametersOf(int index) {
  // Qt sends -1 when the box has no current item; as a size_t it would index far past the array.
  if (index < 0) return;
  const TemplateEntry& entry = kEntries[static_cast<size_t>(index)];
  // A disabled box keeps its value, so going to another template and back loses nothing typed.
  mode_box_->setEnabled(entry.mode_and_reply);
  reply_box_->setEnabled(entry.mode_and_reply);
  address_box_->setEnabled(entry.address);
  read_box_->setEnabled(entry.read);
}

}  // namespace pulsedex::app
