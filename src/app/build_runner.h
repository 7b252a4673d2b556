// SPDX-License-Identifier: MIT
// Runs the build's drawing pass so that a long one does not freeze the window without a word:
// past a moment it shows a busy cursor and a progress box, whose Escape (or button) cancels the
// pass. The pass runs on the UI thread, which the box keeps responsive and modal, so that nothing
// edits the document while the pass reads it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/canvas.h"

class QProgressDialog;
class QWidget;

namespace pulsedex::app {

class BuildRunner : public QObject {
  Q_OBJECT

 public:
  explicit BuildRunner(QWidget* window);
  ~BuildRunner() override;

  // Told the rows done and the rows in all.
  using Progress = std::function<void(int32_t, int32_t)>;
  // Runs `pass` on `canvas` as given to it; false when the user cancelled it, which ends the
  // pass between two marks. Errors of the pass go on to the caller. The box's moment counts from
  // `started` when given: the command's work before the pass, sizing the surface, counts too.
  bool Run(Canvas& canvas, const std::function<void(Canvas&, const Progress&)>& pass,
           const std::optional<QElapsedTimer>& started = std::nullopt);

  // How long a pass runs before the cursor and the box show.
  void SetShowAfter(int milliseconds) { show_after_ms_ = milliseconds; }

 private:
  void Poll();
  void Finish();

  QWidget* window_;
  int show_after_ms_ = 200;
  QElapsedTimer clock_;
  qint64 last_events_ms_ = 0;
  QPointer<QProgressDialog> box_;
  bool cursor_set_ = false;
  bool cancelled_ = false;
  int32_t done_ = 0;
  int32_t total_ = 0;
};

}  // namespace pulsedex::app
