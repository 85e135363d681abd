// STUB: replaced by the font work.
#include "platform/platform.h"
namespace plat {
void BuildFontGlyphLists(Handle, std::uint32_t) {}
}
