// SPDX-License-Identifier: MIT
#include "cli/progress.h"

#include <algorithm>

namespace pulsedex::cli {
namespace {

// Keeps one status line on a terminal, fed by the working code and refreshed by a thread. Stage
// and Advance record what to show and draw it at once, while Tick redraws so that the seconds move
// when no share is known. They share one mutex, and `shown_` holds the line now standing, so an
// unchanged one is skipped.
constexpr int kBarWidth = 24;
// The line stays within 80 columns.
constexpr size_t kNameBytes = 24;

}  // namespace

std::string ShortName(std::string_view name) {
  if (name.size() <= kNameBytes) return std::string(name);
  // For 30 bytes this starts at 6, then moves past UTF-8 continuation bytes so the kept end does
  // not open mid-character.
  size_t from = name.size() - kNameBytes;
  while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80) ++from;
  return "..." + std::string(name.substr(from));
}

Progress::Progress(std::ostream& err, bool enabled, std::chrono::milliseconds delay)
    : err_(err), enabled_(enabled), delay_(delay) {
  if (enabled_) ticker_ = std::thread([this] { Tick(); });
}

Progress::~Progress() {
  if (!enabled_) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    ClearLocked();
  }
  // The lock is released by now: Tick must retake it to see `stopping_` and return, so joining
  // under it would hang.
  wake_.notify_all();
  ticker_.join();
}

void Progress::Stage(std::string label) {
  if (!enabled_) return;
  const std::lock_guard lock(mutex_);
  label_ = std::move(label);
  percent_ = -1;
  stage_start_ = Clock::now();
  DrawLocked(stage_start_);
}

void Progress::Advance(int64_t done, int64_t total) {
  if (!enabled_ || total <= 0) return;
  const int percent = static_cast<int>(std::clamp<int64_t>(done * 100 / total, 0, 100));
  const std::lock_guard lock(mutex_);
  if (percent == percent_) return;
  percent_ = percent;
  DrawLocked(Clock::now());
}

void Progress::Print(std::ostream& stream, std::string_view text) {
  if (!enabled_) {
    stream << text;
    return;
  }
  const std::lock_guard lock(mutex_);
  ClearLocked();
  stream << text;
  // Flushed under the lock, so the text goes out before Tick can draw again.
  stream.flush();
}

// Stages without a share still change every second.
void Progress::Tick() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, std::chrono::milliseconds(200));
    if (!stopping_) DrawLocked(Clock::now());
  }
}

void Progress::DrawLocked(Clock::time_point now) {
  // The delay runs from construction, so later stages show at once.
  if (label_.empty() || now - start_ < delay_) return;
  std::string line = label_;
  if (percent_ >= 0) {
    // Rounded down: 33% gives 7 marks and 17 spaces.
    const int filled = percent_ * kBarWidth / 100;
    line += " [" + std::string(static_cast<size_t>(filled), '#') +
            std::string(static_cast<size_t>(kBarWidth - filled), ' ') + "] " +
            std::to_string(percent_) + "%";
  } else {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - stage_start_);
    line += " ... " + std::to_string(seconds.count()) + " s";
  }
  if (line == shown_) return;
  err_ << '\r' << line << "\033[K";
  err_.flush();
  shown_ = std::move(line);
}

void Progress::ClearLocked() {
  if (shown_.empty()) return;
  err_ << "\r\033[K";
  err_.flush();
  shown_.clear();
}

}  // namespace pulsedex::cli
