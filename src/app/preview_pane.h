// SPDX-License-Identifier: MIT
// The live picture beside the tables: what a build of the document would draw, drawn again after
// every change, with its own zoom and scroll. Drawing that takes long goes to a worker thread
// with a copy of the document, and the next change cancels it; meanwhile the pane shows a busy
// mark over the last picture. A document that a build would refuse keeps the last good picture
// and says why.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QThreadPool>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/diagram_document.h"
#include "core/diagram_model.h"
#include "render/preview_picture.h"

class QLabel;
class QToolButton;

namespace pulsedex::app {

class PreviewArea;

class PreviewPane : public QWidget {
  Q_OBJECT

 public:
  // `model` gives the model of the document's current revision.
  PreviewPane(const DiagramDocument& document, std::function<const DiagramModel&()> model,
              QWidget* parent = nullptr);
  ~PreviewPane() override;

  // Called after each change of the document.
  void DocumentChanged(const DocumentChange& change);

  double Zoom() const { return zoom_; }
  void SetZoom(double zoom);
  // The whole drawing in the pane: the zoom that fits it, kept while the pane changes size.
  void Fit();
  // True while a drawing runs on the worker.
  bool Busy() const { return job_ != nullptr; }
  // The picture shown, the view's size at the screen's pixel ratio.
  const QImage& Shown() const { return image_; }
  // While held the pane reads nothing of the document (a build is drawing from the model of its
  // revision); what changed meanwhile is drawn on release.
  void SetHeld(bool held);
  // Waits until the worker is done and its picture is shown; for tests and benchmarks.
  void WaitForIdle();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  friend class PreviewArea;
  struct Job;

  render::PreviewView CurrentView() const;
  // Draws `area` of the current view again, or all of it; a drawing that takes longer than a
  // keystroke may moves to the worker.
  void Redraw(const QRect& area);
  void RedrawAll() { Redraw(QRect(QPoint(0, 0), CurrentView().size)); }
  void StartJob(const render::PreviewView& view);
  void CancelJob();
  void JobDone(const std::shared_ptr<Job>& job);
  void ShowFailure(const QString& text);
  void UpdateScrollBars();
  void ViewChanged();

  const DiagramDocument& document_;
  std::function<const DiagramModel&()> model_;
  PreviewArea* area_;
  QToolButton* zoom_in_;
  QToolButton* zoom_out_;
  QToolButton* fit_;
  QLabel* note_;
  QImage image_;
  render::PreviewView image_view_;
  DiagramDrawing::SurfaceNeed need_{0, 0};
  double zoom_ = 1;
  bool fitting_ = false;  // "Вписать" chosen: the zoom follows the pane and the diagram
  // The document changed while hidden: drawn when shown.
  bool stale_ = true;
  // The last drawing needed the worker: the next goes there straight away.
  bool slow_ = false;
  bool held_ = false;
  QThreadPool pool_;
  std::shared_ptr<Job> job_;
};

}  // namespace pulsedex::app
