// SPDX-License-Identifier: MIT
// Diagrams of common interfaces to start from: one transfer each, drawn the way datasheets draw
// them, with the parameters people change most (the byte, the SPI mode, the address).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/diagram_tables.h"
#include "core/error.h"

namespace pulsedex::interop {

// An unknown template name or a parameter out of its range.
class TemplateError : public Error {
 public:
  using Error::Error;
};

struct TemplateOptions {
  int32_t spi_mode = 0;    // 0..3: bit 1 the clock's idle level, bit 0 the sampling edge
  int32_t byte = 0xA5;     // the byte sent: SPI's MOSI, I2C's data, UART's frame
  int32_t reply = 0x3C;    // SPI's MISO byte
  int32_t address = 0x50;  // I2C's 7-bit address, the SRAM's address
  bool read = false;       // I2C's R/W bit
};

// "spi", "i2c", "uart", "sram-read", "valid-ready".
std::span<const std::string_view> TemplateNames();

// The template's diagram in tables as a user would have typed them. Throws TemplateError.
void MakeTemplate(std::string_view name, const TemplateOptions& options, Parameters& parameters,
                  DiagramTables& tables);

}  // namespace pulsedex::interop
