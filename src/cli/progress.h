// SPDX-License-Identifier: MIT
// A progress bar on standard error for work long enough to wonder about, drawn only where a
// person watches a terminal. Parts of the work that report no share (encoding a PDF) show the
// seconds they have taken instead, redrawn by a thread of their own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

namespace pulsedex::cli {

// A file name short enough for the bar's line: a long one keeps its end, which tells files apart.
std::string ShortName(std::string_view name);

class Progress {
 public:
  // Nothing is drawn unless `enabled`, nor before the work has taken `delay`.
  Progress(std::ostream& err, bool enabled, std::chrono::milliseconds delay);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // What is being done now ("spi.dtx: drawing"); its share is unknown until Advance.
  void Stage(std::string label);
  void Advance(int64_t done, int64_t total);
  // Text for the terminal that the bar must not tear, on standard error or output: the bar
  // gives way and comes back.
  void Print(std::ostream& stream, std::string_view text);

 private:
  using Clock = std::chrono::steady_clock;

  void Tick();
  void DrawLocked(Clock::time_point now);
  void ClearLocked();

  std::ostream& err_;
  const bool enabled_;
  const Clock::time_point start_ = Clock::now();
  const std::chrono::milliseconds delay_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::string label_;
  Clock::time_point stage_start_ = start_;
  int percent_ = -1;   // unknown
  std::string shown_;  // the bar as it stands on the terminal; empty when none does
  std::thread ticker_;
};

}  // namespace pulsedex::cli
