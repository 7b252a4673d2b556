// SPDX-License-Identifier: MIT
#include "app/build_runner.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QWidget>

#include "core/polled_canvas.h"

namespace pulsedex::app {
namespace {
// How often the window answers while a long pass runs.
constexpr qint64 kEventsEveryMs = 50;
}  // namespace

BuildRunner::BuildRunner(QWidget* window) : QObject(window), window_(window) {
  setObjectName(QStringLiteral("BuildRunner"));
}

// A busy cursor left on would outlive this object, since the override belongs to the application.
BuildRunner::~BuildRunner() { Finish(); }

bool BuildRunner::Run(Canvas& canvas, const std::function<void(Canvas&, const Progress&)>& pass,
                      const std::optional<QElapsedTimer>& started) {
  if (started) {
    clock_ = *started;
  } else {
    clock_.start();
  }
  // One full interval in the past, so the first poll that gets beyond the delay handles events at
  // once and the new box is painted.
  last_events_ms_ = -kEventsEveryMs;
  cancelled_ = false;
  done_ = 0;
  total_ = 0;
  PolledCanvas polled(
      canvas, [this] { Poll(); }, 1024);
  const Progress progress = [this, &polled](int32_t done, int32_t total) {
    done_ = done;
    total_ = total;
    polled.Poll();
  };
  try {
    // All three ways out of the pass go through Finish, so the box and the cursor never outlast
    // Run. Cancelling becomes a false result; any other exception is rethrown unchanged.
    pass(polled, progress);
  } catch (const PassCancelled&) {
    Finish();
    return false;
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
  return true;
}

void BuildRunner::Poll() {
  const qint64 now = clock_.elapsed();
  // A pass shorter than the delay shows neither cursor nor box.
  if (now < show_after_ms_) return;
  if (!cursor_set_) {
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    cursor_set_ = true;
  }
  if (!box_) {
    box_ = new QProgressDialog(QStringLiteral("Построение диаграммы…"), QStringLiteral("Отмена"), 0,
                               0, window_);
    box_->setObjectName(QStringLiteral("BuildProgress"));
    box_->setWindowTitle(QCoreApplication::applicationName());
    box_->setWindowModality(Qt::WindowModal);
    box_->setMinimumDuration(0);
    // Otherwise the box would reset and hide itself on reaching its maximum, while the pass may
    // still be drawing.
    box_->setAutoClose(false);
    box_->setAutoReset(false);
    // Escape, the button and closing the box all cancel.
    connect(box_, &QProgressDialog::canceled, this, [this] { cancelled_ = true; });
    // The slots only set a flag. The exception is thrown from Poll, after event handling has
    // returned, so it unwinds the pass and not Qt's signal delivery.
    connect(box_, &QDialog::rejected, this, [this] { cancelled_ = true; });
    box_->show();
  }
  if (cancelled_) throw PassCancelled();
  if (now - last_events_ms_ < kEventsEveryMs) return;
  last_events_ms_ = now;
  if (total_ > 0) {
    box_->setMaximum(total_);
    box_->setValue(done_);
  }
  QCoreApplication::processEvents();
  if (cancelled_) throw PassCancelled();
}

void BuildRunner::Finish() {
  // Not from within the box's own events: the pass has returned to Run.
  delete box_;
  // The flag pairs each set with one restore, so a second Finish, as from the destructor, does
  // nothing.
  if (cursor_set_) {
    QGuiApplication::restoreOverrideCursor();
    cursor_set_ = false;
  }
}

}  // namespace pulsedex::app
