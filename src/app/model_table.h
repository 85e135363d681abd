// The digit keys and the model files they load, with the state each gives: shared by the
// window procedure and the tools that name a key's file.
#pragma once

#include <cstdint>

struct ModelKey {
  int virtualKey;
  const char* file;
  std::int32_t state;
};
// The digit keys in the order they are tested: 1..9, then 0.
extern const ModelKey kModelTable[10];
