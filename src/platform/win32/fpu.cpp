// Win32 backend, floating point: every exception masked, so an overflow gives an
// infinity and an invalid operation a NaN instead of a trap.
#include <float.h>

#include "platform/platform.h"

namespace plat {

void MaskFloatingPointExceptions() {
  _clearfp();  // a flag already raised would trap as soon as it is unmasked elsewhere
  _controlfp(_MCW_EM, _MCW_EM);
}

}  // namespace plat
