// SPDX-License-Identifier: MIT
// How a build sizes the picture control and its surface: one rule for the window and for
// pictures drawn without one, so that both give the same surface for the same diagram.
#pragma once

#include <algorithm>
#include <cstdint>

namespace pulsedex::render {

// The surface is made on first need with the control's size. Then, one side after the other,
// where the diagram needs more than the control has, the control and then the surface take what
// it needs; a side that fails (the surface too large) leaves the sides before it done.
// `Control` offers ControlWidth, ControlHeight, SetControlWidth and SetControlHeight; `Surface`
// offers HasSurface, SetSize, Width and Height, as RasterCanvas does.
template <typename Control, typename Surface>
void SizeForBuild(Control& control, Surface& surface, int32_t need_width, int32_t need_height) {
  if (!surface.HasSurface()) {
    surface.SetSize(std::max(1, control.ControlWidth()), std::max(1, control.ControlHeight()));
  }
  if (need_width > control.ControlWidth()) {
    control.SetControlWidth(need_width);
    surface.SetSize(need_width, surface.Height());
  }
  if (need_height > control.ControlHeight()) {
    control.SetControlHeight(need_height);
    surface.SetSize(surface.Width(), need_height);
  }
}

}  // namespace pulsedex::render
