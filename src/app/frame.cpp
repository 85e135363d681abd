// One frame: the camera transform, the model plainly on its stand or as a hologram in
// the plate, the room, the plants, the glass case and the heads-up display.
#include "app/frame.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "app/clip.h"
#include "app/open_model.h"
#include "app/picture.h"
#include "assets/Alltypes.h"
#include "assets/FontUnit.h"
#include "base/cp1251.h"
#include "base/glinc.h"
#include "scene/oglunit.h"
#include "scene/room.h"

namespace {

// HUD texts as code page 1251 bytes: the glyph lists are indexed by these bytes.
constexpr auto kKeyHelp1 = Cp1251(u8"\"H\" - показ голограммы/сцены");
constexpr auto kKeyHelp2 = Cp1251(u8"\"ESC\" - выход, \"F1\" - помощь");
constexpr auto kModeHologram = Cp1251(u8"(рисуется Голограмма)");
constexpr auto kModeScene = Cp1251(u8"(рисуется Сцена)");
constexpr auto kHelp1 = Cp1251(u8"Программа (убогая) иммитации голограммы Денисюка.");
constexpr auto kHelp2 = Cp1251(u8"Автор: разработчики Vitrelle, vitrelle@example.org");
constexpr auto kHelp3 = Cp1251(u8"Управление: мышкой поворачивать \"камеру\" вверх/вниз и влево/вправо");
constexpr auto kHelp4 = Cp1251(u8"\"W\" - движение вперёд, \"S\" - назад, \"A\" - влево, \"D\" - вправо.");
constexpr auto kHelp5 = Cp1251(u8"В общем, перемещение по \"миру\" - как почти в каждом 3D-шутере.");
constexpr auto kImporting = Cp1251(u8"Импорт модели \"");
constexpr auto kHelp6 = Cp1251(u8"(чуть не забыл: \"0\"..\"9\" - различные модели)");
constexpr auto kHelp7 = Cp1251(u8"\"F12\" - снимок вида в папку изображений");
constexpr auto kHelp8 = Cp1251(u8"\"T\" - облёт камеры, \"F9\" - ролик облёта, \"Shift+F9\" - запись ролика");
constexpr auto kHelp9 = Cp1251(u8"Геймпад: левый стик - ходьба, правый - обзор, \"A\" - голограмма,");
constexpr auto kHelp10 = Cp1251(u8"\"Y\" - снимок, \"Start\" - помощь, плечевые кнопки - модели");
constexpr char kFpsRoom[] = "[000] FPS";

// Appends to a fixed buffer, always leaving it zero-terminated; what does not fit is cut.
struct Writer {
  char* buf;
  std::size_t size;
  std::size_t len = 0;
  void Put(char c) {
    if (len + 1 < size) buf[len++] = c;
  }
  void Put(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) Put(s[i]);
  }
  void Put(const char* s) { Put(s, std::strlen(s)); }
  void Repeat(char c, long n) {
    for (long i = 0; i < n; ++i) Put(c);
  }
  void Finish() {
    if (size > 0) buf[len] = '\0';
  }
};

// General number format: up to 15 significant digits, trailing zeros dropped, a point
// only with a fraction, scientific only from 1E15 upward ("1E15", "1.5E20").
void PutGeneral(Writer& w, double value) {
  if (std::isnan(value)) return w.Put("NAN");
  if (std::isinf(value)) return w.Put(value < 0 ? "-INF" : "INF");
  if (value == 0.0) return w.Put('0');

  // d.dddddddddddddde[+-]x..: to_chars rounds to 15 digits without touching the heap.
  char sci[40];
  const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14);
  const char* p = sci;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[16];
  int count = 0;
  for (; p < res.ptr && *p != 'e'; ++p)
    if (*p != '.' && count < 15) digits[count++] = *p;
  int exponent = 0;
  if (p < res.ptr) std::from_chars(p[1] == '+' ? p + 2 : p + 1, res.ptr, exponent);
  while (count > 1 && digits[count - 1] == '0') --count;

  if (negative) w.Put('-');
  if (exponent >= 15) {
    w.Put(digits[0]);
    if (count > 1) {
      w.Put('.');
      w.Put(digits + 1, static_cast<std::size_t>(count - 1));
    }
    char exp[8];
    const auto e = std::to_chars(exp, exp + sizeof exp, exponent);
    w.Put('E');
    w.Put(exp, static_cast<std::size_t>(e.ptr - exp));
  } else if (exponent >= 0) {
    const int whole = exponent + 1;
    if (count <= whole) {
      w.Put(digits, static_cast<std::size_t>(count));
      w.Repeat('0', whole - count);
    } else {
      w.Put(digits, static_cast<std::size_t>(whole));
      w.Put('.');
      w.Put(digits + whole, static_cast<std::size_t>(count - whole));
    }
  } else {
    w.Put("0.");
    w.Repeat('0', -exponent - 1);
    w.Put(digits, static_cast<std::size_t>(count));
  }
}

void DrawPlainStand() {
  glPushMatrix();
  glBindTexture(GL_TEXTURE_2D, StandTexture(modelState));
  glTranslatef(0.0f, 0.0f, -2.0f);
  glColor3f(1.0f, 1.0f, 1.0f);
  // The last two models stand unlit; only 8 goes without chrome here (the hologram
  // leaves out 9 as well).
  if (modelState >= 8) glDisable(GL_LIGHTING);
  displayModel->Draw();
  if (modelState >= 8) glEnable(GL_LIGHTING);
  if (modelState != 8) DrawChromeOverlay();
  glPopMatrix();
}

void DrawPlants() {
  glPushMatrix();
  glTranslatef(17.0f, -0.4f, 17.0f);
  glBindTexture(GL_TEXTURE_2D, texPlant);
  plantModel->Draw();
  glTranslatef(-32.5f, 0.0f, 0.0f);
  glRotatef(10.0f, 0.0f, 1.0f, 0.0f);
  plantModel->Draw();
  glPopMatrix();
}

// Additive and unlit; lighting stays off until the HUD's printer turns it on again.
void DrawGlassCase() {
  glPushMatrix();
  glEnable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glColor4f(1.0f, 1.0f, 1.0f, 0.1f);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glBindTexture(GL_TEXTURE_2D, texGlass);
  glassBoxModel->Draw();
  glDisable(GL_BLEND);
  glPopMatrix();
}

// The lines in the order they are drawn. Each colour is set before the first line that
// uses it and holds for the lines after it: the printer leaves the colour alone.
void DrawHud() {
  HudLines hud;
  ComposeHud(hud);
  for (int i = 0; i < hud.count; ++i) {
    const float* c = hud.colour[i];
    if (i == 0 || c[0] != hud.colour[i - 1][0] || c[1] != hud.colour[i - 1][1] || c[2] != hud.colour[i - 1][2])
      glColor3f(c[0], c[1], c[2]);
    for (int k = 0; k < hud.layout.count; ++k) {
      const HudPiece& p = hud.layout.pieces[k];
      if (p.item == i)
        PrintTextIn(hud.layout.spaceWidth, hud.layout.spaceHeight, p.x, p.y, hud.items[i].text + p.start, p.length);
    }
  }
}

}  // namespace

void ComposeHud(HudLines& hud) {
  hud.count = 0;
  const auto add = [&hud](const char* text, std::int32_t x, std::int32_t drop, float r, float g, float b) {
    hud.items[hud.count] = {text, std::strlen(text), x, drop};
    hud.colour[hud.count][0] = r;
    hud.colour[hud.count][1] = g;
    hud.colour[hud.count][2] = b;
    ++hud.count;
  };
  add(FormatFpsLine(fps, hud.fpsText, sizeof hud.fpsText), 0, 10, 1.0f, 1.0f, 1.0f);
  const char* importName = nullptr;
  int percent = 0;
  if (ModelImportShown(importName, percent))
    add(FormatImportLine(importName, percent, hud.importText, sizeof hud.importText), 400, 25, 1.0f, 1.0f, 0.0f);
  else if (const char* unshown = UnshownModelLine())  // an import's end that showed nothing, in its place
    add(unshown, 400, 25, 1.0f, 1.0f, 0.0f);
  add(kKeyHelp1.c_str(), 90, 10, 0.0f, 1.0f, 1.0f);
  add(kKeyHelp2.c_str(), 90, 25, 0.0f, 1.0f, 1.0f);
  add(showHologram ? kModeHologram.c_str() : kModeScene.c_str(), 400, 10, 0.0f, 1.0f, 1.0f);
  if (helpShown) {
    add(kHelp1.c_str(), 10, 40, 0.3f, 1.0f, 0.0f);
    add(kHelp2.c_str(), 10, 55, 0.0f, 1.0f, 1.0f);
    add(kHelp3.c_str(), 10, 70, 0.0f, 1.0f, 1.0f);
    add(kHelp4.c_str(), 105, 85, 0.0f, 1.0f, 1.0f);
    add(kHelp5.c_str(), 105, 100, 0.0f, 1.0f, 1.0f);
    add(kHelp6.c_str(), 105, 115, 0.0f, 1.0f, 1.0f);
    add(kHelp7.c_str(), 105, 130, 0.0f, 1.0f, 1.0f);
    add(kHelp8.c_str(), 105, 145, 0.0f, 1.0f, 1.0f);
    add(kHelp9.c_str(), 105, 160, 0.0f, 1.0f, 1.0f);
    add(kHelp10.c_str(), 105, 175, 0.0f, 1.0f, 1.0f);
  }
  // The lines of the moment stand in the free rows, under the help when it is shown: the
  // turntable, a clip that records (red), a clip's and a picture's save.
  std::int32_t row = helpShown ? 190 : 40;
  if (const char* turntable = TurntableLineShown()) add(turntable, 10, (row += 15) - 15, 0.0f, 1.0f, 1.0f);
  if (const char* recording = RecordingLineShown()) add(recording, 10, (row += 15) - 15, 1.0f, 0.0f, 0.0f);
  if (const char* clip = ClipLineShown()) add(clip, 10, (row += 15) - 15, 1.0f, 1.0f, 0.0f);
  if (const char* picture = PictureLineShown()) add(picture, 10, row, 1.0f, 1.0f, 0.0f);
  // The frame rate is laid out as wide as three digits, so the lines after it stay put
  // while it changes.
  std::int32_t reserve[kMaxHudItems] = {};
  reserve[0] = MeasureText(kFpsRoom, sizeof kFpsRoom - 1).right;
  LayOutHud(hud.items, hud.count, reserve, hudWidth, hudHeight, viewWidth, viewHeight, MeasureText, hud.layout);
}

char* FormatFpsLine(double value, char* buf, std::size_t size) {
  Writer w{buf, size};
  w.Put('[');
  PutGeneral(w, value);
  w.Put("] FPS");
  w.Finish();
  return buf;
}

char* FormatImportLine(const char* name, int percent, char* buf, std::size_t size) {
  Writer w{buf, size};
  w.Put(kImporting.c_str(), kImporting.size());
  w.Put(name);
  w.Put("\": ");
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, percent);
  w.Put(digits, static_cast<std::size_t>(end.ptr - digits));
  w.Put('%');
  w.Finish();
  return buf;
}

void DrawView() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

  // The eye sits 3 units above the floor and bobs by at most 0.02 while walking.
  glLoadIdentity();
  glRotatef(camPitch, 1.0f, 0.0f, 0.0f);
  glRotatef(360.0f - camYaw, 0.0f, 1.0f, 0.0f);
  glTranslatef(-camX, static_cast<float>(std::sin(double(bobPhase)) / 50.0 - 1.0), -camZ);

  if (showHologram) {
    // The dimmed room fills the depth buffer first and stays visible only through the
    // plate; the full room drawn next is rejected behind the red glass.
    glColor4f(0.1f, 0.1f, 0.1f, 0.1f);
    glDisable(GL_LIGHTING);
    DrawRoom();
    glEnable(GL_LIGHTING);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    DrawHologram();
  } else {
    DrawPlainStand();
  }

  DrawRoom();
  DrawPlants();
  DrawGlassCase();
}

void RenderFrame() {
  DrawView();
  TakeRequestedPicture();
  TakeClipFrame();
  DrawHud();
  glFlush();
}
