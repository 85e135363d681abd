// placeholder
#include "platform/platform.h"
namespace plat {
void TakeAnalogInput(AnalogInput& input) { input = AnalogInput{}; }
}  // namespace plat
