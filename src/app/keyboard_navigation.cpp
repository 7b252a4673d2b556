// SPDX-License-Identifier: MIT
#include "app/keyboard_navigation.h"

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

void InstallKeyboardNavigation(QMainWindow* window) {
  const auto bind = [window](const QList<QKeySequence>& keys, auto slot) {
    for (const QKeySequence& key : keys) {
      auto* shortcut = new QShortcut(key, window);
      QObject::connect(shortcut, &QShortcut::activated, window, slot);
    }
  };
  const auto move = [window](bool forward) {
    if (QWidget* next = NextControl(window, forward)) {
      next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
  };
  bind({QKeySequence(Qt::CTRL | Qt::Key_Tab)}, [move] { move(true); });
  bind({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
        QKeySequence(Qt::CTRL | Qt::Key_Backtab)},
       [move] { move(false); });
  bind({QKeySequence(Qt::Key_F10)}, [window] {
    QMenuBar* bar = window->menuBar();
    if (!bar->actions().isEmpty()) bar->setActiveAction(bar->actions().front());
  });
}

}  // namespace pulsedex::app
