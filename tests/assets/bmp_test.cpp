// The image loader (row order, padding, palette and broken files) and texture loading
// on a real GL (OSMesa): which files make textures, and which make no GL call at all.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "assets/BMP.h"
#include "base/glinc.h"
#include "platform/null/offscreen.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;
using Rgb = std::array<unsigned char, 3>;

// A colour that tells every (x, y) of a small picture apart; y counts from the top.
Rgb Colour(int x, int y) {
  // Each step in x raises red by 40, each step in y raises green by 60, and blue falls with both,
  // so swapped axes or channels show up: Colour(2, 1) is {90, 80, 169}. The casts wrap past 255,
  // which x = 7 already does (290 becomes 34).
  return {static_cast<unsigned char>(10 + 40 * x), static_cast<unsigned char>(20 + 60 * y),
          static_cast<unsigned char>(200 - 9 * x - 13 * y)};
}

// Pixels top row first, as a picture is usually written down.
std::vector<unsigned char> TopDownPixels(int w, int h, const std::function<Rgb(int, int)>& colour) {
  std::vector<unsigned char> px;
  // Rows follow one another with no padding, three bytes a pixel, which is the layout stb's writer
  // takes.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb c = colour(x, y);
      px.insert(px.end(), c.begin(), c.end());
    }
  return px;
}

// A 24-bit BMP as stb's writer makes it.
Bytes Bmp24(int w, int h, const std::function<Rgb(int, int)>& colour = Colour) {
  Bytes out;
  std::vector<unsigned char> px = TopDownPixels(w, h, colour);
  stbi_write_bmp_to_func(
      [](void* ctx, void* data, int size) {
        // The writer may hand over the file in several pieces, so each call appends to the buffer
        // passed as ctx.
        auto* bytes = static_cast<Bytes*>(ctx);
        bytes->insert(bytes->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
      },
      &out, w, h, 3, px.data());
  return out;
}

// Stores the low 16 bits of v in little-endian order, as BMP headers want. There is no range
// check: at + 1 must already be inside b.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
// Low half first: 4000 (0xFA0) becomes the bytes A0 0F 00 00. A negative height goes in as its
// two's complement bits.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// An 8-bit palette BMP written byte by byte: 3 x 2 pixels, four palette entries, each row
// padded from 3 to 4 bytes; stored bottom row first unless topDown (negative height).
Bytes Bmp8(bool topDown) {
  const int w = 3, h = 2, paletteSize = 4, rowBytes = 4;
  // File header, info header and palette: 14 + 40 + 16 = 70, so the whole file is 78 bytes.
  const std::uint32_t dataOffset = 14 + 40 + paletteSize * 4;
  // Zero filling also sets the fields not written below, among them the compression field at
  // offset 30, where 0 means plain uncompressed rows.
  Bytes b(dataOffset + rowBytes * h, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, dataOffset);
  Put32(b, 14, 40);
  Put32(b, 18, w);
  Put32(b, 22, static_cast<std::uint32_t>(topDown ? -h : h));
  Put16(b, 26, 1);
  Put16(b, 28, 8);
  Put32(b, 46, paletteSize);
  // Palette entries are blue, green, red, reserved.
  const Rgb palette[paletteSize] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {250, 240, 10}};
  for (int i = 0; i < paletteSize; ++i) {
    // The table above is in red, green, blue order, so the indices run backwards to give the
    // file's blue, green, red.
    b[54 + 4 * i] = palette[i][2];
    b[54 + 4 * i + 1] = palette[i][1];
    b[54 + 4 * i + 2] = palette[i][0];
  }
  // Top row: red green blue; bottom row: yellow red green. Padding bytes are junk on purpose.
  const unsigned char top[4] = {0, 1, 2, 0xEE};
  const unsigned char bottom[4] = {3, 0, 1, 0xEE};
  // The row order in the file changes together with the sign of the height, so both variants
  // describe the same picture and must decode alike.
  std::memcpy(&b[dataOffset], topDown ? top : bottom, 4);
  std::memcpy(&b[dataOffset + rowBytes], topDown ? bottom : top, 4);
  return b;
}

// Bytes per row, rounded up to a multiple of four: width 1 gives 3 -> 4, width 3 gives 9 -> 12,
// width 4 stays at 12.
std::size_t PaddedRow(int width) { return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3}; }

// The pixel at column x of memory row r (row 0 is the bottom of the picture).
Rgb At(const ImageRecord& image, int x, int r) {
  // The stride has to include the padding, or every row after the first would be read from the
  // wrong place. Neither x nor r is checked against the image size.
  const unsigned char* p = image.data + PaddedRow(image.width) * r + 3 * x;
  return {p[0], p[1], p[2]};
}

// The caller gets the record and has to hand it to FreeImage.
ImageRecord* Decode(const Bytes& b) { return DecodeImageMemory(b.data(), b.size()); }

TEST(ImageLoader, RowsBottomFirstAndPaddedToFourBytes) {
  // The widths cover different paddings: 1 and 5 need one byte, 3 needs three, 4 needs none.
  for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {5, 3}, {4, 2}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    // The file bytes are a temporary that is gone after this statement, so the checks below depend
    // on the record not pointing into them.
    ImageRecord* image = Decode(Bmp24(w, h));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, w);
    EXPECT_EQ(image->height, h);
    // Colour counts y from the top and memory rows count from the bottom, hence h - 1 - r: with h
    // = 3, row 0 must hold y = 2.
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < w; ++x) EXPECT_EQ(At(*image, x, r), Colour(x, h - 1 - r)) << "x " << x << " row " << r;
    FreeImage(image);
  }
}

TEST(ImageLoader, PaletteBmpBothRowOrders) {
  const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, yellow{250, 240, 10};
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    ImageRecord* image = Decode(Bmp8(topDown));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    // Memory row 0 is the bottom of the picture, palette indices 3, 0, 1. A 0xEE padding byte
    // taken for a pixel would break these colours.
    EXPECT_EQ(At(*image, 0, 0), yellow);
    EXPECT_EQ(At(*image, 1, 0), red);
    EXPECT_EQ(At(*image, 2, 0), green);
    EXPECT_EQ(At(*image, 0, 1), red);
    EXPECT_EQ(At(*image, 1, 1), green);
    EXPECT_EQ(At(*image, 2, 1), blue);
    FreeImage(image);
  }
}

TEST(ImageLoader, BrokenOrLyingFilesGiveNoImage) {
  const Bytes good = Bmp24(5, 3);
  // The cases below count on this exact size: 54 header bytes and three rows of 15 + 1 bytes, 102
  // in all. Claiming width 6 then asks for 3 * 20 = 60 pixel bytes, and height 4 for 64, where 48
  // exist.
  ASSERT_EQ(good.size(), 54u + 16 * 3);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
  };
  const Case cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"signature only", [](Bytes& b) { b.resize(2); }},
      {"file header only", [](Bytes& b) { b.resize(14); }},
      {"cut in the info header", [](Bytes& b) { b.resize(30); }},
      {"headers without pixels", [](Bytes& b) { b.resize(54); }},
      {"last row cut short", [](Bytes& b) { b.pop_back(); }},
      {"not a BMP", [](Bytes& b) { b[0] = 'P'; }},
      {"pixel offset past the end", [](Bytes& b) { Put32(b, 10, 4000); }},
      {"pixel offset inside the header", [](Bytes& b) { Put32(b, 10, 20); }},
      {"width beyond the file", [](Bytes& b) { Put32(b, 18, 6); }},
      {"height beyond the file", [](Bytes& b) { Put32(b, 22, 4); }},
      {"top-down height beyond the file", [](Bytes& b) { Put32(b, 22, static_cast<std::uint32_t>(-4)); }},
      {"huge width", [](Bytes& b) { Put32(b, 18, 0x7FFFFFFF); }},
      {"most negative height", [](Bytes& b) { Put32(b, 22, 0x80000000u); }},
      {"zero width", [](Bytes& b) { Put32(b, 18, 0); }},
      {"zero height", [](Bytes& b) { Put32(b, 22, 0); }},
      {"no bits per pixel", [](Bytes& b) { Put16(b, 28, 0); }},
      {"unknown info header size", [](Bytes& b) { Put32(b, 14, 41); }},
      {"run-length compression claimed", [](Bytes& b) { Put32(b, 30, 1); }},
      // Wider than the loader takes, with all its pixel bytes present.
      {"side over 16384", [](Bytes& b) {
         // One row of 16385 * 3 = 49155 bytes pads to 49156. With the file grown to 54 + 49156
         // bytes, nothing is short and the side limit is the one thing left to refuse.
         Put32(b, 18, 16385);
         Put32(b, 22, 1);
         b.resize(54 + (16385 * 3 + 3) / 4 * 4, 0x40);
       }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one case's damage out of the next.
    Bytes b = good;
    c.spoil(b);
    ImageRecord* image = DecodeImageMemory(b.data(), b.size());
    EXPECT_EQ(image, nullptr) << c.what;
    // In the expected outcome this passes null, so FreeImage has to accept it. If an image does
    // come back, it is released and the remaining cases still run.
    FreeImage(image);
  }
  EXPECT_EQ(DecodeImageMemory(nullptr, 0), nullptr);
}

// The variant files of tests/data/bmp (made by make_variants.py there): each listed as
// "loads", with its exact picture in NAME.ppm (top row first), or "refused".
TEST(ImageLoader, VariantFilesLoadExactlyOrAreRefused) {
  const fs::path dir = fs::path(VITRELLE_TEST_DATA) / "bmp";
  std::ifstream list(dir / "variants.txt");
  ASSERT_TRUE(list) << "no " << (dir / "variants.txt");
  std::string line;
  // Counts the listed files so that a list with no entries fails at the end instead of passing
  // without a check.
  int files = 0;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, outcome;
    fields >> name >> outcome;
    SCOPED_TRACE(line);
    ++files;
    ImageRecord* image = DecodeImageFile((dir / (name + ".bmp")).string().c_str());
    if (outcome == "refused") {
      EXPECT_EQ(image, nullptr);
      FreeImage(image);
      continue;
    }
    // A word other than "refused" or "loads" stops the test, so a misspelt list entry cannot go
    // unnoticed.
    ASSERT_EQ(outcome, "loads");
    ASSERT_NE(image, nullptr);
    std::ifstream ppm(dir / (name + ".ppm"), std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    ppm >> magic >> w >> h >> maxval;
    // One whitespace byte separates maxval from the pixels, and >> leaves it unread. Without this
    // get() every colour byte would be shifted by one.
    ppm.get();
    std::vector<unsigned char> expected(static_cast<std::size_t>(w) * h * 3);
    ppm.read(reinterpret_cast<char*>(expected.data()), static_cast<std::streamsize>(expected.size()));
    // A read that comes up short sets the stream's fail state, so this also catches a truncated
    // reference picture.
    ASSERT_TRUE(ppm && magic == "P6" && maxval == 255) << name << ".ppm is not a binary PPM";
    ASSERT_EQ(image->width, w);
    ASSERT_EQ(image->height, h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned char* e = &expected[(static_cast<std::size_t>(y) * w + x) * 3];
        const Rgb want{e[0], e[1], e[2]};
        // The PPM has unpadded rows from the top, the record padded rows from the bottom, so the
        // row is flipped here and At handles the stride.
        const Rgb got = At(*image, x, h - 1 - y);
        // The counter goes up for each differing pixel, but just the first three are reported in
        // detail, which keeps the log readable.
        if (got != want && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " (from the top) is " << int(got[0]) << " " << int(got[1])
                        << " " << int(got[2]) << ", want " << int(want[0]) << " " << int(want[1]) << " "
                        << int(want[2]);
      }
    EXPECT_EQ(wrong, 0);
    FreeImage(image);
  }
  EXPECT_GT(files, 0);
}

// A scratch directory that is the process's current directory for one test.
class ScratchDir {
 public:
  ScratchDir() {
    // The process id keeps test processes running side by side apart. Two objects alive in one
    // process would share the directory.
    dir_ = fs::temp_directory_path() / ("vitrelle-bmp-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bmp");
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  ~ScratchDir() {
    // Goes back first, so that the directory being removed is no longer the current one.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static void Write(const std::string& path, const Bytes& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before a test loads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  }

 private:
  fs::path dir_, old_;
};

GLint TexEnvMode() {
  GLint mode = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  return mode;
}
GLint BoundTexture() {
  GLint name = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  return name;
}
// Asks about the texture bound at the moment, so the caller binds the one it means first. A level
// that was never defined reports size 0.
GLint LevelSize(int level, GLenum which) {
  GLint v = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, which, &v);
  return v;
}
// v & (v - 1) clears the lowest set bit: 64 leaves 0, 100 leaves 96. The v > 0 test keeps out
// zero, which would pass otherwise.
bool PowerOfTwo(GLint v) { return v > 0 && (v & (v - 1)) == 0; }

TEST(Bmp, NoImageMakesNoGlCallAndLeavesTheSlot) {
  OsMesaContext gl(16, 16);
  ScratchDir scratch;
  fs::create_directory("bmp/folder.bmp");
  ScratchDir::Write("bmp/junk.bmp", Bytes(200, 'x'));
  Bytes cut = Bmp24(5, 3);
  // Keeps the headers and 6 of the 48 pixel bytes.
  cut.resize(60);
  ScratchDir::Write("bmp/cut.bmp", cut);
  Bytes lying = Bmp24(5, 3);
  // Claims 300 rows of 16 bytes, 4800 in all, over the same 48 bytes of pixels.
  Put32(lying, 22, 300);
  ScratchDir::Write("bmp/lying.bmp", lying);

  EXPECT_EQ(LoadBitmapImage(nullptr), nullptr);
  for (const char* name : {"", "bmp\\missing.bmp", "bmp\\folder.bmp", "bmp", "bmp\\junk.bmp", "bmp\\cut.bmp",
                           "bmp\\lying.bmp"}) {
    SCOPED_TRACE(name);
    // Something else's state that a stray call would disturb.
    GLuint before = 0;
    glGenTextures(1, &before);
    glBindTexture(GL_TEXTURE_2D, before);
    // GL_REPLACE differs from both GL's default and the GL_MODULATE a successful load sets, so a
    // stray change is visible.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

    // An arbitrary nonzero mark: a failed load that wrote 0 or a texture name to the slot would be
    // noticed.
    std::uint32_t slot = 77;
    EXPECT_FALSE(LoadTexture(name, slot));
    EXPECT_EQ(slot, 77u);

    GLuint after = 0;
    glGenTextures(1, &after);
    // This relies on names being handed out in sequence: a texture generated during the failed
    // load would take before + 1 and push this one further.
    EXPECT_EQ(after, before + 1) << "a texture name was used up";
    EXPECT_EQ(BoundTexture(), static_cast<GLint>(before));
    EXPECT_EQ(TexEnvMode(), GL_REPLACE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST(Bmp, PictureBecomesUprightMipmappedTexture) {
  OsMesaContext gl(16, 16);
  ScratchDir scratch;
  // Red above, blue below: the bottom of the picture must land at t = 0.
  ScratchDir::Write("bmp/wide.bmp", Bmp24(100, 60, [](int, int y) { return y < 30 ? Rgb{255, 0, 0} : Rgb{0, 0, 255}; }));

  std::uint32_t slot = 0;
  ASSERT_TRUE(LoadTexture("bmp\\wide.bmp", slot));
  ASSERT_NE(slot, 0u);
  EXPECT_EQ(BoundTexture(), static_cast<GLint>(slot));

  // The picture is 100 x 60, neither side a power of two, so these checks need the load to have
  // resized it.
  const GLint w = LevelSize(0, GL_TEXTURE_WIDTH), h = LevelSize(0, GL_TEXTURE_HEIGHT);
  EXPECT_TRUE(PowerOfTwo(w)) << w;
  EXPECT_TRUE(PowerOfTwo(h)) << h;
  EXPECT_GT(LevelSize(1, GL_TEXTURE_WIDTH), 0) << "no mipmap chain";
  EXPECT_EQ(LevelSize(1, GL_TEXTURE_WIDTH), std::max(w / 2, 1));
  EXPECT_EQ(LevelSize(0, GL_TEXTURE_ALPHA_SIZE), 0) << "three components, no alpha";

  GLint mag = 0, min = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
  EXPECT_EQ(mag, GL_LINEAR);
  EXPECT_EQ(min, GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(TexEnvMode(), GL_MODULATE);

  std::vector<unsigned char> level0(static_cast<std::size_t>(w) * h * 4);
  // RGBA texels are four bytes, so rows come back without padding and w * h * 4 bytes is the exact
  // size. Row 0 of the result is t = 0.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0.data());
  const unsigned char* first = &level0[0];                                    // t = 0
  const unsigned char* last = &level0[static_cast<std::size_t>(w) * (h - 1) * 4];  // t = 1
  // Byte 0 is red and byte 2 blue. Loose bounds leave room for slight changes from resampling.
  EXPECT_GT(first[2], 200);
  EXPECT_LT(first[0], 50);
  EXPECT_GT(last[0], 200);
  EXPECT_LT(last[2], 50);

  // 4 is GL's default and fits the padded rows; a load that left another value would affect later
  // uploads.
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 4);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(Bmp, SecondLoadStaysBoundWithModulate) {
  OsMesaContext gl(16, 16);
  ScratchDir scratch;
  ScratchDir::Write("bmp/one.bmp", Bmp24(3, 2));
  ScratchDir::Write("bmp/two.bmp", Bmp24(8, 8));
  // Moves the mode away from GL_MODULATE, so finding it again below proves that loading set it.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

  std::uint32_t one = 0, two = 0;
  // One name uses a backslash and the other a slash; both must reach the files written above.
  ASSERT_TRUE(LoadTexture("bmp\\one.bmp", one));
  ASSERT_TRUE(LoadTexture("bmp/two.bmp", two));
  EXPECT_NE(one, 0u);
  EXPECT_NE(two, 0u);
  EXPECT_NE(one, two);
  EXPECT_EQ(BoundTexture(), static_cast<GLint>(two));
  EXPECT_EQ(TexEnvMode(), GL_MODULATE);
  // 8 x 8 already has power-of-two sides, so its width is expected unchanged.
  EXPECT_EQ(LevelSize(0, GL_TEXTURE_WIDTH), 8);

  // LevelSize reads the bound texture, and that is still the second one. The first came from a 3 x
  // 2 picture, whose width had to change.
  glBindTexture(GL_TEXTURE_2D, one);
  EXPECT_TRUE(PowerOfTwo(LevelSize(0, GL_TEXTURE_WIDTH)));
  EXPECT_TRUE(PowerOfTwo(LevelSize(0, GL_TEXTURE_HEIGHT)));
}

}  // namespace
