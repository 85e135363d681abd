// Where the heads-up display's lines stand on a client area of any size. At the configured
// size the lines keep the places of the HUD table; on another size (a resized window, the
// page's canvas) they keep those places mapped onto it while the lines fit, and are laid
// out in the client area's own pixels where they would not (a phone's narrow canvas).
#pragma once

#include <cstddef>
#include <cstdint>

#include "assets/FontUnit.h"

// One line of the HUD table: its text, x and its baseline's distance below the top of
// the HUD space (10 for the top row, 25 for the next, ...). Lines with the same drop
// form a row.
struct HudItem {
  const char* text;
  std::size_t length;
  std::int32_t x, drop;
};

// A run of one item's bytes drawn at (x, y) of the layout's space.
struct HudPiece {
  int item;
  std::size_t start, length;
  std::int32_t x, y;
};

inline constexpr int kMaxHudItems = 20;
inline constexpr int kMaxHudPieces = 64;

struct HudLayout {
  enum Kind { kTable, kMapped, kFlowed } kind = kTable;
  // The coordinate space the pieces are given in, mapped onto the whole viewport.
  std::int32_t spaceWidth = 0, spaceHeight = 0;
  int count = 0;
  HudPiece pieces[kMaxHudPieces];
};

// The rows stand this far apart; the flowed layout leaves kHudGap between two lines of a
// row and kHudMargin between a line's end and the right edge.
inline constexpr std::int32_t kHudRowPitch = 15;
inline constexpr std::int32_t kHudGap = 10;
inline constexpr std::int32_t kHudMargin = 4;

using TextMeasure = TextExtent (*)(const char* text, std::size_t length);

// The layout of `count` items (at most kMaxHudItems) for the HUD space hudW x hudH drawn
// on a viewport of viewW x viewH pixels (0: the HUD space's own size). `reserve[i]`, when
// not 0, is the least ink width item i is laid out with (a figure that changes by itself
// does not move the lines after it). No heap.
//  - kTable: the viewport is the HUD space: the items where the table puts them.
//  - kMapped: another size on which the table's places, mapped, keep every line inside
//    the viewport and apart from the others: the same places, in the HUD space.
//  - kFlowed: otherwise, in the viewport's pixels from its top left: rows 15 pixels
//    apart, each line at its table x unless the line before it on the row reaches there,
//    none closer than kHudMargin to the right edge;
//    a line that does not fit on its row goes under the line before it; a line wider
//    than the viewport is broken at spaces, its parts one under the other.
void LayOutHud(const HudItem* items, int count, const std::int32_t* reserve, std::int32_t hudW, std::int32_t hudH,
               std::int32_t viewW, std::int32_t viewH, TextMeasure measure, HudLayout& out);
