// Linux backend, floating point: every exception masked (the glibc default, made
// explicit so that nothing linked in can have unmasked one).
#include <cfenv>

#include "platform/platform.h"

namespace plat {

void MaskFloatingPointExceptions() { fedisableexcept(FE_ALL_EXCEPT); }

}  // namespace plat
