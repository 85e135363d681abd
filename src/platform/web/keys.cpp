// Web backend, keys: a KeyboardEvent's code (the physical key) as a virtual-key code, by
// the other backends' rules: a letter key takes the letter the layout gives it where that
// is a Latin letter (else the letter of its place, as Windows does); keypad keys with
// NumLock off are the navigation keys they are labelled with; 0 for a key the program has
// no code for.
#include <cstring>

#include "platform/web/state.h"

namespace plat::web {

namespace {

struct KeyName {
  const char* code;
  int vk;
};

constexpr KeyName kKeys[] = {
    {"Backspace", kVkBackspace}, {"Tab", kVkTab}, {"NumpadClear", kVkClear}, {"Enter", kVkReturn},
    {"NumpadEnter", kVkReturn}, {"ShiftLeft", kVkShift}, {"ShiftRight", kVkShift}, {"ControlLeft", kVkControl},
    {"ControlRight", kVkControl}, {"AltLeft", kVkAlt}, {"AltRight", kVkAlt}, {"Pause", kVkPause},
    {"CapsLock", kVkCapsLock}, {"Escape", kVkEscape}, {"Space", kVkSpace}, {"PageUp", kVkPageUp},
    {"PageDown", kVkPageDown}, {"End", kVkEnd}, {"Home", kVkHome}, {"ArrowLeft", kVkLeft}, {"ArrowUp", kVkUp},
    {"ArrowRight", kVkRight}, {"ArrowDown", kVkDown}, {"PrintScreen", kVkPrintScreen}, {"Insert", kVkInsert},
    {"Delete", kVkDelete}, {"MetaLeft", kVkLeftWindows}, {"OSLeft", kVkLeftWindows},
    {"MetaRight", kVkRightWindows}, {"OSRight", kVkRightWindows}, {"ContextMenu", kVkApplications},
    {"NumpadMultiply", kVkMultiply}, {"NumpadAdd", kVkAdd}, {"NumpadSubtract", kVkSubtract},
    {"NumpadDivide", kVkDivide}, {"NumLock", kVkNumLock}, {"ScrollLock", kVkScrollLock},
    {"Semicolon", kVkSemicolon}, {"Equal", kVkEquals}, {"Comma", kVkComma}, {"Minus", kVkMinus},
    {"Period", kVkPeriod}, {"Slash", kVkSlash}, {"Backquote", kVkGrave}, {"BracketLeft", kVkLeftBracket},
    {"Backslash", kVkBackslash}, {"BracketRight", kVkRightBracket}, {"Quote", kVkApostrophe},
    {"IntlBackslash", kVkNonUsBackslash},
};

// With NumLock on the keypad gives VK_NUMPAD0..9 and VK_DECIMAL; off, the navigation keys.
constexpr int kKeypadOff[10] = {kVkInsert, kVkEnd, kVkDown, kVkPageDown, kVkLeft,
                                kVkClear,  kVkRight, kVkHome, kVkUp,     kVkPageUp};

}  // namespace

int VirtualKeyOfCode(const char* code, int letter, bool numLock) {
  const std::size_t n = std::strlen(code);
  if (n == 4 && std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z') {
    // The layout's letter where it has one; a key that gives no Latin letter keeps the
    // letter of its place, as Windows does.
    if (letter >= 'A' && letter <= 'Z') return kVkA + (letter - 'A');
    return kVkA + (code[3] - 'A');
  }
  if (n == 6 && std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9')
    return kVkDigit0 + (code[5] - '0');
  if (n == 7 && std::strncmp(code, "Numpad", 6) == 0 && code[6] >= '0' && code[6] <= '9')
    return numLock ? kVkNumpad0 + (code[6] - '0') : kKeypadOff[code[6] - '0'];
  if (std::strcmp(code, "NumpadDecimal") == 0) return numLock ? kVkDecimal : kVkDelete;
  if (code[0] == 'F' && n >= 2 && n <= 3 && code[1] >= '1' && code[1] <= '9') {
    const int f = n == 2 ? code[1] - '0' : (code[2] >= '0' && code[2] <= '9' ? (code[1] - '0') * 10 + code[2] - '0' : 0);
    if (f >= 1 && f <= 24) return kVkF1 + f - 1;
  }
  for (const KeyName& k : kKeys)
    if (std::strcmp(code, k.code) == 0) return k.vk;
  return 0;
}

}  // namespace plat::web
