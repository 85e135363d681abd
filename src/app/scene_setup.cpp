// STUB
#include "app/scene_setup.h"
#include "assets/Alltypes.h"
const TextureRow kTextureTable[18] = {
    {"bmp\\chrom.bmp", &texChrome},       {"bmp\\floor.bmp", &texFloor},       {"bmp\\glass.bmp", &texGlass},
    {"bmp\\potolok.bmp", &texCeiling},    {"bmp\\wall.bmp", &texWall},         {"bmp\\door.bmp", &texDoor},
    {"bmp\\picture1.bmp", &texPicture1},  {"bmp\\picture2.bmp", &texPicture2}, {"bmp\\picture3.bmp", &texPicture3},
    {"bmp\\picture4.bmp", &texPicture4},  {"bmp\\picture5.bmp", &texPicture5}, {"bmp\\nuclear.bmp", &texNuclear},
    {"bmp\\aka.bmp", &texAka},            {"bmp\\aug.bmp", &texAug},           {"bmp\\contr.bmp", &texContr},
    {"bmp\\butterfly.bmp", &texButterfly}, {"bmp\\plant.bmp", &texPlant},      {"bmp\\steel.bmp", &texSteel},
};
void InitScene() {}
