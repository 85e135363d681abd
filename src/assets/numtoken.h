// Number rules shared by the model text format and the settings file.
#pragma once

#include <cstdint>
#include <string_view>

// An integer token: optional sign, then decimal digits within the 32-bit signed range,
// or a hexadecimal number after "$", "x", "X", "0x" or "0X" with at most 32 significant
// bits taken as two's complement ("$FFFFFFFF" is -1); a leading "-" negates. Returns
// false for anything else.
bool ParseIntegerToken(std::string_view token, std::int32_t& value);

// A real token: optional sign, digits, optional "." and digits, optional exponent with
// at least one digit; "." is the decimal point whatever the locale; ".5", "5." and a
// lone "." (0) are valid. Stored as the nearest Single; beyond the Single range it
// becomes the infinity of its sign. Returns false for anything else.
bool ParseRealToken(std::string_view token, float& value);
