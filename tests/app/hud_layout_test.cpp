// The HUD's layout on client areas of many sizes: at the configured size the table's
// places, elsewhere every line inside the client area, apart from the others and whole
// (its glyphs drawn on real Mesa with the real font light exactly the box the layout
// gave it), at the font's own pixel size. Then the flowing rules on a font of fixed
// width, where the places can be told in advance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/hud_layout.h"
#include "app/mainform.h"
#include "assets/Alltypes.h"
#include "assets/FontUnit.h"
#include "base/glinc.h"
#include "platform/null/offscreen.h"

namespace {

struct Box {
  int left, right, bottom, top;
};

bool Overlap(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

std::string Show(const Box& b) {
  char text[96];
  std::snprintf(text, sizeof text, "[%d..%d) x [%d..%d)", b.left, b.right, b.bottom, b.top);
  return text;
}

struct SizeCase {
  const char* name;
  int hudW, hudH;    // the configured size
  int viewW, viewH;  // the client area
  HudLayout::Kind kind;
};

// Phones upright and on their side, tablets, desktops, and the configured sizes.
const SizeCase kSizes[] = {
    {"phone_390x844", 1024, 768, 390, 844, HudLayout::kFlowed},
    {"phone_844x390", 1024, 768, 844, 390, HudLayout::kFlowed},
    {"smallest_320x480", 1024, 768, 320, 480, HudLayout::kFlowed},
    {"smallest_480x320", 1024, 768, 480, 320, HudLayout::kFlowed},
    {"phone_360x640", 1024, 768, 360, 640, HudLayout::kFlowed},
    {"tablet_768x1024", 1024, 768, 768, 1024, HudLayout::kMapped},
    {"laptop_1280x800", 1024, 768, 1280, 800, HudLayout::kMapped},
    {"desktop_1920x1080", 1024, 768, 1920, 1080, HudLayout::kMapped},
    {"resized_640x480_to_800x560", 640, 480, 800, 560, HudLayout::kMapped},
    {"configured_1024x768", 1024, 768, 1024, 768, HudLayout::kTable},
    {"configured_640x480", 640, 480, 640, 480, HudLayout::kTable},
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class HudOnSize : public testing::TestWithParam<SizeCase> {
 protected:
  void SetUp() override {
    const SizeCase& c = GetParam();
    ResetSharedState();
    gl_ = std::make_unique<OsMesaContext>(c.viewW, c.viewH);
    hudWidth = c.hudW;
    hudHeight = c.hudH;
    ResizeViewport(c.viewW, c.viewH);
    BuildFont(fontBase);
    fps = 60.0;
  }
  void TearDown() override {
    gl_.reset();
    ResetSharedState();
  }

  // Where a piece's glyphs fall on the client area, as the printer maps its space there.
  static Box Placed(const HudLayout& layout, const HudPiece& p, const char* text) {
    const SizeCase& c = GetParam();
    const int x = static_cast<int>(std::floor(double(p.x) * c.viewW / layout.spaceWidth));
    const int y = static_cast<int>(std::floor(double(p.y) * c.viewH / layout.spaceHeight));
    const TextExtent e = MeasureText(text + p.start, p.length);
    return {x + e.left, x + e.right, y + e.bottom, y + e.top};
  }

  // The lit pixels' box of one piece drawn alone, in white on black.
  Box Drawn(const HudLayout& layout, const HudPiece& p, const char* text, long& count) {
    const SizeCase& c = GetParam();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    PrintTextIn(layout.spaceWidth, layout.spaceHeight, p.x, p.y, text + p.start, p.length);
    glFinish();
    Box b{1 << 30, -(1 << 30), 1 << 30, -(1 << 30)};
    count = 0;
    const auto& buf = gl_->buffer();
    for (int y = 0; y < c.viewH; ++y)
      for (int x = 0; x < c.viewW; ++x)
        if (buf[(static_cast<std::size_t>(y) * c.viewW + x) * 4] > 128) {
          ++count;
          b = {std::min(b.left, x), std::max(b.right, x + 1), std::min(b.bottom, y), std::max(b.top, y + 1)};
        }
    return b;
  }

  std::unique_ptr<OsMesaContext> gl_;
};

TEST_P(HudOnSize, EveryLineWholeInsideAndApart) {
  const SizeCase& c = GetParam();
  ASSERT_NE(MeasureText("H", 1).advance, 0) << "no font glyphs (is fonts-liberation2 installed?)";
  for (bool hologram : {false, true}) {
    for (bool help : {false, true}) {
      SCOPED_TRACE(std::string(hologram ? "hologram" : "stand") + (help ? ", help" : ""));
      showHologram = hologram;
      helpShown = help;
      HudLines hud;
      ComposeHud(hud);
      const HudLayout& layout = hud.layout;
      EXPECT_EQ(layout.kind, c.kind);

      std::vector<Box> boxes;
      std::vector<std::string> joined(static_cast<std::size_t>(hud.count));
      for (int k = 0; k < layout.count; ++k) {
        const HudPiece& p = layout.pieces[k];
        const char* text = hud.items[p.item].text;
        const std::string piece(text + p.start, p.length);
        SCOPED_TRACE(piece);
        const Box b = Placed(layout, p, text);
        EXPECT_GE(b.left, 0) << Show(b);
        EXPECT_LE(b.right, layout.kind == HudLayout::kFlowed ? c.viewW - kHudMargin : c.viewW) << Show(b);
        EXPECT_GE(b.bottom, 0) << Show(b);
        EXPECT_LE(b.top, c.viewH) << Show(b);
        for (const Box& other : boxes) EXPECT_FALSE(Overlap(b, other)) << Show(b) << " over " << Show(other);
        boxes.push_back(b);
        // Drawn, the piece lights exactly its box: nothing of it is cut off.
        long lit = 0;
        const Box drawn = Drawn(layout, p, text, lit);
        EXPECT_GT(lit, 0);
        EXPECT_EQ(Show(drawn), Show(b));
        std::string& whole = joined[static_cast<std::size_t>(p.item)];
        whole += whole.empty() ? piece : " " + piece;
        // The flowed lines read in order: right of the piece before on its row, or below.
        if (layout.kind == HudLayout::kFlowed && k > 0) {
          const HudPiece& q = layout.pieces[k - 1];
          EXPECT_TRUE(p.y < q.y || (p.y == q.y && p.x > q.x)) << "after the piece at " << q.x << "," << q.y;
        }
      }
      // Every byte of every line is shown; a break only takes the space it falls on.
      for (int i = 0; i < hud.count; ++i) EXPECT_EQ(joined[static_cast<std::size_t>(i)], hud.items[i].text);
      // The resized desktop window keeps its four lines in the rows the parity tests
      // leave out of their comparison (the top 40).
      if (!help && layout.kind != HudLayout::kFlowed) {
        for (const Box& b : boxes) EXPECT_GE(b.bottom, c.viewH - 40) << Show(b);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, HudOnSize, testing::ValuesIn(kSizes),
                         [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// At its configured size the window shows the table even where it does not fit (the mode
// line of a 320-pixel window starts beyond the edge and is not drawn): that size draws as
// it always has.
TEST(HudLayout, TheConfiguredSizeKeepsTheTable) {
  const HudItem items[] = {{"[60] FPS", 8, 0, 10}, {"mode", 4, 400, 10}, {"help", 4, 105, 85}};
  HudLayout layout;
  for (auto [w, h] : {std::pair{320, 240}, {1024, 768}}) {
    LayOutHud(items, 3, nullptr, w, h, w, h, MeasureText, layout);
    EXPECT_EQ(layout.kind, HudLayout::kTable);
    EXPECT_EQ(layout.spaceWidth, w);
    ASSERT_EQ(layout.count, 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(layout.pieces[i].x, items[i].x);
      EXPECT_EQ(layout.pieces[i].y, h - items[i].drop);
      EXPECT_EQ(layout.pieces[i].length, items[i].length);
    }
  }
  // No viewport yet: the table too.
  LayOutHud(items, 3, nullptr, 1024, 768, 0, 0, MeasureText, layout);
  EXPECT_EQ(layout.kind, HudLayout::kTable);
}

// A font of 8 pixels a byte (spaces included), lit from 3 below the baseline to 10 above.
TextExtent FixedWidth(const char* text, std::size_t length) {
  TextExtent e;
  e.advance = static_cast<std::int32_t>(8 * length);
  std::size_t first = 0, last = length;
  while (first < length && text[first] == ' ') ++first;
  while (last > first && text[last - 1] == ' ') --last;
  if (first < last) e = {e.advance, static_cast<std::int32_t>(8 * first), static_cast<std::int32_t>(8 * last), -3, 10};
  return e;
}

struct Expected {
  int item;
  std::string text;
  int x, y;
};

void ExpectPieces(const HudItem* items, const HudLayout& layout, const std::vector<Expected>& want) {
  ASSERT_EQ(layout.count, static_cast<int>(want.size()));
  for (int k = 0; k < layout.count; ++k) {
    const HudPiece& p = layout.pieces[k];
    SCOPED_TRACE(k);
    EXPECT_EQ(p.item, want[k].item);
    EXPECT_EQ(std::string(items[p.item].text + p.start, p.length), want[k].text);
    EXPECT_EQ(p.x, want[k].x);
    EXPECT_EQ(p.y, want[k].y);
  }
}

TEST(HudLayout, FlowedRowsOnAFixedWidthFont) {
  // In drawing order, as the frame gives them: rows by drop, not by place in the list.
  const HudItem items[] = {
      {"[60] FPS", 8, 0, 10},                             // 64 wide, laid out as 72
      {"import 50%", 10, 400, 25},                        // 80 wide
      {"key help one", 12, 90, 10},                       // 96 wide: 90 .. 186
      {"key two", 7, 90, 25},                             // 56 wide
      {"(mode)", 6, 400, 10},                             // 48 wide
      {"one two three four five six seven", 33, 10, 40},  // 264 wide
      {"unbreakable-word-here x", 23, 105, 55},           // a first word of 168
  };
  const std::int32_t reserve[7] = {72};  // the frame rate as wide as "[000] FPS"
  HudLayout layout;
  LayOutHud(items, 7, reserve, 1024, 768, 240, 400, FixedWidth, layout);
  EXPECT_EQ(layout.kind, HudLayout::kFlowed);
  EXPECT_EQ(layout.spaceWidth, 240);
  EXPECT_EQ(layout.spaceHeight, 400);
  ExpectPieces(items, layout,
               {
                   {0, "[60] FPS", 0, 390},
                   {2, "key help one", 90, 390},
                   {4, "(mode)", 90, 375},  // at 400 beyond the edge: under the line before it
                   {3, "key two", 90, 360},
                   {1, "import 50%", 90, 345},
                   {5, "one two three four five six", 10, 330},  // 10 + 216 of the 240 - 4
                   {5, "seven", 10, 315},
                   {6, "unbreakable-word-here", 105, 300},  // wider than the room: kept whole, cut
                   {6, "x", 105, 285},
               });
}

// Where the table's places, mapped, keep the lines apart and inside, they stay; one line
// pushed past the edge by the mapping is enough to lay the whole HUD out anew.
TEST(HudLayout, MappedWhileItFits) {
  const HudItem items[] = {{"[60] FPS", 8, 0, 10}, {"key help one", 12, 90, 10}, {"(mode)", 6, 400, 10}};
  HudLayout layout;
  LayOutHud(items, 3, nullptr, 1024, 768, 1280, 800, FixedWidth, layout);
  EXPECT_EQ(layout.kind, HudLayout::kMapped);
  EXPECT_EQ(layout.spaceWidth, 1024);
  ExpectPieces(items, layout, {{0, "[60] FPS", 0, 758}, {1, "key help one", 90, 758}, {2, "(mode)", 400, 758}});

  // 512 wide: the frame rate (0 .. 64) runs into the key help, mapped to 45.
  LayOutHud(items, 3, nullptr, 1024, 768, 512, 768, FixedWidth, layout);
  EXPECT_EQ(layout.kind, HudLayout::kFlowed);
  ExpectPieces(items, layout, {{0, "[60] FPS", 0, 758}, {1, "key help one", 90, 758}, {2, "(mode)", 400, 758}});
}

}  // namespace
