// The fixed room: tiled floor and ceiling, four panelled walls, the door, five pictures
// and the poster, sent quad by quad in immediate mode on every call.
#include "scene/room.h"

#include <cstdint>

#include "assets/Alltypes.h"
#include "base/glinc.h"

namespace {

struct V3 {
  float x, y, z;
};
struct V2 {
  float s, t;
};

// One quad as its own polygon; every vertex gets the normal, then its texture
// coordinate, then its position.
void Quad(const V3& n, const V2 (&st)[4], const V3 (&p)[4]) {
  glBegin(GL_POLYGON);
  for (int k = 0; k < 4; ++k) {
    glNormal3f(n.x, n.y, n.z);
    glTexCoord2f(st[k].s, st[k].t);
    glVertex3f(p[k].x, p[k].y, p[k].z);
  }
  glEnd();
}

constexpr V2 kTileST[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
constexpr V2 kWallST[4] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
// Pictures 1, 2, 3 and 5 are mapped the other way round from the door and poster.
constexpr V2 kPictureST[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

void Tiles(float y, const V3& normal) {
  for (int i = -20; i <= 19; ++i) {
    const float x0 = static_cast<float>(i), x1 = static_cast<float>(i + 1);
    for (int j = -20; j <= 19; ++j) {
      const float z0 = static_cast<float>(j), z1 = static_cast<float>(j + 1);
      Quad(normal, kTileST, {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}});
    }
  }
}

struct SingleQuad {
  const std::uint32_t* slot;
  const V2 (*st)[4];
  V3 p[4];
  V3 normal;
};

// In front of their walls by 0.01 (x = +-19.99) or 0.1 (z = 19.9).
constexpr float kNearLeft = -19.99f, kNearRight = 19.99f, kNearBack = 19.9f;

const SingleQuad kSingles[] = {
    {&texDoor, &kWallST, {{kNearLeft, -2, 12.5f}, {kNearLeft, 2, 12.5f}, {kNearLeft, 2, 10}, {kNearLeft, -2, 10}}, {1, 0, 0}},
    {&texPicture1, &kPictureST, {{kNearLeft, 1, 8}, {kNearLeft, 3.5f, 8}, {kNearLeft, 3.5f, 3}, {kNearLeft, 1, 3}}, {1, 0, 0}},
    {&texPicture2, &kPictureST, {{kNearLeft, 1, 0}, {kNearLeft, 3.5f, 0}, {kNearLeft, 3.5f, -3}, {kNearLeft, 1, -3}}, {1, 0, 0}},
    {&texPicture3,
     &kPictureST,
     {{kNearLeft, 1, -6}, {kNearLeft, 3.5f, -6}, {kNearLeft, 3.5f, -8.5f}, {kNearLeft, 1, -8.5f}},
     {1, 0, 0}},
    {&texPicture5,
     &kPictureST,
     {{kNearLeft, 1, -11}, {kNearLeft, 3.5f, -11}, {kNearLeft, 3.5f, -13.5f}, {kNearLeft, 1, -13.5f}},
     {1, 0, 0}},
    {&texPicture4, &kWallST, {{0, -1, kNearBack}, {0, 4, kNearBack}, {8, 4, kNearBack}, {8, -1, kNearBack}}, {0, 0, -1}},
    {&texNuclear,
     &kWallST,
     {{kNearRight, -1, 13.5f}, {kNearRight, 5, 13.5f}, {kNearRight, 5, 9}, {kNearRight, -1, 9}},
     {-1, 0, 0}},
};

}  // namespace

void DrawRoom() {
  glBindTexture(GL_TEXTURE_2D, texFloor);
  glPushMatrix();
  Tiles(-2.0f, {0, 1, 0});

  glBindTexture(GL_TEXTURE_2D, texCeiling);
  Tiles(6.0f, {0, -1, 0});

  // Eight panels of 5 x 8 per wall, one wall after the other.
  glBindTexture(GL_TEXTURE_2D, texWall);
  for (int wall = 0; wall < 4; ++wall) {
    for (int k = -4; k <= 3; ++k) {
      const float a = static_cast<float>(5 * k), b = a + 5.0f;
      switch (wall) {
        case 0:
          Quad({0, 0, 1}, kWallST, {{a, -2, -20}, {a, 6, -20}, {b, 6, -20}, {b, -2, -20}});
          break;
        case 1:
          Quad({0, 0, -1}, kWallST, {{a, -2, 20}, {a, 6, 20}, {b, 6, 20}, {b, -2, 20}});
          break;
        case 2:
          Quad({1, 0, 0}, kWallST, {{-20, -2, a}, {-20, 6, a}, {-20, 6, b}, {-20, -2, b}});
          break;
        default:
          Quad({-1, 0, 0}, kWallST, {{20, -2, a}, {20, 6, a}, {20, 6, b}, {20, -2, b}});
          break;
      }
    }
  }

  for (const SingleQuad& q : kSingles) {
    glBindTexture(GL_TEXTURE_2D, *q.slot);
    Quad(q.normal, *q.st, q.p);
  }

  glPopMatrix();
}
