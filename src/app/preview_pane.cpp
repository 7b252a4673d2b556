// SPDX-License-Identifier: MIT
#include "app/preview_pane.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

#include "core/error.h"
#include "core/polled_canvas.h"
#include "render/picture.h"
#include "render/text_metrics.h"

namespace pulsedex::app {
namespace {

// A drawing on the UI thread that takes longer than this is left to the worker, so that a
// keystroke never waits for a drawing.
constexpr qint64 kLongestOnUiThreadMs = 25;
// Zooming multiplies or divides by this factor, so one step in and one step out cancel each other
// unless a zoom limit was met between them.
constexpr double kZoomStep = 1.25;

using render::ToQString;

}  // namespace

// A drawing on the worker, of a copy of the document as it was when the job started.
struct PreviewPane::Job {
  // Set on the UI thread and read on the worker. It carries no other data with it, so the relaxed
  // read in Run is enough.
  std::atomic<bool> cancel{false};
  Parameters parameters;
  DiagramTables tables;
  std::string decimal_separator;
  render::PreviewView view;
  QImage image;
  // An empty text together with `drawn` still false means the run was cancelled; JobDone then
  // leaves picture and note alone.
  std::string failure;
  bool drawn = false;
  qint64 elapsed_ms = 0;

  // Runs on the pool's thread and works on the job's own copies, never on the pane or the
  // document. Exceptions end here as text, because none may leave a function that a thread pool
  // runs.
  void Run() {
    QElapsedTimer clock;
    clock.start();
    try {
      const DiagramModel model(tables, parameters, decimal_separator);
      SilentSink sink;
      const DiagramDrawing::SurfaceNeed need = render::MeasureBuildNeed(model, sink);
      image = render::NewPreviewImage(view);
      // The callback is how a cancel gets in: it throws out of the drawing. Building the model and
      // measuring, above, have no such exit and run to their end.
      render::DrawPreview(image, view, QRect(QPoint(0, 0), view.size), model, need, [this] {
        if (cancel.load(std::memory_order_relaxed)) throw PassCancelled();
      });
      drawn = true;
    } catch (const PassCancelled&) {
    } catch (const std::bad_alloc&) {
      failure = ResourceError().what();
    } catch (const std::exception& error) {
      failure = error.what();
    }
    // Covers model, measuring and drawing, and is set after a failure too. JobDone decides by it
    // where the next drawing runs.
    elapsed_ms = clock.elapsed();
  }
};

// The scrolled view: shows the pane's picture and, while the worker draws, a busy mark.
class PreviewArea : public QAbstractScrollArea {
 public:
  explicit PreviewArea(PreviewPane& pane) : QAbstractScrollArea(&pane), pane_(pane) {
    setObjectName(QStringLiteral("PreviewArea"));
    // Qt no longer clears the background before painting, so paintEvent must cover every pixel of
    // the viewport itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(viewport());
    painter.drawImage(QPoint(0, 0), pane_.image_);
    // The size comes from the view, in widget coordinates; the image's own size counts device
    // pixels and would be too large on a screen with a ratio above 1.
    const QSize shown = pane_.image_view_.size;
    const QColor outside = palette().color(QPalette::Window);
    // While a new picture is awaited the viewport may be larger than the old one. With a 400x300
    // picture in a 500x350 viewport, this fills everything right of x = 400, and the next call the
    // strip below y = 300.
    painter.fillRect(QRect(shown.width(), 0, viewport()->width(), viewport()->height()), outside);
    painter.fillRect(QRect(0, shown.height(), shown.width(), viewport()->height()), outside);
    if (pane_.Busy()) {
      const QString text = QStringLiteral("Рисуется…");
      const QRect box = painter.fontMetrics().boundingRect(text).adjusted(-6, -3, 6, 3);
      const QRect place(viewport()->width() - box.width() - 6, 6, box.width(), box.height());
      painter.fillRect(place, QColor(255, 255, 204));
      painter.setPen(Qt::black);
      // An outline one pixel wide reaches a pixel past the rectangle's width and height; the
      // adjustment keeps it inside the filled box.
      painter.drawRect(place.adjusted(0, 0, -1, -1));
      painter.drawText(place, Qt::AlignCenter, text);
    }
    (void)event;
  }
  void resizeEvent(QResizeEvent* event) override {
    QAbstractScrollArea::resizeEvent(event);
    pane_.ViewChanged();
  }
  // No pixels are shifted: the scroll offset is part of the view, so each scroll asks for a
  // picture of the new view.
  void scrollContentsBy(int, int) override { pane_.ViewChanged(); }
  void wheelEvent(QWheelEvent* event) override {
    if (!(event->modifiers() & Qt::ControlModifier)) {
      QAbstractScrollArea::wheelEvent(event);
      return;
    }
    // A turn of 240 gives two steps, a factor of 1.5625; a turn of -120 gives 0.8. A delta below
    // 120 either way divides to 0 and leaves the zoom alone.
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0) pane_.SetZoom(pane_.Zoom() * std::pow(kZoomStep, notches));
    event->accept();
  }

 private:
  PreviewPane& pane_;
};

// The document is held by reference and must outlive the pane. Nothing is drawn here: `stale_`
// starts true, so the first showEvent makes the first picture.
PreviewPane::PreviewPane(const DiagramDocument& document,
                         std::function<const DiagramModel&()> model, QWidget* parent)
    : QWidget(parent), document_(document), model_(std::move(model)) {
  setObjectName(QStringLiteral("Preview"));
  // With one thread, a new job waits until a cancelled one has left its drawing, so two drawings
  // never run at once on the worker.
  pool_.setMaxThreadCount(1);
  const auto button = [this](const char* name, const QString& text, const QString& tip) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    return b;
  };
  zoom_out_ = button("PreviewZoomOut", QStringLiteral("−"), QStringLiteral("Мельче"));
  zoom_in_ = button("PreviewZoomIn", QStringLiteral("+"), QStringLiteral("Крупнее"));
  fit_ = button("PreviewFit", QStringLiteral("Вписать"),
                QStringLiteral("Показать всю диаграмму в окне предпросмотра"));
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("PreviewNote"));
  note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  area_ = new PreviewArea(*this);

  auto* bar = new QHBoxLayout();
  bar->setContentsMargins(0, 0, 0, 0);
  bar->addWidget(zoom_out_);
  bar->addWidget(zoom_in_);
  bar->addWidget(fit_);
  bar->addWidget(note_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addLayout(bar);
  layout->addWidget(area_, 1);

  connect(zoom_in_, &QToolButton::clicked, this, [this] { SetZoom(zoom_ * kZoomStep); });
  connect(zoom_out_, &QToolButton::clicked, this, [this] { SetZoom(zoom_ / kZoomStep); });
  connect(fit_, &QToolButton::clicked, this, [this] { Fit(); });
}

// The worker's function uses `this` to post its result, so the pane must stay whole until the pool
// is empty. Cancelling first keeps that wait short; jobs cancelled earlier are waited for as well.
PreviewPane::~PreviewPane() {
  CancelJob();
  pool_.waitForDone();
}

// Everything besides the document that decides the picture. Comparing it with `image_view_` tells
// whether the shown picture still fits the pane, including after a change of screen ratio.
render::PreviewView PreviewPane::CurrentView() const {
  return {area_->viewport()->size(), area_->viewport()->devicePixelRatioF(),
          QPoint(area_->horizontalScrollBar()->value(), area_->verticalScrollBar()->value()),
          zoom_};
}

void PreviewPane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (stale_) RedrawAll();
}

void PreviewPane::DocumentChanged(const DocumentChange& change) {
  if (change.ChangesNothingDrawn()) return;
  if (!isVisible() || held_) {
    stale_ = true;
    return;
  }
  // Redrawing just the changed part needs a picture of the previous revision in this same view.
  // Otherwise parts outside that area would be out of date too.
  if (stale_ || job_ || image_view_ != CurrentView()) {
    RedrawAll();
    return;
  }
  QRect area;
  try {
    area = render::ChangedArea(change, model_(), image_view_);
  } catch (const std::exception&) {
    // If the area can't be found, the whole view is taken. Redraw asks for the model again and
    // reports a failure that repeats.
    area = QRect(QPoint(0, 0), image_view_.size);
  }
  if (!area.isEmpty()) Redraw(area);
}

void PreviewPane::ViewChanged() {
  // `need_` stays zero until a drawing has been measured, and there is nothing to fit before that.
  if (fitting_ && need_.width > 0) {
    const double fit = render::FitZoom(need_, area_->viewport()->size());
    if (fit != zoom_) {
      zoom_ = fit;
      UpdateScrollBars();
    }
  }
  if (isVisible()) RedrawAll();
}

void PreviewPane::SetZoom(double zoom) {
  zoom = std::clamp(zoom, render::kLeastPreviewZoom, render::kLargestPreviewZoom);
  // Comes before the early return, so choosing the zoom already in use still ends fitting.
  fitting_ = false;
  if (zoom == zoom_) return;
  // The middle of the view stays where it is.
  const QSize size = area_->viewport()->size();
  // With a width of 400, scrolled to 100, the middle is at 300. Going from zoom 1 to 1.25 moves it
  // to 375, so the new scroll value is 375 - 200 = 175.
  const double ratio = zoom / zoom_;
  const QPointF middle = QPointF(area_->horizontalScrollBar()->value() + size.width() / 2.0,
                                 area_->verticalScrollBar()->value() + size.height() / 2.0);
  zoom_ = zoom;
  // The ranges must follow the new zoom first, since setValue cuts its value to the range. The
  // calls below can reach ViewChanged; with `fitting_` already false it won't put the fitted zoom
  // back.
  UpdateScrollBars();
  area_->horizontalScrollBar()->setValue(static_cast<int>(middle.x() * ratio - size.width() / 2.0));
  area_->verticalScrollBar()->setValue(static_cast<int>(middle.y() * ratio - size.height() / 2.0));
  RedrawAll();
}

void PreviewPane::Fit() {
  // Stays set until SetZoom, so Redraw and ViewChanged work the zoom out again when the diagram or
  // the pane changes size.
  fitting_ = true;
  zoom_ = render::FitZoom(need_, area_->viewport()->size());
  UpdateScrollBars();
  RedrawAll();
}

void PreviewPane::UpdateScrollBars() {
  const QSize size = area_->viewport()->size();
  const auto span = [this](int32_t side, int shown) {
    // A side of 1000 at zoom 1.25 with 400 shown gives a range up to 850; a drawing that fits
    // gives 0. The bound of 1e9 keeps the cast within int.
    return std::max(0, static_cast<int>(std::min(std::ceil(side * zoom_), 1e9)) - shown);
  };
  // A shrinking range can move a bar's value, and that signal would start a drawing from inside
  // this method. Callers read the bars and redraw afterwards.
  const QSignalBlocker block_h(area_->horizontalScrollBar());
  const QSignalBlocker block_v(area_->verticalScrollBar());
  area_->horizontalScrollBar()->setRange(0, span(need_.width, size.width()));
  area_->horizontalScrollBar()->setPageStep(size.width());
  area_->horizontalScrollBar()->setSingleStep(20);
  area_->verticalScrollBar()->setRange(0, span(need_.height, size.height()));
  area_->verticalScrollBar()->setPageStep(size.height());
  area_->verticalScrollBar()->setSingleStep(20);
}

void PreviewPane::SetHeld(bool held) {
  held_ = held;
  // If the pane is hidden on release, `stale_` stays set and showEvent draws.
  if (!held_ && stale_ && isVisible()) RedrawAll();
}

// Measures the diagram, settles zoom and scroll, then draws here or hands over to the worker.
// Every path that needs a new picture passes through it, on the UI thread.
void PreviewPane::Redraw(const QRect& changed) {
  if (!isVisible() || held_) {
    stale_ = true;
    return;
  }
  QRect area = changed;
  // A picture still being drawn on the worker is of an earlier revision: all is drawn anew.
  if (job_) {
    CancelJob();
    area = QRect(QPoint(0, 0), CurrentView().size);
  }
  try {
    const DiagramModel& model = model_();
    SilentSink sink;
    const DiagramDrawing::SurfaceNeed need = render::MeasureBuildNeed(model, sink);
    if (need.width != need_.width || need.height != need_.height) {
      need_ = need;
      if (fitting_) zoom_ = render::FitZoom(need_, area_->viewport()->size());
      UpdateScrollBars();
    }
    // Taken only now, because a new diagram size may have changed the zoom and cut the scroll
    // values above.
    const render::PreviewView view = CurrentView();
    if (view != image_view_ || stale_) area = QRect(QPoint(0, 0), view.size);
    stale_ = false;
    if (slow_) return StartJob(view);
    // Drawing goes to a separate image, which for an unchanged view starts as a copy of the shown
    // one. If the drawing is broken off or fails, `image_` is still whole.
    QImage next = view == image_view_ ? image_ : render::NewPreviewImage(view);
    QElapsedTimer clock;
    clock.start();
    try {
      render::DrawPreview(next, view, area, model, need, [&clock] {
        if (clock.elapsed() > kLongestOnUiThreadMs) throw PassCancelled();
      });
    } catch (const PassCancelled&) {
      // The partial result is dropped and the worker draws the full view, since a job carries no
      // area.
      slow_ = true;
      return StartJob(view);
    }
    image_ = std::move(next);
    image_view_ = view;
    note_->clear();
    area_->viewport()->update(area);
  } catch (const std::bad_alloc&) {
    ShowFailure(ToQString(ResourceError().what()));
  } catch (const std::exception& error) {
    ShowFailure(ToQString(error.what()));
  }
}

void PreviewPane::ShowFailure(const QString& text) {
  // `image_` isn't touched, so the last picture stays beside the message.
  note_->setText(QStringLiteral("Не построено: ") +
                 ToQString(MessageWithFullStop(text.toStdString())));
  area_->viewport()->update();
}

void PreviewPane::StartJob(const render::PreviewView& view) {
  CancelJob();
  auto job = std::make_shared<Job>();
  // The copies are made here on the UI thread, because the document may change while the worker
  // draws.
  job->parameters = document_.ParameterTexts();
  job->tables = document_.Tables();
  job->decimal_separator = render::SystemDecimalSeparator();
  job->view = view;
  job_ = job;
  // The function shares ownership of the job, so it outlives CancelJob letting go of it. The
  // queued call brings JobDone to the UI thread, where `job_` and `image_` may be changed without
  // a lock.
  pool_.start([this, job] {
    job->Run();
    QMetaObject::invokeMethod(
        this, [this, job] { JobDone(job); }, Qt::QueuedConnection);
  });
  area_->viewport()->update();
}

void PreviewPane::CancelJob() {
  if (!job_) return;
  // Only raises the flag and doesn't wait. The worker may still finish and post its result, which
  // JobDone ignores because `job_` no longer points to that job.
  job_->cancel = true;
  job_.reset();
  area_->viewport()->update();
}

void PreviewPane::JobDone(const std::shared_ptr<Job>& job) {
  if (job != job_) return;  // cancelled, or followed by a later one
  job_.reset();
  // A drawing that came out quick can be made on the UI thread next time.
  slow_ = job->elapsed_ms > kLongestOnUiThreadMs;
  if (!job->failure.empty()) {
    ShowFailure(ToQString(job->failure));
  } else if (job->drawn) {
    image_ = std::move(job->image);
    image_view_ = job->view;
    note_->clear();
  }
  area_->viewport()->update();
  if (image_view_ != CurrentView()) RedrawAll();
}

void PreviewPane::WaitForIdle() {
  // Changes still queued may start a drawing of their own.
  QCoreApplication::processEvents();
  while (job_) {
    // The finished worker has only queued its JobDone; `job_` is cleared when the events below are
    // handled. That call may start another job, hence the loop.
    pool_.waitForDone();
    QCoreApplication::processEvents();
  }
}

}  // namespace pulsedex::app
