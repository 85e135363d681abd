// The fixed room: floor, ceiling, walls, door, pictures and poster.
#pragma once

void DrawRoom();
