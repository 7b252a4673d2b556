// SPDX-License-Identifier: MIT
// The about box's 32 x 32 picture in sixteen-colour (VGA palette) XPM: a waveform and a bus.
#pragma once

// clang-format off
// NOLINTBEGIN
static const char* const kProgramIconXpm[] = {
    "32 32 7 1",
    "g c #C0C0C0",
    ". c #FFFFFF",
    "# c #000000",
    "d c #808080",
    "t c #008080",
    "b c #000080",
    "y c #FFFF00",
    "gggggggggggggggggggggggggggggggg",
    "gggggggggggggggggggggggggggggggg",
    "gg############################gg",
    "gg#..........................#dg",
    "gg#..........................#dg",
    "gg#..........................#dg",
    "gg#......#######...#######...#dg",
    "gg#......#.....#...#.....#...#dg",
    "gg#......#.....#...#.....#...#dg",
    "gg#......#.....#...#.....#...#dg",
    "gg#......#.....#...#.....#...#dg",
    "gg#..#####.....#####.....###.#dg",
    "gg#..........................#dg",
    "gg#..........................#dg",
    "gg#..........................#dg",
    "gg#....bbbbbbb....bbbbbbbb...#dg",
    "gg#...byyyyyyybyybyyyyyyyyb..#dg",
    "gg#..byyyyyyyyybbyyyyyyyyyyb.#dg",
    "gg#.byyyyyyyyyybbyyyyyyyyyyyb#dg",
    "gg#..byyyyyyyyybbyyyyyyyyyyb.#dg",
    "gg#...byyyyyyybyybyyyyyyyyb..#dg",
    "gg#....bbbbbbb....bbbbbbbb...#dg",
    "gg#..........................#dg",
    "gg#..........................#dg",
    "gg#..........................#dg",
    "gg#..t....t....t....t....t...#dg",
    "gg#..ttttttttttttttttttttttt.#dg",
    "gg#..t....t....t....t....t...#dg",
    "gg#..........................#dg",
    "gg############################dg",
    "gggddddddddddddddddddddddddddddg",
    "gggggggggggggggggggggggggggggggg"
};
// NOLINTEND
// clang-format on
