// The heads-up display's layout on a client area of any size (see hud_layout.h).
#include "app/hud_layout.h"

#include <algorithm>
#include <cmath>

namespace {

struct Box {
  std::int32_t left, right, bottom, top;
};

bool Overlap(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

void Put(HudLayout& out, int item, std::size_t start, std::size_t length, std::int32_t x, std::int32_t y) {
  if (out.count < kMaxHudPieces) out.pieces[out.count++] = {item, start, length, x, y};
}

std::int32_t InkRight(const HudItem& it, std::size_t start, std::size_t length, TextMeasure measure) {
  const TextExtent e = measure(it.text + start, length);
  return e.left < e.right ? e.right : 0;
}

// The table's places mapped onto the viewport as the HUD space's projection maps them: a
// glyph's bitmap starts at the raster position rounded down. True when every line lies
// inside the viewport and apart from the others.
bool MappedFits(const HudItem* items, int count, const std::int32_t* reserve, std::int32_t hudW, std::int32_t hudH,
                std::int32_t viewW, std::int32_t viewH, TextMeasure measure) {
  Box boxes[kMaxHudItems];
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const HudItem& it = items[i];
    const std::int32_t y = hudH - it.drop;
    if (it.x < 0 || it.x > hudW || y < 0 || y > hudH) return false;  // not drawn at all
    const TextExtent e = measure(it.text, it.length);
    const std::int32_t right = std::max(e.left < e.right ? e.right : 0, reserve ? reserve[i] : 0);
    if (right <= e.left) continue;  // nothing to see
    const auto px = static_cast<std::int32_t>(std::floor(double(it.x) * viewW / hudW));
    const auto py = static_cast<std::int32_t>(std::floor(double(y) * viewH / hudH));
    const Box b{px + e.left, px + right, py + e.bottom, py + e.top};
    if (b.left < 0 || b.right > viewW || b.bottom < 0 || b.top > viewH) return false;
    for (int j = 0; j < n; ++j)
      if (Overlap(b, boxes[j])) return false;
    boxes[n++] = b;
  }
  return true;
}

// Where item `it` breaks so that its part from `start` fits in `room` pixels: after the
// last word that fits, or after the first word when none does (that word is cut).
std::size_t BreakAt(const HudItem& it, std::size_t start, std::int32_t room, TextMeasure measure) {
  std::size_t best = 0, firstWord = 0;
  for (std::size_t end = start + 1; end <= it.length; ++end) {
    const bool wordEnds = (end == it.length || it.text[end] == ' ') && it.text[end - 1] != ' ';
    if (!wordEnds) continue;
    if (firstWord == 0) firstWord = end;
    if (InkRight(it, start, end - start, measure) > room) break;
    best = end;
  }
  if (best != 0) return best;
  return firstWord != 0 ? firstWord : it.length;
}

void Flow(const HudItem* items, int count, const std::int32_t* reserve, std::int32_t viewW, std::int32_t viewH,
          TextMeasure measure, HudLayout& out) {
  // Rows top to bottom, each row's lines left to right.
  int order[kMaxHudItems];
  const auto before = [&](int a, int b) {
    return items[a].drop != items[b].drop ? items[a].drop < items[b].drop : items[a].x < items[b].x;
  };
  for (int i = 0; i < count; ++i) {  // an insertion sort: stable, and no heap
    int j = i;
    for (; j > 0 && before(i, order[j - 1]); --j) order[j] = order[j - 1];
    order[j] = i;
  }

  const std::int32_t limit = viewW - kHudMargin;  // no line runs to the very edge
  std::int32_t y = 0, rowRight = 0, lastX = 0, lastDrop = 0;
  bool rowStarted = false;
  for (int k = 0; k < count; ++k) {
    const int i = order[k];
    const HudItem& it = items[i];
    if (k == 0) {
      y = viewH - it.drop;
    } else if (it.drop != lastDrop) {
      y -= std::max(kHudRowPitch, it.drop - lastDrop);
      rowStarted = false;
    }
    lastDrop = it.drop;
    const std::int32_t right = std::max(InkRight(it, 0, it.length, measure), reserve ? reserve[i] : 0);
    std::int32_t x = it.x;
    if (rowStarted) {
      x = std::max(x, rowRight + kHudGap);
      if (x + right > limit) {  // under the line before it
        y -= kHudRowPitch;
        x = lastX;
      }
    }
    if (x + right <= limit) {
      Put(out, i, 0, it.length, x, y);
      rowRight = x + right;
    } else {
      std::size_t start = 0;
      for (;;) {
        const std::size_t end = BreakAt(it, start, limit - x, measure);
        Put(out, i, start, end - start, x, y);
        rowRight = x + InkRight(it, start, end - start, measure);
        start = end;
        while (start < it.length && it.text[start] == ' ') ++start;
        if (start >= it.length) break;
        y -= kHudRowPitch;
      }
    }
    lastX = x;
    rowStarted = true;
  }
}

}  // namespace

void LayOutHud(const HudItem* items, int count, const std::int32_t* reserve, std::int32_t hudW, std::int32_t hudH,
               std::int32_t viewW, std::int32_t viewH, TextMeasure measure, HudLayout& out) {
  out.count = 0;
  count = std::clamp(count, 0, kMaxHudItems);
  const bool own = viewW <= 0 || viewH <= 0 || hudW <= 0 || hudH <= 0 || (viewW == hudW && viewH == hudH);
  if (own || MappedFits(items, count, reserve, hudW, hudH, viewW, viewH, measure)) {
    out.kind = own ? HudLayout::kTable : HudLayout::kMapped;
    out.spaceWidth = hudW;
    out.spaceHeight = hudH;
    for (int i = 0; i < count; ++i) Put(out, i, 0, items[i].length, items[i].x, hudH - items[i].drop);
    return;
  }
  out.kind = HudLayout::kFlowed;
  out.spaceWidth = viewW;
  out.spaceHeight = viewH;
  Flow(items, count, reserve, viewW, viewH, measure, out);
}
