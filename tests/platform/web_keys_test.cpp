// The web backend's keys: KeyboardEvent codes to the virtual keys the other backends
// deliver for the same physical key, with the layout's letter and NumLock.
#include <gtest/gtest.h>

#include "platform/web/state.h"

namespace {

TEST(WebKeys, CodesAsTheOtherBackendsDeliverThem) {
  struct Case {
    const char* code;
    int letter;  // the Latin letter the layout gives, 0 for none
    bool numLock;
    int vk;
  } const cases[] = {
      {"KeyW", 'W', false, plat::kVkW},
      {"KeyQ", 'A', false, plat::kVkA},       // AZERTY: the key of Q gives A
      {"KeyW", 0, false, plat::kVkW},         // Cyrillic layout: the letter of its place
      {"Digit0", 0, false, plat::kVkDigit0},
      {"Digit9", 0, false, plat::kVkDigit0 + 9},
      {"Numpad5", 0, true, plat::kVkNumpad0 + 5},
      {"Numpad5", 0, false, plat::kVkClear},
      {"Numpad8", 0, false, plat::kVkUp},
      {"NumpadDecimal", 0, true, plat::kVkDecimal},
      {"NumpadDecimal", 0, false, plat::kVkDelete},
      {"NumpadEnter", 0, false, plat::kVkReturn},
      {"F1", 0, false, plat::kVkF1},
      {"F10", 0, false, plat::kVkF10},
      {"F24", 0, false, plat::kVkF1 + 23},
      {"F25", 0, false, 0},
      {"Escape", 0, false, plat::kVkEscape},
      {"ArrowLeft", 0, false, plat::kVkLeft},
      {"ControlRight", 0, false, plat::kVkControl},
      {"AltLeft", 0, false, plat::kVkAlt},
      {"ShiftRight", 0, false, plat::kVkShift},
      {"MetaLeft", 0, false, plat::kVkLeftWindows},
      {"Backquote", 0, false, plat::kVkGrave},
      {"IntlBackslash", 0, false, plat::kVkNonUsBackslash},
      {"Fn", 0, false, 0},
      {"", 0, false, 0},
      {"Key", 0, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::web::VirtualKeyOfCode(c.code, c.letter, c.numLock), c.vk)
        << '"' << c.code << "\" letter " << c.letter << " NumLock " << c.numLock;
}

}  // namespace
