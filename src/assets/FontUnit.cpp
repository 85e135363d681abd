// STUB: replaced by the font work.
#include "assets/FontUnit.h"
void BuildFont(std::uint32_t& base) { base = 0; }
void PrintText(std::int32_t, std::int32_t, const char*) {}
