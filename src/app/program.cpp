// SPDX-License-Identifier: MIT
// The program's entry: initialise the application, create the two windows, run the event loop.
#include <cstdio>

#include "app/about.h"
#include "app/application.h"
#include "app/dialogs.h"
#include "app/main.h"
#include "app/window_font.h"

int main(int argc, char** argv) {
  using namespace pulsedex::app;
  if (!HasDisplay()) {
    std::fputs(
        "pulsedex cannot open its window: there is no display (neither DISPLAY nor "
        "WAYLAND_DISPLAY is set); to draw a diagram without one, run "
        "pulsedex-cli render DIAGRAM.dtx PICTURE.png.\n",
        stderr);
    return 1;
  }
  Application app(argc, argv);
  app.setFont(WindowFont());
  QtDialogs dialogs;
  auto* form = new TForm1(dialogs);
  Form1 = form;
  app.SetErrorHandler([form, &dialogs](const std::string& message) {
    dialogs.ShowError(form, ApplicationTitle(), ErrorBoxText(message));
  });
  AboutBox = new TAboutBox(form);
  form->show();
  form->activateWindow();  // without a window manager nothing else gives it the focus
  const int result = app.exec();
  delete form;
  return result;
}
