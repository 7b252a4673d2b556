// SPDX-License-Identifier: MIT
#include "app/keyboard_navigation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>
#include <QShortcut>

#include "app/string_grid.h"

namespace pulsedex::app {
namespace {

// The table a widget belongs to, or the widget itself.
QWidget* ControlOf(QWidget* widget) {
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (auto* grid = qobject_cast<StringGrid*>(w)) return grid;
  }
  return widget;
}

bool TakesTabFocus(const QWidget* widget) {
  return widget->isVisible() && widget->isEnabled() &&
         (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

}  // namespace

QWidget* NextControl(QWidget* window, bool forward) {
  QWidget* start = window->focusWidget();
  if (start == nullptr) start = window;
  QWidget* from = ControlOf(start);
  QWidget* w = from;
  // The chain is a ring; once round it without a control, there is none.
  for (int guard = 0; guard < 10000; ++guard) {
    w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
    if (w == nullptr || w == from) return nullptr;
    if (w->window() != window || !TakesTabFocus(w)) continue;
    QWidget* control = ControlOf(w);
    if (control == from) continue;
    return control;
  }
  return nullptr;
}

namespace {

// Ctrl+Tab and Ctrl+Shift+Tab as they reach the widget with the focus. Seen before any widget
// (a tab widget would turn the pages with them) and without shortcuts: X delivers Shift+Tab as
// Backtab, and the two spellings of one key as shortcuts would stand in each other's way.
class ControlKeys : public QObject {
 public:
  explicit ControlKeys(QMainWindow* window) : QObject(window), window_(window) {}

  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) ||
        !(key->modifiers() & Qt::ControlModifier) || (key->modifiers() & Qt::AltModifier)) {
      return false;
    }
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || widget->window() != window_) return false;
    const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    if (QWidget* next = NextControl(window_, forward)) {
      next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    return true;
  }

 private:
  QMainWindow* window_;
};

}  // namespace

void InstallKeyboardNavigation(QMainWindow* window) {
  qApp->installEventFilter(new ControlKeys(window));
  auto* menus = new QShortcut(QKeySequence(Qt::Key_F10), window);
  QObject::connect(menus, &QShortcut::activated, window, [window] {
    QMenuBar* bar = window->menuBar();
    if (!bar->actions().isEmpty()) bar->setActiveAction(bar->actions().front());
  });
}

}  // namespace pulsedex::app
