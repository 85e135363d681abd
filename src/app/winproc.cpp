// STUB
#include "app/winproc.h"
const ModelKey kModelTable[10] = {
    {49, "model\\teaport.txt", 1}, {50, "model\\sprite.txt", 2},    {51, "model\\sphere.txt", 3},
    {52, "model\\zvesa.txt", 4},   {53, "model\\torus_knot.txt", 5}, {54, "model\\aka.txt", 6},
    {55, "model\\aug.txt", 7},     {56, "model\\contr.txt", 8},     {57, "model\\butterfly.txt", 9},
    {48, "model\\plant.txt", 0},
};
plat::LResult WindowProcedure(plat::Handle wnd, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  return plat::DefaultWindowProc(wnd, message, wParam, lParam);
}
