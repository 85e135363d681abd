// The digit keys' model table, on its own so that a tool can name a key's file without
// bringing in the window procedure and a window system.
#include "app/model_table.h"

#include "platform/platform.h"

const ModelKey kModelTable[10] = {
    {plat::kVkDigit0 + 1, "model\\teaport.txt", 1},
    {plat::kVkDigit0 + 2, "model\\sprite.txt", 2},
    {plat::kVkDigit0 + 3, "model\\sphere.txt", 3},
    {plat::kVkDigit0 + 4, "model\\zvesa.txt", 4},
    {plat::kVkDigit0 + 5, "model\\torus_knot.txt", 5},
    {plat::kVkDigit0 + 6, "model\\aka.txt", 6},
    {plat::kVkDigit0 + 7, "model\\aug.txt", 7},
    {plat::kVkDigit0 + 8, "model\\contr.txt", 8},
    {plat::kVkDigit0 + 9, "model\\butterfly.txt", 9},
    {plat::kVkDigit0, "model\\plant.txt", 0},
};
