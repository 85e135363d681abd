// The pictures of the room and of the models, each painted from noise and shapes: floor,
// ceiling and wall surfaces, the door, five framed paintings, the warning poster, the
// chrome sphere map, the glass, brushed steel and the atlases of the display models.
#include "pictures.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "models.h"

namespace assets {

namespace {

constexpr float kPi = 3.14159265f;

Rgb Grey(float v) { return {v, v, v}; }
float Rand(int i, int seed) { return Hash2(i, 0x5bd1, seed); }
float Len3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// ---------------------------------------------------------------- chrome sphere map

// What a mirrored ball in a bright studio reflects in the direction (x right, y up,
// z towards the viewer): sky and soft clouds above a bright horizon, a dark tiled floor
// below, two lamps and a window.
Rgb Environment(float dx, float dy, float dz) {
  float l = Len3(dx, dy, dz);
  dx /= l;
  dy /= l;
  dz /= l;
  Rgb c;
  if (dy >= 0) {
    c = Mix(Hex(0xb9c6d2), Hex(0x35557f), std::pow(dy, 0.55f));
    float px = dx / (dy + 0.3f), pz = dz / (dy + 0.3f);
    float cloud = Smooth(0.0f, 0.5f, Fbm(px * 1.3f + 5, pz * 1.3f, 11, 4));
    c = Mix(c, Hex(0xeef1f5), cloud * 0.55f * Smooth(0.02f, 0.3f, dy));
  } else {
    c = Mix(Hex(0x5d4c3c), Hex(0x120e0b), std::pow(-dy, 0.45f));
    float px = dx / (-dy + 0.04f), pz = dz / (-dy + 0.04f);
    bool odd = ((static_cast<int>(std::floor(px * 1.3f)) + static_cast<int>(std::floor(pz * 1.3f))) & 1) != 0;
    c = c * (1 + (odd ? -0.25f : 0.2f) * Smooth(0.08f, 0.35f, -dy));
  }
  // The bright line of the horizon and the glow above it.
  c = c + Rgb{0.55f, 0.52f, 0.47f} * std::exp(-(dy * dy) / (2 * 0.018f * 0.018f));
  c = c + Rgb{0.12f, 0.12f, 0.12f} * std::exp(-std::fabs(dy) / 0.12f);
  // Lamps: a key light up to the left and a smaller one to the right, behind the viewer.
  const float key[3] = {-0.45f, 0.72f, 0.53f}, fill[3] = {0.62f, 0.5f, 0.6f};
  float k = std::max(0.0f, (dx * key[0] + dy * key[1] + dz * key[2]) / Len3(key[0], key[1], key[2]));
  float f = std::max(0.0f, (dx * fill[0] + dy * fill[1] + dz * fill[2]) / Len3(fill[0], fill[1], fill[2]));
  c = c + Grey(2.0f) * std::pow(k, 900.0f) + Grey(0.4f) * std::pow(k, 40.0f);
  c = c + Grey(1.3f) * std::pow(f, 500.0f) + Grey(0.15f) * std::pow(f, 30.0f);
  // A window of four panes off to the right.
  float wx = dx, wy = dy;
  if (dz > -0.2f) {
    float inX = Smooth(0.50f, 0.52f, wx) * (1 - Smooth(0.80f, 0.82f, wx));
    float inY = Smooth(0.12f, 0.14f, wy) * (1 - Smooth(0.46f, 0.48f, wy));
    float bars = 1 - (1 - Smooth(0.008f, 0.014f, std::fabs(wx - 0.66f))) -
                 (1 - Smooth(0.008f, 0.014f, std::fabs(wy - 0.30f)));
    c = c + Grey(0.7f) * (inX * inY * std::max(0.0f, bars));
  }
  return c;
}

Image Chrome() {
  const int n = 256;
  Image img(n, n);
  img.Fill([&](float x, float y) {
    float sx = x / (n / 2.0f) - 1, sy = 1 - y / (n / 2.0f);
    float d = std::hypot(sx, sy);
    if (d > 0.995f) {
      sx *= 0.995f / d;
      sy *= 0.995f / d;
    }
    float nz = std::sqrt(std::max(0.0f, 1 - sx * sx - sy * sy));
    return Environment(2 * nz * sx, 2 * nz * sy, 2 * nz * nz - 1);
  });
  return img;
}

// ---------------------------------------------------------------- surfaces of the room

// Two by two marble tiles, cream and dark green-grey, with grout; tiles seamlessly.
Image Floor() {
  const int n = 256, half = n / 2;
  Image img(n, n);
  img.Fill([&](float x, float y) {
    int tx = static_cast<int>(x) / half, ty = static_cast<int>(y) / half;
    bool dark = ((tx + ty) & 1) != 0;
    float u = x / n, v = y / n;
    float warp = Fbm(u * 4, v * 4, dark ? 21 : 22, 5, 4, 4);
    float vein = 1 - std::fabs(std::sin(2 * kPi * (2 * u + (dark ? -1 : 1) * 2 * v) + warp * 5));
    vein = std::pow(vein, 10.0f);
    float fine = 1 - std::fabs(std::sin(2 * kPi * (3 * u - 1 * v) + Fbm(u * 8, v * 8, 23, 4, 8, 8) * 6));
    fine = std::pow(fine, 30.0f);
    float cloud = Fbm(u * 6, v * 6, dark ? 24 : 25, 4, 6, 6);
    Rgb c;
    if (dark) {
      c = Hex(0x2c3431) * (1 + 0.25f * cloud);
      c = Mix(c, Hex(0x9aa59f), vein * 0.6f + fine * 0.35f);
    } else {
      c = Hex(0xe2dccd) * (1 + 0.05f * cloud);
      c = Mix(c, Hex(0x8f8a80), vein * 0.45f + fine * 0.25f);
    }
    // Grout between tiles, with a small bevel catching the light on the far edges.
    float lx = std::fmod(x, static_cast<float>(half)), ly = std::fmod(y, static_cast<float>(half));
    float edge = std::min(std::min(lx, half - lx), std::min(ly, half - ly));
    if (edge < 1.6f) return Hex(0x4a4540);
    if (edge < 4.0f) {
      bool lit = lx < 4.0f || ly < 4.0f;
      c = c * (lit ? 1.08f : 0.85f);
    }
    return c;
  });
  return img;
}

// A white acoustic ceiling tile in a light metal grid.
Image Ceiling() {
  const int n = 256;
  Image img(n, n);
  img.Fill([&](float x, float y) {
    float u = x / n, v = y / n;
    float speck = (Hash2(static_cast<int>(x), static_cast<int>(y), 31) - 0.5f) * 0.07f;
    float pits = Fbm(u * 24, v * 24, 32, 3, 24, 24);
    float worm = 1 - Smooth(0.015f, 0.05f, std::fabs(Fbm(u * 10, v * 10, 33, 3, 10, 10)));
    float shade = 0.87f + speck - worm * 0.06f - Smooth(0.35f, 0.6f, pits) * 0.05f;
    Rgb c = Rgb{shade, shade, shade * 0.97f};
    float edge = std::min(std::min(x, n - x), std::min(y, n - y));
    if (edge < 4) return Rgb{0.93f, 0.93f, 0.92f} * (edge < 1 ? 0.8f : 1.0f);
    if (edge < 7) return c * (x < 7 || y < 7 ? 0.78f : 0.9f);  // the tile's recessed edge
    return c;
  });
  return img;
}

// One wall panel, 5 wide and 8 high: cornice, striped wallpaper with a small motif, a
// chair rail, wooden wainscot and skirting. Tiles across.
Image Wall() {
  const int w = 320, h = 512;
  const int cornice = 20, rail = 446, wainscot = 458, skirting = 492;
  Image img(w, h);
  const Rgb paperA = Hex(0x7d8f74), paperB = Hex(0x6c7d63), gold = Hex(0xc7a955);
  const Rgb wood = Hex(0x6b4424), woodDark = Hex(0x43270f);
  img.Fill([&](float x, float y) {
    float u = x / w, v = y / h;
    if (y < cornice) {
      float t = y / cornice;
      float ridge = 0.82f + 0.12f * std::cos(t * 3 * kPi) - (t > 0.85f ? 0.2f : 0.0f);
      return Rgb{0.93f, 0.9f, 0.82f} * ridge;
    }
    if (y < rail) {
      float p = std::fmod(x, 40.0f);
      Rgb c = p < 26 ? paperA : paperB;
      if (std::fabs(p - 26) < 1.0f || std::fabs(p - 39.5f) < 1.0f) c = Mix(c, gold, 0.7f);
      c = c * (1 + 0.05f * Fbm(u * 16, v * 26, 41, 3, 16, 26));
      return c;
    }
    if (y < wainscot) {  // chair rail
      float t = (y - rail) / (wainscot - rail);
      return wood * (1.25f - 0.6f * t + 0.2f * std::sin(t * kPi));
    }
    float grain = Fbm(u * 20, v * 2.5f, 42, 4, 20, 0);
    Rgb c = wood * (1 + 0.18f * grain) * (1 + 0.08f * std::sin(x * 0.9f + grain * 6));
    if (y >= skirting) {
      float t = (y - skirting) / (h - skirting);
      return woodDark * (t < 0.15f ? 1.5f : 1.0f) * (1 + 0.12f * grain);
    }
    // Raised panels, four across, lit from above left.
    float px = std::fmod(x, 80.0f), py = y - wainscot;
    float ph = static_cast<float>(skirting - wainscot);
    float dl = px - 8, dr = 72 - px, dt = py - 6, db = ph - 6 - py;
    float inset = std::min(std::min(dl, dr), std::min(dt, db));
    if (inset < 0) return c * 0.92f;
    if (inset < 4) return c * (inset == dl || inset == dt ? 1.22f : 0.68f);
    return c * 1.05f;
  });
  // The motif on the light stripes: a small diamond with a dot, staggered rows.
  for (int row = 0; row * 48 + 40 < rail - 10; ++row)
    for (int col = 0; col < 8; ++col) {
      float cx = col * 40 + 13.0f, cy = cornice + 28.0f + row * 48 + (col % 2) * 24;
      if (cy > rail - 14) continue;
      img.PaintPolygon({cx, cy - 8, cx + 5, cy, cx, cy + 8, cx - 5, cy}, Mix(paperA, gold, 0.55f));
      img.PaintCircle(cx, cy, 1.6f, paperA * 0.8f);
    }
  return img;
}

// A wooden six-panel door in a painted frame, with a brass knob.
Image Door() {
  const int w = 160, h = 256, casing = 10;
  Image img(w, h);
  const Rgb paint = Hex(0xd9d2bf), wood = Hex(0x7a4a25);
  img.Fill([&](float x, float y) {
    float u = x / w, v = y / h;
    if (x < casing || x > w - casing || y < casing) {
      float d = std::min(std::min(x, w - x), y);
      return paint * (0.85f + 0.2f * std::sin(d / casing * kPi) - (d > casing - 1.5f ? 0.3f : 0.0f));
    }
    float grain = Fbm(u * 3, v * 40, 51, 4) ;
    Rgb c = wood * (1 + 0.16f * grain + 0.06f * std::sin(x * 0.7f + grain * 8));
    // Panel layout: two columns, three rows (the top row short).
    const float left = casing + 14, right = w - casing - 14, mid = w / 2.0f;
    const float rows[4] = {casing + 14.0f, 80, 170, h - 20.0f};
    for (int col = 0; col < 2; ++col)
      for (int r = 0; r < 3; ++r) {
        float x0 = col == 0 ? left : mid + 6, x1 = col == 0 ? mid - 6 : right;
        float y0 = rows[r] + (r > 0 ? 6 : 0), y1 = rows[r + 1] - 6;
        if (x < x0 || x > x1 || y < y0 || y > y1) continue;
        float dl = x - x0, dr = x1 - x, dt = y - y0, db = y1 - y;
        float d = std::min(std::min(dl, dr), std::min(dt, db));
        if (d < 6) {
          bool lit = (d == dl || d == dt);
          return c * (lit ? 1.25f : 0.68f);
        }
        return c * 1.06f;
      }
    return c;
  });
  // Knob with its back plate and a keyhole; the latch side is the right.
  float kx = w - casing - 16.0f, ky = h - 66.0f;
  img.PaintBox(kx, ky + 6, 5, 16, Hex(0x9c7a2c), 1, 3);
  img.PaintCircle(kx, ky, 7, Hex(0xb08a30));
  img.PaintCircle(kx - 1.5f, ky - 1.5f, 4, Hex(0xe8cf7a));
  img.PaintCircle(kx - 2.5f, ky - 2.5f, 1.5f, Hex(0xfff4c8));
  img.PaintCircle(kx, ky + 14, 1.6f, Hex(0x1a1208));
  img.PaintBox(kx, ky + 17, 0.8f, 2.5f, Hex(0x1a1208));
  return img;
}

// ---------------------------------------------------------------- paintings

// A colour from a cosine palette (offset, amplitude, frequency, phase per channel).
Rgb Palette(float t, Rgb a, Rgb b, Rgb c, Rgb d) {
  return {a.r + b.r * std::cos(2 * kPi * (c.r * t + d.r)),
          a.g + b.g * std::cos(2 * kPi * (c.g * t + d.g)),
          a.b + b.b * std::cos(2 * kPi * (c.b * t + d.b))};
}

// Sunset over mountains and a still lake.
Image Sunset() {
  const int w = 512, h = 256, horizon = 164;
  Image img(w, h);
  const float sunX = 318, sunY = 104, sunR = 17;
  auto sky = [&](float x, float y) {
    float t = y / horizon;
    Rgb c = t < 0.55f ? Mix(Hex(0x231a4a), Hex(0xb0475a), t / 0.55f)
                      : Mix(Hex(0xb0475a), Hex(0xffb347), (t - 0.55f) / 0.45f);
    float d = std::hypot(x - sunX, y - sunY);
    c = c + Rgb{1.0f, 0.55f, 0.25f} * (0.55f * std::exp(-d / 70));
    float streak = Smooth(0.1f, 0.5f, Fbm(x * 0.006f, y * 0.05f, 61, 4));
    c = Mix(c, Mix(Hex(0x5b2f5e), Hex(0xff9e7a), t), streak * 0.55f);
    if (d < sunR) c = Mix(c, Hex(0xfff1c4), Clamp01(sunR - d));
    return c;
  };
  img.Fill([&](float x, float y) { return sky(x, std::min(y, static_cast<float>(horizon))); });
  // Ranges of hills, far to near; the far ones fade into the sky.
  struct Range {
    float base, height, freq;
    Rgb colour;
    float fade;
    int seed;
  };
  const Range ranges[4] = {{150, 70, 0.006f, Hex(0x4a2c5a), 0.55f, 62},
                           {158, 52, 0.009f, Hex(0x34204a), 0.35f, 63},
                           {164, 36, 0.014f, Hex(0x22163a), 0.15f, 64},
                           {166, 16, 0.05f, Hex(0x120c22), 0.0f, 65}};
  for (const Range& r : ranges)
    for (int x = 0; x < w; ++x) {
      float n = Fbm(x * r.freq, 3.7f, r.seed, 5) * 0.5f + 0.5f;
      float top = r.base - r.height * n;
      if (r.seed == 65) top -= 10 * std::fabs(std::sin(x * 0.45f)) * (Rand(x / 7, 66) > 0.4f ? 1.0f : 0.2f);
      for (int y = std::max(0, static_cast<int>(top) - 1); y < horizon; ++y) {
        float cover = Clamp01(y + 1 - top);
        Rgb c = Mix(r.colour, sky(static_cast<float>(x), static_cast<float>(horizon - 4)), r.fade);
        c = c * (1 + 0.08f * Fbm(x * 0.05f, y * 0.05f, r.seed + 10, 3));
        img.Blend(x, y, c, cover);
      }
    }
  // The lake mirrors what is above it, darker and broken by ripples.
  for (int y = horizon; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float depth = static_cast<float>(y - horizon) / (h - horizon);
      float ripple = std::sin(y * 1.3f + Fbm(x * 0.02f, y * 0.3f, 67, 2) * 6) * (1 + 6 * depth);
      float sy = 2.0f * horizon - y - 1;
      Rgb c = img.Sample(x + ripple, std::max(0.5f, sy));
      c = Mix(c * 0.78f, Hex(0x1b1836), 0.25f + 0.35f * depth);
      float glint = Smooth(0.55f, 0.9f, Fbm(x * 0.08f, y * 0.9f, 68, 2)) *
                    std::exp(-std::fabs(x - sunX) / (30 + 60 * depth));
      img.at(x, y) = c + Rgb{1.0f, 0.7f, 0.4f} * glint * 0.6f;
    }
  PaintFrame(img, 12);
  return img;
}

// The seahorse valley of the Mandelbrot set in blue and gold.
Image Mandelbrot() {
  const int w = 300, h = 250;
  Image img(w, h);
  const double cx = -0.7453, cy = 0.1127, span = 0.012;
  img.Fill([&](float x, float y) {
    Rgb sum;
    for (int s = 0; s < 4; ++s) {  // 2 x 2 samples per pixel
      double px = x - 0.25 + 0.5 * (s & 1), py = y - 0.25 + 0.5 * (s >> 1);
      double cr = cx + (px / w - 0.5) * span, ci = cy - (py / h - 0.5) * span * h / w;
      double zr = 0, zi = 0;
      int i = 0;
      const int limit = 600;
      while (i < limit && zr * zr + zi * zi < 256) {
        double t = zr * zr - zi * zi + cr;
        zi = 2 * zr * zi + ci;
        zr = t;
        ++i;
      }
      if (i == limit) {
        sum = sum + Hex(0x05070f);
        continue;
      }
      double mu = i + 1 - std::log2(std::log(std::sqrt(zr * zr + zi * zi)));
      float t = static_cast<float>(std::sqrt(mu) * 0.22);
      sum = sum + Palette(t, {0.5f, 0.45f, 0.45f}, {0.5f, 0.45f, 0.45f}, {1.0f, 1.0f, 1.0f},
                          {0.0f, 0.10f, 0.30f});
    }
    return sum * 0.25f;
  });
  PaintFrame(img, 10);
  return img;
}

// Concentric circles in a grid of coloured squares, in a painter's palette.
Image Circles() {
  const int n = 256, cells = 3;
  const Rgb paints[10] = {Hex(0xc0392b), Hex(0xe67e22), Hex(0xf1c40f), Hex(0x2e86c1),
                          Hex(0x1b2631), Hex(0x27ae60), Hex(0x8e44ad), Hex(0xf4e9d8),
                          Hex(0x7b241c), Hex(0x5dade2)};
  Image img(n, n);
  const float cell = static_cast<float>(n) / cells;
  img.Fill([&](float x, float y) {
    int i = std::min(static_cast<int>(x / cell), cells - 1), j = std::min(static_cast<int>(y / cell), cells - 1);
    int k = j * cells + i;
    float cx = (i + 0.5f) * cell + (Rand(k, 71) - 0.5f) * 10, cy = (j + 0.5f) * cell + (Rand(k, 72) - 0.5f) * 10;
    // Hand-painted rings are not quite round.
    float d = std::hypot(x - cx, y - cy) + 2.5f * Fbm(x * 0.06f, y * 0.06f, 76, 3);
    float ringW = cell * 0.105f;
    int ring = static_cast<int>(d / ringW);
    int pick = ring > 4 ? static_cast<int>(Rand(k, 74) * 10) : static_cast<int>(Rand(k * 7 + ring, 73) * 10);
    Rgb c = paints[std::min(pick, 9)];
    c = c * (1 + 0.07f * Fbm(x * 0.25f, y * 0.25f, 75, 3));
    float frac = Fract(d / ringW);
    c = c * (0.92f + 0.08f * Smooth(0.0f, 0.2f, frac));
    return c;
  });
  PaintFrame(img, 10);
  return img;
}

// A bright alpine valley: sky with clouds, snowy peaks, green slopes, a lake and pines.
Image Alps() {
  const int w = 512, h = 320;
  Image img(w, h);
  const float horizon = 200;
  img.Fill([&](float x, float y) {
    float t = y / horizon;
    Rgb c = Mix(Hex(0x3f7cc9), Hex(0xbcd8f0), std::min(1.0f, t));
    float cloud = Smooth(0.05f, 0.55f, Fbm(x * 0.008f, y * 0.02f, 81, 5));
    return Mix(c, Hex(0xffffff), cloud * 0.85f * (1 - Smooth(0.6f, 1.0f, t)));
  });
  struct Layer {
    float base, height, freq;
    int seed;
    bool snow;
    Rgb rock, grass;
  };
  const Layer layers[3] = {{175, 120, 0.007f, 82, true, Hex(0x7d8aa3), Hex(0x8fa3b8)},
                           {205, 70, 0.012f, 83, false, Hex(0x4f7a3a), Hex(0x6f9c45)},
                           {235, 40, 0.02f, 84, false, Hex(0x3d6b2c), Hex(0x5d8f35)}};
  for (const Layer& l : layers)
    for (int x = 0; x < w; ++x) {
      float ridge = 1 - std::fabs(Fbm(x * l.freq, 9.1f, l.seed, 5));
      float top = l.base - l.height * ridge;
      for (int y = std::max(0, static_cast<int>(top) - 1); y < h; ++y) {
        float cover = Clamp01(y + 1 - top);
        float slope = Fbm(x * 0.04f, y * 0.04f, l.seed + 20, 4);
        Rgb c = Mix(l.rock, l.grass, Clamp01(0.5f + slope));
        if (l.snow) {
          float line = top + 28 + 12 * Fbm(x * 0.05f, 1.0f, l.seed + 30, 3);
          if (y < line) c = Mix(Hex(0xf4f7fb), Hex(0xc6d0de), Clamp01(0.5f + slope * 1.5f));
        }
        c = c * (1 + 0.1f * Fbm(x * 0.15f, y * 0.15f, l.seed + 40, 2));
        img.Blend(x, y, c, cover);
      }
    }
  // Lake in the valley floor, reflecting the sky.
  for (int y = 250; y < 285; ++y)
    for (int x = 0; x < w; ++x) {
      float edge = 250 + 6 * Fbm(x * 0.03f, 2.0f, 85, 3) + 30 * std::pow(std::fabs(x - 260.0f) / 260, 2.0f);
      if (y < edge || y > 285 - 8 * std::pow(std::fabs(x - 250.0f) / 250, 0.5f)) continue;
      Rgb c = Mix(Hex(0x8fb8de), Hex(0x3a6ea5), (y - 250) / 35.0f);
      c = c + Grey(0.15f) * Smooth(0.6f, 0.9f, Fbm(x * 0.1f, y * 1.2f, 86, 2));
      img.at(x, y) = c;
    }
  // Pines on the near slopes.
  for (int i = 0; i < 70; ++i) {
    float x = Rand(i, 87) * w;
    if (x > 180 && x < 340 && Rand(i, 89) > 0.2f) continue;  // keep the lake shore clear
    float base = 292 + Rand(i, 88) * 26, tall = 22 + Rand(i, 90) * 20;
    Rgb c = Mix(Hex(0x1c3b1f), Hex(0x2c5a2a), Rand(i, 91));
    img.PaintPolygon({x, base - tall, x + tall * 0.28f, base, x - tall * 0.28f, base}, c);
    img.PaintBox(x, base + 2, 1.5f, 3, Hex(0x3b2414));
  }
  PaintFrame(img, 14);
  return img;
}

// A Julia set in fire colours.
Image Julia() {
  const int n = 256;
  Image img(n, n);
  const double cr = -0.8, ci = 0.156;
  img.Fill([&](float x, float y) {
    Rgb sum;
    for (int s = 0; s < 4; ++s) {
      double px = x - 0.25 + 0.5 * (s & 1), py = y - 0.25 + 0.5 * (s >> 1);
      double zr = (px / n - 0.5) * 3.2, zi = (py / n - 0.5) * 3.2;
      int i = 0;
      const int limit = 300;
      while (i < limit && zr * zr + zi * zi < 256) {
        double t = zr * zr - zi * zi + cr;
        zi = 2 * zr * zi + ci;
        zr = t;
        ++i;
      }
      if (i == limit) {
        sum = sum + Hex(0x2a0508);
        continue;
      }
      double mu = i + 1 - std::log2(std::log(std::sqrt(zr * zr + zi * zi)));
      float t = static_cast<float>(std::min(1.0, mu / 60));
      Rgb c = t < 0.3f ? Mix(Hex(0x0b0624), Hex(0x7a1230), t / 0.3f)
                       : t < 0.6f ? Mix(Hex(0x7a1230), Hex(0xf07a1a), (t - 0.3f) / 0.3f)
                                  : Mix(Hex(0xf07a1a), Hex(0xfff3b0), (t - 0.6f) / 0.4f);
      sum = sum + c;
    }
    return sum * 0.25f;
  });
  PaintFrame(img, 10);
  return img;
}

// ---------------------------------------------------------------- poster

Image Nuclear() {
  const int w = 384, h = 512;
  Image img(w, h);
  const Rgb yellow = Hex(0xf7cd14), black = Hex(0x15120c);
  img.Fill([&](float x, float y) {
    float vignette = 1 - 0.12f * std::pow(std::hypot(x / w - 0.5f, y / h - 0.5f) * 1.6f, 2.0f);
    return yellow * vignette * (1 + 0.04f * Fbm(x * 0.05f, y * 0.05f, 95, 3));
  });
  // Hazard stripes across the top and bottom.
  for (float band : {16.0f, h - 56.0f})
    for (int y = static_cast<int>(band); y < band + 40; ++y)
      for (int x = 16; x < w - 16; ++x)
        if (std::fmod(x + y + 1000.0f, 48.0f) < 24) img.at(x, y) = black;
  // Border.
  img.Paint([&](float x, float y) {
    float outer = SdBox(x, y, w / 2.0f, h / 2.0f, w / 2.0f - 10, h / 2.0f - 10);
    return std::max(outer, -(outer + 5));
  }, black);
  // The trefoil: a disc and three sixty-degree blades, two up and one down.
  const float cx = w / 2.0f, cy = 262, r = 26;
  img.PaintCircle(cx, cy, r, black);
  img.Paint([&](float x, float y) {
    float dx = x - cx, dy = cy - y;
    float d = std::hypot(dx, dy);
    float a = std::atan2(dy, dx) * 180 / kPi;
    float best = 1e9f;
    for (float centre : {30.0f, 150.0f, 270.0f}) {
      float diff = std::fabs(std::remainder(a - centre, 360.0f));
      // Distance to the blade's straight sides, approximated by the arc length.
      best = std::min(best, (diff - 30) * kPi / 180 * d);
    }
    float radial = std::max(1.5f * r - d, d - 5 * r);
    return std::max(best, radial);
  }, black, 1, static_cast<int>(cx - 5 * r - 3), static_cast<int>(cy - 5 * r - 3),
     static_cast<int>(cx + 5 * r + 3), static_cast<int>(cy + 5 * r + 3));
  PaintText(img, "CAUTION", cx, 74, 5.5f, black);
  PaintText(img, "RADIATION", cx, 410, 4.5f, black);
  return img;
}

// ---------------------------------------------------------------- glass and metal

Image Glass() {
  const int n = 256;
  Image img(n, n);
  img.Fill([&](float x, float y) {
    float u = x / n, v = y / n;
    float warp = Fbm(u * 4, v * 4, 101, 4, 4, 4);
    float streak = std::sin(2 * kPi * (3 * u + 5 * v) + warp * 2.5f);
    float glint = std::pow(std::max(0.0f, std::sin(2 * kPi * (u + 2 * v) + warp * 1.5f)), 60.0f);
    float grain = (Hash2(static_cast<int>(x), static_cast<int>(y), 102) - 0.5f) * 0.02f;
    float l = 0.86f + 0.035f * streak + 0.06f * glint + grain;
    return Rgb{l * 0.96f, l * 0.99f, l};
  });
  return img;
}

Image Steel() {
  const int n = 256;
  Image img(n, n);
  img.Fill([&](float x, float y) {
    float u = x / n, v = y / n;
    float brush = Fbm(u * 3, v * 96, 111, 4, 3, 96);
    float fine = (Hash2(static_cast<int>(x) / 6, static_cast<int>(y), 112) - 0.5f) * 0.05f;
    float broad = Fbm(u * 2, v * 2, 113, 3, 2, 2);
    float l = 0.62f + 0.07f * brush + fine + 0.05f * broad;
    return Rgb{l * 0.97f, l * 0.99f, l * 1.03f};
  });
  return img;
}

// ---------------------------------------------------------------- model atlases

// Sailboat: sail cloth, teak deck, painted hull, varnished wood.
Image Aka() {
  const int n = 256, half = n / 2;
  Image img(n, n);
  img.Fill([&](float x, float y) {
    float u = x / n, v = y / n;
    if (y < half && x < half) {  // sail: panels sewn across, a red band at the head
      Rgb c = Hex(0xf1ece0) * (1 + 0.03f * Fbm(u * 20, v * 20, 121, 2));
      if (std::fmod(y, 14.0f) < 1.2f) c = c * 0.86f;
      if (y < 12) c = Hex(0xc8202a);
      return c;
    }
    if (y < half) {  // deck planks run along the boat, caulked black
      float plank = std::fmod(y, 10.0f);
      float grain = Fbm(u * 6, v * 60, 122 + static_cast<int>(y / 10), 3);
      Rgb c = Hex(0xb08050) * (1 + 0.12f * grain + 0.06f * (Rand(static_cast<int>(y / 10), 123) - 0.5f));
      return plank < 1.3f ? Hex(0x2a1e14) : c;
    }
    if (x < half) {  // hull: rail, navy topsides, boot stripe, red bottom
      float t = (y - half) / half;
      Rgb c = t < 0.05f ? Hex(0xf4f4f0) : t < 0.45f ? Hex(0x18305f) : t < 0.5f ? Hex(0xf4f4f0) : Hex(0x9e2a1f);
      return c * (1 + 0.04f * Fbm(u * 10, v * 30, 124, 2));
    }
    float grain = Fbm(u * 4, v * 40, 125, 4);  // varnished wood
    return Hex(0x9a6232) * (1 + 0.2f * grain + 0.06f * std::sin(y * 0.5f + grain * 5));
  });
  return img;
}

// Globe: a map of the world in its top three quarters, brass below.
Image Aug() {
  const int w = 512, h = 256, mapH = 192;
  Image img(w, h);
  using Poly = std::vector<std::array<float, 2>>;
  // Continents as rough outlines in degrees of longitude and latitude.
  const std::vector<Poly> land = {
      {{-166, 66}, {-140, 70}, {-110, 72}, {-95, 72}, {-80, 68}, {-62, 58}, {-55, 48}, {-66, 44},
       {-75, 38}, {-80, 32}, {-80, 25}, {-83, 29}, {-90, 30}, {-97, 27}, {-97, 21}, {-91, 19},
       {-87, 21}, {-88, 15}, {-83, 10}, {-78, 8}, {-80, 7}, {-86, 11}, {-92, 14}, {-105, 20},
       {-110, 24}, {-115, 30}, {-118, 34}, {-124, 40}, {-124, 48}, {-130, 55}, {-140, 59},
       {-152, 58}, {-158, 56}, {-165, 60}},
      {{-44, 60}, {-22, 70}, {-18, 77}, {-28, 83}, {-55, 82}, {-70, 78}, {-55, 68}, {-50, 62}},
      {{-78, 8}, {-72, 12}, {-62, 10}, {-52, 5}, {-35, -5}, {-35, -10}, {-40, -22}, {-48, -27},
       {-58, -35}, {-63, -40}, {-65, -46}, {-68, -52}, {-72, -54}, {-75, -48}, {-73, -38},
       {-71, -30}, {-70, -18}, {-76, -14}, {-81, -5}, {-80, 0}, {-77, 4}},
      {{-9, 37}, {-9, 43}, {-2, 43.5f}, {-4.5f, 48}, {2, 51}, {8, 54}, {10, 57.5f}, {6, 58.5f},
       {5, 62}, {13, 67}, {20, 70}, {28, 71}, {40, 67}, {44, 68}, {55, 69}, {60, 70}, {70, 73},
       {80, 73}, {95, 76}, {105, 78}, {115, 74}, {130, 72}, {145, 72}, {160, 70}, {175, 68},
       {180, 66}, {178, 62}, {165, 60}, {160, 55}, {157, 51}, {150, 59}, {142, 53}, {141, 46},
       {135, 43}, {129, 40}, {126, 37}, {127, 34}, {122, 37}, {118, 38}, {121, 31}, {120, 25},
       {112, 21}, {108, 18}, {108, 12}, {105, 9}, {101, 13}, {99, 8}, {103, 1.5f}, {98, 6},
       {98, 16}, {93, 20}, {90, 22}, {86, 20}, {80, 15}, {77, 8}, {74, 15}, {72, 21}, {67, 25},
       {58, 25}, {56, 27}, {50, 30}, {48, 29}, {51, 25}, {56, 25}, {58, 22}, {52, 16}, {45, 13},
       {43, 15}, {39, 22}, {35, 28}, {34, 31}, {36, 36}, {32, 36.5f}, {28, 36.7f}, {26.5f, 40},
       {29, 41}, {30, 41}, {36, 41.5f}, {41, 42}, {38, 47}, {33, 45}, {29.5f, 45}, {28, 42},
       {26, 41}, {23, 40}, {22, 37}, {21, 39}, {19.5f, 40}, {19, 42}, {15, 45}, {13.7f, 45.5f},
       {12.3f, 44.5f}, {16, 41.5f}, {18.5f, 40}, {16, 38}, {12, 41}, {10, 44}, {7.5f, 44},
       {3, 43.3f}, {0, 40}, {-0.5f, 38}, {-2, 36.8f}, {-5.5f, 36}},
      {{-17, 21}, {-13, 28}, {-9, 32}, {-6, 35.8f}, {0, 35.8f}, {10, 37}, {11, 33}, {20, 31},
       {25, 32}, {32, 31}, {35, 28}, {39, 22}, {43, 12}, {51, 12}, {51, 10}, {48, 5}, {42, -2},
       {40, -10}, {41, -15}, {35, -24}, {33, -28}, {27, -34}, {20, -35}, {18, -30}, {15, -27},
       {12, -18}, {13, -10}, {12, -5}, {9, 0}, {9, 4}, {5, 6}, {-3, 5}, {-8, 4.5f}, {-13, 8},
       {-17, 13}},
      {{44, -25}, {47, -25}, {50, -15}, {49, -12}, {44, -17}},
      {{114, -22}, {114, -34}, {118, -35}, {124, -33}, {132, -32}, {138, -35}, {141, -38},
       {150, -38}, {153, -30}, {153, -25}, {146, -19}, {142, -11}, {141, -15}, {136, -12},
       {132, -11}, {127, -14}, {122, -17}},
      {{-181, -91}, {-181, -72}, {-120, -73}, {-60, -64}, {-40, -78}, {0, -70}, {60, -67},
       {120, -66}, {170, -72}, {181, -72}, {181, -91}},
      {{-5.5f, 50}, {1.5f, 51}, {0, 53}, {-2, 56}, {-3, 58.6f}, {-6, 58}, {-5, 55}, {-3, 54},
       {-4.5f, 52}},
      {{130, 31}, {132, 34}, {136, 35}, {140, 36}, {142, 40}, {141, 45}, {144, 44}, {141, 41.5f},
       {140, 38}, {140, 35}, {136, 33}, {131, 31}},
      {{95, 5}, {98, 4}, {106, -6}, {102, -4}},
      {{109, 1}, {117, 7}, {119, 1}, {116, -4}, {110, -3}},
      {{131, -1}, {141, -3}, {150, -10}, {141, -9}, {137, -5}},
      {{172, -34}, {178, -38}, {174, -41}, {170, -46}, {167, -46}, {172, -41}},
      {{-24, 64}, {-14, 64.5f}, {-15, 66.5f}, {-22, 66.5f}},
  };
  // Map rows: the north pole sits at v = 0.985, the south pole at v = 0.265.
  const float northY = (1 - 0.985f) * h, southY = (1 - 0.265f) * h;
  auto toPixel = [&](float lon, float lat) {
    return std::array<float, 2>{(lon + 180) / 360 * w, northY + (90 - lat) / 180 * (southY - northY)};
  };
  std::vector<std::vector<float>> shapes;
  for (const Poly& p : land) {
    std::vector<float> xy;
    for (auto q : p) {
      auto px = toPixel(q[0], q[1]);
      xy.push_back(px[0]);
      xy.push_back(px[1]);
    }
    shapes.push_back(xy);
  }
  img.Fill([&](float x, float y) {
    float u = x / w, v = y / h;
    if (y >= mapH) {  // brass
      float brush = Fbm(u * 4, v * 60, 131, 3, 4, 0);
      return Hex(0xb58a3c) * (1 + 0.12f * brush + 0.1f * std::sin(v * 60));
    }
    float lat = 90 - (y - northY) / (southY - northY) * 180;
    float d = 1e9f;
    for (const auto& s : shapes) d = std::min(d, SdPolygon(x, y, s));
    // Coastlines wobble a little so that they do not look drawn with a ruler.
    d += 1.6f * Fbm(x * 0.12f, y * 0.12f, 132, 3);
    Rgb sea = Mix(Hex(0x2f6db0), Hex(0x173e79), Smooth(0, 14, d));
    float n = Fbm(x * 0.04f, y * 0.04f, 133, 4, static_cast<int>(w * 0.04f), 0);
    float dry = Smooth(0.2f, 0.5f, 1 - std::fabs(std::fabs(lat) - 24) / 14 + 0.5f * n);
    Rgb landC = Mix(Hex(0x4f8a3a), Hex(0xcfb27a), dry);
    landC = Mix(landC, Hex(0x7a6a48), Smooth(0.3f, 0.7f, n) * 0.4f);
    if (std::fabs(lat) > 62) landC = Mix(landC, Hex(0xf4f6f8), Smooth(62, 70, std::fabs(lat)));
    Rgb c = Mix(landC, sea, Clamp01(d + 0.5f));
    if (d > -1.2f && d < 0.6f) c = c * 0.7f;  // the printed coastline
    // Graticule every 30 degrees.
    float lon = u * 360 - 180;
    float gl = std::min(std::fabs(std::remainder(lon, 30.0f)) * w / 360,
                        std::fabs(std::remainder(lat, 30.0f)) * (southY - northY) / 180);
    c = Mix(c, Hex(0xe8e4d0), (1 - Smooth(0.3f, 0.9f, gl)) * 0.3f);
    return c;
  });
  return img;
}

// Balloon: striped gores with a zigzag band, wicker, rope.
Image Contr() {
  const int n = 256, mapH = 192;
  Image img(n, n);
  const Rgb gores[6] = {Hex(0xd62828), Hex(0xf7c531), Hex(0x1d5fb4), Hex(0xf7c531), Hex(0xd62828), Hex(0x2a9d4b)};
  img.Fill([&](float x, float y) {
    float u = x / n, v = y / n;
    if (y < mapH) {
      float g = x / (n / 6.0f);
      int gi = std::min(static_cast<int>(g), 5);
      float inGore = g - gi;
      Rgb c = gores[gi];
      float t = y / mapH;
      // A zigzag band round the widest part, and the crown in one colour.
      float zig = std::fabs(Fract(x / 21.33f) - 0.5f) * 14;
      if (std::fabs(y - 70 - zig) < 5) c = Hex(0xfaf3e0);
      if (t < 0.06f) c = Hex(0xd62828);
      // Each gore bulges between its seams.
      c = c * (0.78f + 0.22f * std::sin(inGore * kPi));
      if (inGore < 0.03f || inGore > 0.97f) c = c * 0.55f;
      if (std::fmod(y, 24.0f) < 1.0f) c = c * 0.85f;  // load tapes
      return c;
    }
    if (x < n / 2) {  // wicker weave
      float cx = std::fmod(x, 8.0f), cy = std::fmod(y - mapH, 8.0f);
      bool over = ((static_cast<int>(x / 8) + static_cast<int>((y - mapH) / 8)) & 1) != 0;
      float s = over ? std::sin(cx / 8 * kPi) : std::sin(cy / 8 * kPi);
      return Hex(0xb88a4a) * (0.6f + 0.5f * s) * (1 + 0.1f * Fbm(u * 30, v * 30, 141, 2));
    }
    if (x >= 0.87f * n) {  // burner: dull steel with a band of soot
      float l = 0.55f + 0.08f * Fbm(u * 8, v * 40, 142, 3) - (std::fabs(y - 224) < 6 ? 0.25f : 0.0f);
      return Rgb{l, l, l * 1.04f};
    }
    float twist = Fract((x + y) / 6.0f);  // rope
    return Hex(0x8a7456) * (0.75f + 0.35f * std::sin(twist * kPi));
  });
  return img;
}

// Butterfly: orange wings with black veins and margins dotted white, and a dark body.
Image Butterfly() {
  const int n = 512;
  const float wingW = 0.75f * n;
  Image img(n, n);
  const Rgb orange = Hex(0xf08a12), deep = Hex(0xc25a08), black = Hex(0x17110d), white = Hex(0xf6f1e6);
  img.Fill([&](float x, float y) {
    if (x >= wingW) {  // body: dark fur with pale spots on the thorax
      float fur = Fbm(x * 77.0f / n, y * 77.0f / n, 151, 3);
      Rgb c = Hex(0x241a14) * (1 + 0.3f * fur);
      float spot = Hash2(static_cast<int>(x / (n / 42.0f)), static_cast<int>(y / (n / 42.0f)), 152);
      if (y > 0.27f * n && y < 0.5f * n && spot > 0.8f) c = Mix(c, white, 0.7f * Smooth(0.8f, 0.9f, spot));
      return c;
    }
    float wx = x / wingW * static_cast<float>(kWingSpanX);
    float wy = (0.5f - y / n) * 2 * static_cast<float>(kWingSpanY);
    float dx = wx - static_cast<float>(kWingRootX), dy = wy;
    float r = std::hypot(dx, dy), deg = std::atan2(dy, dx) * 180 / kPi;
    bool fore = deg > -3;
    float lo = fore ? -4.0f : -88.0f, hi = fore ? 54.0f : -2.0f;
    float edge = static_cast<float>(fore ? ForeWingRadius(deg) : HindWingRadius(deg));
    if (edge <= 0 || deg < lo || deg > hi) return black;
    float t = r / edge;
    Rgb c = Mix(deep, orange, Smooth(0.1f, 0.6f, t));
    // Veins radiate from the root; a cross vein closes the central cell.
    float spacing = fore ? 8.5f : 10.0f;
    float veinDeg = std::fabs(std::remainder(deg - lo, spacing));
    float vein = veinDeg * kPi / 180 * r;
    if (vein < 0.22f + 0.012f * r && t > 0.12f) c = black;
    if (std::fabs(t - 0.52f) < 0.025f) c = black;
    // Dark leading and inner edges.
    float toHi = (hi - deg) * kPi / 180 * r, toLo = (deg - lo) * kPi / 180 * r;
    if (toHi < (fore ? 1.3f : 0.5f) || toLo < 0.5f || r < 1.5f) c = black;
    // Black margin with two rows of white dots; the fore wing's tip is black too.
    float margin = edge - r;
    bool tip = fore && deg > 34 && t > 0.72f;
    if (margin < 2.4f || tip) {
      c = black;
      for (float row : {0.8f, 1.7f}) {
        float rr = edge - row;
        float step = 1.6f / rr * 180 / kPi;
        float nearest = lo + std::round((deg - lo) / step) * step;
        float ddeg = (deg - nearest) * kPi / 180 * rr;
        if (std::hypot(ddeg, r - rr) < (row < 1 ? 0.38f : 0.3f)) c = white;
      }
      if (tip && margin > 2.4f) {
        float sx = std::fmod(r, 2.2f), sy = std::fmod(deg, 6.0f);
        if (std::hypot(sx - 1.1f, (sy - 3) * 0.3f) < 0.5f) c = Mix(white, orange, 0.4f);
      }
    }
    return c;
  });
  return img;
}

// Plant: a leaf blade (base at the bottom), terracotta and potting soil.
Image Plant() {
  const int n = 256, half = n / 2;
  Image img(n, n);
  img.Fill([&](float x, float y) {
    float u = x / n, v = y / n;
    if (y < half) {
      float across = std::fabs(x - half) / half;  // 0 on the midrib, 1 at the edges
      Rgb c = Mix(Hex(0x3f8a2a), Hex(0x1f5a1a), across);
      float side = std::fmod(y + across * 40, 11.0f);
      if (side < 1.2f && across > 0.05f) c = c * 1.18f;
      if (across > 0.82f) c = Mix(c, Hex(0xb9c24a), Smooth(0.82f, 0.9f, across) * 0.8f);
      if (across < 0.035f) c = Hex(0x9cc46a);
      return c * (1 + 0.06f * Fbm(u * 12, v * 12, 161, 3));
    }
    if (x < half) {
      float t = (y - half) / half;
      Rgb c = Hex(0xb4573a) * (1 + 0.1f * Fbm(u * 16, v * 16, 162, 3));
      if (t < 0.09f) c = c * 1.12f;   // rim
      if (t > 0.85f) c = c * 0.85f;   // weathered foot
      if (std::fmod(y, 18.0f) < 1) c = c * 0.92f;
      return c;
    }
    float grain = Hash2(static_cast<int>(x), static_cast<int>(y), 163);
    Rgb c = Hex(0x3b2616) * (0.8f + 0.4f * grain) * (1 + 0.2f * Fbm(u * 20, v * 20, 164, 3));
    return c;
  });
  // A few pale pebbles on the soil.
  for (int i = 0; i < 40; ++i) {
    float x = half + 6 + Rand(i, 165) * (half - 12), y = half + 6 + Rand(i, 166) * (half - 12);
    img.PaintCircle(x, y, 1.5f + 2 * Rand(i, 167), Mix(Hex(0x8c8173), Hex(0xc8bfae), Rand(i, 168)));
  }
  return img;
}

}  // namespace

std::vector<PictureFile> Pictures() {
  return {
      {"chrom.bmp", Chrome},       {"floor.bmp", Floor},         {"glass.bmp", Glass},
      {"potolok.bmp", Ceiling},    {"wall.bmp", Wall},           {"door.bmp", Door},
      {"picture1.bmp", Sunset},    {"picture2.bmp", Mandelbrot}, {"picture3.bmp", Circles},
      {"picture4.bmp", Alps},      {"picture5.bmp", Julia},      {"nuclear.bmp", Nuclear},
      {"aka.bmp", Aka},            {"aug.bmp", Aug},             {"contr.bmp", Contr},
      {"butterfly.bmp", Butterfly}, {"plant.bmp", Plant},        {"steel.bmp", Steel},
  };
}

}  // namespace assets
