// Web backend, floating point: WebAssembly has no floating-point exceptions to mask.
#include "platform/platform.h"

namespace plat {

void MaskFloatingPointExceptions() {}

}  // namespace plat
