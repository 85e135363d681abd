// STUB: replaced by the model work.
#include "assets/numtoken.h"
bool ParseIntegerToken(std::string_view, std::int32_t&) { return false; }
bool ParseRealToken(std::string_view, float&) { return false; }
