// The model files: the display models shown behind the plate, the potted plant and the
// glass case. Display models are centred on the file origin and sized so that, drawn at
// scale 30 two units behind the plate, the whole model is seen through the plate from
// where the walk starts.
//
// Texture atlases (v = 0 at the bottom of a picture), painted to match in pictures.cpp:
//   aka (sailboat):   sail u 0..0.5 v 0.5..1, deck u 0.5..1 v 0.5..1,
//                     hull u 0..0.5 v 0..0.5, wood u 0.5..1 v 0..0.5
//   aug (globe):      map v 0.25..1, brass v 0..0.25
//   contr (balloon):  envelope v 0.25..1 (repeats across), wicker u 0..0.5 v 0..0.25,
//                     rope u 0.5..0.86 v 0..0.25, burner u 0.88..1 v 0..0.25
//   butterfly:        wings u 0..0.75, body u 0.75..1
//   plant:            leaf v 0.5..1 (u across the blade), pot u 0..0.5 v 0..0.5,
//                     soil u 0.5..1 v 0..0.5
#include "models.h"

#include <algorithm>
#include <cmath>

#include "plate_fit.h"

namespace assets {

namespace {

constexpr double kPi = 3.14159265358979323846;
double Rad(double deg) { return deg * kPi / 180; }

// Centres the model on the stand and sizes it by the plate's rule.
void FitDisplay(Mesh& m) {
  const plate_fit::Placement fit = plate_fit::Fit(m.pos);
  m.Translate({-fit.cx, -fit.cy, -fit.cz});
  m.Scale(fit.factor);
}

// A smooth curve through (x, y) points by Catmull-Rom; y at x, 0 outside the points.
double Spline(const std::vector<std::array<double, 2>>& pts, double x) {
  if (x < pts.front()[0] || x > pts.back()[0]) return 0;
  std::size_t i = 0;
  while (i + 2 < pts.size() && x > pts[i + 1][0]) ++i;
  double x0 = pts[i][0], x1 = pts[i + 1][0];
  double t = (x - x0) / (x1 - x0);
  double p0 = pts[i > 0 ? i - 1 : i][1], p1 = pts[i][1], p2 = pts[i + 1][1];
  double p3 = pts[i + 2 < pts.size() ? i + 2 : i + 1][1];
  return 0.5 * ((2 * p1) + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
}

// Squeezes a part's texture coordinates into one region of its picture's atlas.
Mesh InRegion(Mesh m, double u0, double v0, double u1, double v1) {
  double lu = 1e30, lv = 1e30, hu = -1e30, hv = -1e30;
  for (auto t : m.uv) {
    lu = std::min(lu, t.u);
    hu = std::max(hu, t.u);
    lv = std::min(lv, t.v);
    hv = std::max(hv, t.v);
  }
  for (auto& t : m.uv) {
    t.u = hu > lu ? u0 + (u1 - u0) * (t.u - lu) / (hu - lu) : (u0 + u1) / 2;
    t.v = hv > lv ? v0 + (v1 - v0) * (t.v - lv) / (hv - lv) : (v0 + v1) / 2;
  }
  return m;
}

Mesh Disk(double r, double y, bool up, int segments, double u0, double v0, double u1, double v1) {
  // A flat disk as a revolved line, textured by a planar projection.
  std::vector<std::array<double, 2>> prof = up ? std::vector<std::array<double, 2>>{{0, y}, {r, y}}
                                               : std::vector<std::array<double, 2>>{{r, y}, {0, y}};
  Mesh m = Revolve(prof, segments, 0, 1, 0, 1);
  m.uv.clear();
  for (std::size_t i = 0; i < m.tfaces.size(); ++i)
    for (int j = 0; j < 3; ++j) {
      V3 p = m.pos[m.faces[i][j]];
      m.tfaces[i][j] = m.AddUv(u0 + (u1 - u0) * (0.5 + p.x / (2 * r)),
                               v0 + (v1 - v0) * (0.5 - p.z / (2 * r)));
    }
  return m;
}

Mesh Teapot() {
  Mesh m = MakeTeapot(8);
  // The table has z up; the room has y up, and the spout points to +x either way.
  m.Transform([](V3 p) { return V3{p.x, p.z, -p.y}; }, [](V3 n) { return V3{n.x, n.z, -n.y}; });
  FitDisplay(m);
  return m;
}

Mesh Sphere() {
  std::vector<std::array<double, 2>> prof;
  const int rows = 32;
  for (int i = 0; i <= rows; ++i) {
    double a = kPi * i / rows;
    prof.push_back({std::sin(a), std::cos(a)});
  }
  prof.front()[0] = prof.back()[0] = 0;
  Mesh m = Revolve(prof, 48, 0, 4, 2, 0);
  for (std::size_t i = 0; i < m.pos.size(); ++i) m.nrm[i] = Normalize(m.pos[i]);
  FitDisplay(m);
  return m;
}

// A faceted five-pointed star: each point is a ridge between two flat facets rising from
// the outline to the raised centre, front and back, joined by a flat side band.
Mesh Star() {
  const double outer = 1.0, inner = 0.45, edge = 0.09, peak = 0.24;
  std::vector<V3> ring;
  for (int k = 0; k < 10; ++k) {
    double a = Rad(90 + 36 * k), r = k % 2 == 0 ? outer : inner;
    ring.push_back({r * std::cos(a), r * std::sin(a), 0});
  }
  auto tex = [](V3 p) { return V2{0.5 + p.x, 0.5 + p.y}; };
  Mesh m;
  for (int side = 0; side < 2; ++side) {
    double s = side == 0 ? 1 : -1;
    V3 apex = {0, 0, s * peak};
    for (int k = 0; k < 10; ++k) {
      V3 a = ring[static_cast<std::size_t>(k)], b = ring[static_cast<std::size_t>((k + 1) % 10)];
      a.z = b.z = s * edge;
      V3 n = Normalize(Cross(a - apex, b - apex)) * s;
      int ia = m.AddVertex(apex, n), ib = m.AddVertex(a, n), ic = m.AddVertex(b, n);
      V2 ta = tex(apex), tb = tex(a), tc = tex(b);
      m.AddTriangle(ia, ib, ic, m.AddUv(ta.u, ta.v), m.AddUv(tb.u, tb.v), m.AddUv(tc.u, tc.v));
    }
  }
  for (int k = 0; k < 10; ++k) {
    V3 a = ring[static_cast<std::size_t>(k)], b = ring[static_cast<std::size_t>((k + 1) % 10)];
    V3 n = Normalize({b.y - a.y, -(b.x - a.x), 0});
    if (Dot(n, a + b) < 0) n = n * -1;
    int p0 = m.AddVertex({a.x, a.y, edge}, n), p1 = m.AddVertex({b.x, b.y, edge}, n);
    int p2 = m.AddVertex({b.x, b.y, -edge}, n), p3 = m.AddVertex({a.x, a.y, -edge}, n);
    int t0 = m.AddUv(0, 0.5 + edge), t1 = m.AddUv(1, 0.5 + edge), t2 = m.AddUv(1, 0.5 - edge),
        t3 = m.AddUv(0, 0.5 - edge);
    m.AddTriangle(p0, p1, p2, t0, t1, t2);
    m.AddTriangle(p0, p2, p3, t0, t2, t3);
  }
  m.OrientFaces();
  FitDisplay(m);
  return m;
}

Mesh TorusKnot() {
  // The (2, 3) knot wound round a torus of radius 2; its plane faces the viewer.
  auto curve = [](double t) {
    double phi = 2 * kPi * t, r = 2 + std::cos(3 * phi);
    return V3{r * std::cos(2 * phi), r * std::sin(2 * phi), -std::sin(3 * phi)};
  };
  Mesh m = Tube(curve, 0.45, 256, 20, true, 16, 1);
  FitDisplay(m);
  return m;
}

// A toy space rocket: round-nosed body, four swept fins, a nozzle and a porthole.
Mesh Rocket() {
  Mesh m;
  std::vector<std::array<double, 2>> body;
  const int noseRows = 16;
  for (int i = 0; i <= noseRows; ++i) {
    double t = static_cast<double>(i) / noseRows;
    body.push_back({6 * std::pow(std::sin(t * kPi / 2), 0.75), 24 - 15 * t});
  }
  for (double y : {7.0, 4.0, 1.0, -2.0, -5.0, -8.0}) body.push_back({6, y});
  for (int i = 1; i <= 6; ++i) {
    double t = i / 6.0;
    body.push_back({6 - 1.3 * t * t, -8 - 7 * t});
  }
  body.push_back({2.6, -15.2});
  body.push_back({0, -15.2});
  m.Append(Revolve(body, 40, 0, 1, 1, 0));
  // Nozzle bell, outside then inside.
  std::vector<std::array<double, 2>> bell = {{2.2, -15.2}, {2.6, -16.5}, {3.4, -18.5},
                                             {4.2, -20.5}, {3.9, -20.5}, {3.1, -18.6},
                                             {2.3, -16.6}, {1.9, -15.4}};
  m.Append(Revolve(bell, 32, 0, 1, 0.3, 0));
  // A raised band round the body below the nose.
  auto band = Tube([](double t) {
    double a = 2 * kPi * t;
    return V3{6 * std::cos(a), 7.5, 6 * std::sin(a)};
  }, 0.5, 48, 8, true, 4, 1);
  m.Append(band);
  // Porthole: a ring lying on the body, facing the viewer, round a glass disc.
  auto onBody = [](double x, double y, double lift) {
    return V3{x, y, std::sqrt(std::max(0.0, 36 - x * x)) + lift};
  };
  m.Append(Tube([&](double t) {
    double a = 2 * kPi * t;
    return onBody(2.3 * std::cos(a), 1 + 2.3 * std::sin(a), 0.15);
  }, 0.45, 40, 8, true, 2, 1));
  Mesh glass = Grid(
      24, 4,
      [&](double u, double v) {
        double a = -2 * kPi * u, r = 2.3 * (1 - v);
        return onBody(r * std::cos(a), 1 + r * std::sin(a), 0.12 + 0.25 * (1 - (1 - v) * (1 - v)));
      },
      [](double u, double v) { return V2{u, v}; }, true);
  glass.EnsureOutward({0, 1, 0});
  m.Append(glass);
  // Fins, swept back, at the four diagonals so that two show in profile.
  std::vector<std::array<double, 2>> fin = {{5.2, -2}, {10.5, -12}, {11, -19.5}, {9.5, -19.5}, {4.6, -14}};
  for (int k = 0; k < 4; ++k) {
    Mesh f = ExtrudeFlat(fin, 1.1, 0, 0, 1, 1);
    double angle = 45 + 90 * k;
    f.Transform([&](V3 p) { return RotY(p, angle); }, [&](V3 n) { return RotY(n, angle); });
    m.Append(f);
  }
  FitDisplay(m);
  return m;
}

// A small sailing boat in profile, bow to the right, with mainsail and jib.
Mesh Sailboat() {
  Mesh m;
  const double len = 36, beam = 5.5;
  auto halfBeam = [&](double s) {  // s = 0 at the stern, 1 at the bow
    if (s >= 0.45) return beam * std::sqrt(std::max(0.0, 1 - std::pow((s - 0.45) / 0.55, 2)));
    double t = (0.45 - s) / 0.45;
    return beam * (1 - 0.3 * t * t);
  };
  auto sheer = [](double s) { return 1.6 * s * s - 0.3 * s; };
  auto depth = [](double s) { return 4.2 + 0.8 * std::sin(s * kPi) - 1.6 * s * s; };
  auto hullPoint = [&](double s, double t) {
    double b = halfBeam(s), psi = kPi * t;
    double dip = std::pow(std::sin(psi), 0.6);
    return V3{-len / 2 + len * s, sheer(s) - depth(s) * dip, b * std::cos(psi)};
  };
  Mesh hull = Grid(40, 16, hullPoint, [](double s, double t) {
    return V2{0.02 + 0.46 * s, 0.02 + 0.46 * std::fabs(2 * t - 1)};
  }, false);
  hull.EnsureOutward({0, -2, 0});
  m.Append(hull);
  // Transom: the flat stern, fanned from its middle.
  {
    Mesh tr;
    V3 c = hullPoint(0, 0.5) * 0.5 + V3{-len / 2, sheer(0), 0} * 0.5;
    int ci = tr.AddVertex(c, {-1, 0, 0}), ct = tr.AddUv(0.25, 0.25);
    std::vector<int> ring, tring;
    for (int i = 0; i <= 16; ++i) {
      ring.push_back(tr.AddVertex(hullPoint(0, i / 16.0), {-1, 0, 0}));
      tring.push_back(tr.AddUv(0.03, 0.02 + 0.46 * std::fabs(2 * (i / 16.0) - 1)));
    }
    for (int i = 0; i < 16; ++i) tr.AddTriangle(ci, ring[static_cast<std::size_t>(i)], ring[static_cast<std::size_t>(i + 1)], ct, tring[static_cast<std::size_t>(i)], tring[static_cast<std::size_t>(i + 1)]);
    tr.OrientFaces();
    m.Append(tr);
  }
  // Deck, between the two deck edges.
  Mesh deck = Grid(40, 4, [&](double s, double t) {
    double b = halfBeam(s);
    return V3{-len / 2 + len * s, sheer(s), b * (1 - 2 * t)};
  }, [](double s, double t) { return V2{0.52 + 0.46 * s, 0.52 + 0.46 * t}; }, false);
  deck.EnsureOutward({0, -10, 0});
  m.Append(deck);
  // Cabin, mast, boom.
  Mesh cabin = Box({-8, 0.2, -2.6}, {2, 2.6, 2.6}, 0.52, 0.02, 0.98, 0.48);
  m.Append(cabin);
  const double mastX = -1, mastTop = 27, boomY = 4;
  m.Append(InRegion(Tube([&](double t) { return V3{mastX, 0.5 + (mastTop - 0.5) * t, 0}; }, 0.45,
                         12, 10, false, 1, 1), 0.52, 0.02, 0.98, 0.48));
  m.Append(InRegion(Tube([&](double t) { return V3{mastX - 14 * t, boomY, 0}; }, 0.35, 8, 8,
                         false, 1, 1), 0.52, 0.02, 0.98, 0.48));
  // Sails, billowed a little towards the viewer; each is a grid that narrows to its head.
  auto sail = [&](V3 tack, V3 head, V3 clew, double billow, double u0, double u1) {
    return Grid(10, 12, [=](double u, double v) {
      V3 foot = tack + (clew - tack) * u;
      V3 p = foot + (head - foot) * v;
      p.z += billow * std::sin(kPi * u) * (1 - v) * std::sin(kPi * (0.15 + 0.85 * v));
      return p;
    }, [=](double u, double v) { return V2{u0 + (u1 - u0) * u * (1 - v), 0.52 + 0.46 * v}; },
                false);
  };
  Mesh main = sail({mastX - 0.4, boomY + 0.5, 0}, {mastX - 0.4, mastTop - 0.5, 0},
                   {mastX - 13.5, boomY + 0.5, 0}, 1.6, 0.02, 0.48);
  main.EnsureOutward({0, 0, -10});
  m.Append(main);
  Mesh jib = sail({len / 2 - 1, sheer(1) + 0.5, 0}, {mastX + 0.6, mastTop - 3, 0},
                  {mastX + 3, 2.5, 0}, 1.3, 0.02, 0.48);
  jib.EnsureOutward({0, 0, -10});
  m.Append(jib);
  // A pennant at the masthead.
  Mesh flag = Grid(6, 2, [&](double u, double v) {
    return V3{mastX + 0.3 + 4 * u, mastTop - 0.2 - 1.6 * v * (1 - 0.7 * u) - 0.3 * u,
              0.4 * std::sin(kPi * u)};
  }, [](double u, double v) { return V2{0.3 + 0.1 * u, 0.96 - 0.02 * v}; }, false);
  flag.EnsureOutward({0, 0, -10});
  m.Append(flag);
  FitDisplay(m);
  return m;
}

// A desk globe: the tilted earth, a half meridian ring, a curved stem and a round foot.
Mesh Globe() {
  Mesh m;
  const double radius = 14, tilt = 23.5;
  const V3 centre = {0, 4, 0};
  std::vector<std::array<double, 2>> prof;
  for (int i = 0; i <= 32; ++i) {
    double a = kPi * i / 32;
    prof.push_back({radius * std::sin(a), radius * std::cos(a)});
  }
  prof.front()[0] = prof.back()[0] = 0;
  Mesh earth = Revolve(prof, 56, 0, 1, 0.985, 0.265);
  for (std::size_t i = 0; i < earth.pos.size(); ++i) earth.nrm[i] = Normalize(earth.pos[i]);
  auto tiltP = [&](V3 p) { return RotZ(p, tilt) + centre; };
  auto tiltN = [&](V3 n) { return RotZ(n, tilt); };
  // Turn the map so that Europe and Africa face the viewer.
  earth.Transform([&](V3 p) { return tiltP(RotY(p, 75)); }, [&](V3 n) { return tiltN(RotY(n, 75)); });
  m.Append(earth);
  const double ringR = radius + 1.6;
  Mesh ring = Tube([&](double t) {
    double a = Rad(-90 - 180 * t);  // from the south pole round the left to the north
    return V3{ringR * std::cos(a), ringR * std::sin(a), 0};
  }, 0.55, 48, 10, false, 6, 1);
  ring = InRegion(ring, 0.02, 0.02, 0.98, 0.23);
  ring.Transform(tiltP, tiltN);
  m.Append(ring);
  // Pins at both poles.
  for (double s : {-1.0, 1.0}) {
    Mesh pin = InRegion(Tube([&](double t) { return V3{0, s * (radius - 0.5 + 2.4 * t), 0}; },
                             0.35, 3, 8, false, 1, 1), 0.02, 0.02, 0.98, 0.23);
    pin.Transform(tiltP, tiltN);
    m.Append(pin);
  }
  // Stem from the ring's foot down to the middle of the base.
  V3 foot = tiltP({0, -ringR, 0});
  m.Append(InRegion(Tube([&](double t) {
    V3 top = foot, bottom = {0, -17.5, 0};
    V3 p = top + (bottom - top) * t;
    p.x += 1.5 * std::sin(kPi * t);
    return p;
  }, 0.9, 16, 12, false, 1, 1), 0.02, 0.02, 0.98, 0.23));
  std::vector<std::array<double, 2>> base = {{0, -17.2}, {2.5, -17.2}, {5.5, -17.8}, {8.5, -19.0},
                                             {9.2, -19.6}, {9.3, -20.6}, {0, -20.6}};
  m.Append(Revolve(base, 48, 0, 2, 0.23, 0.02));
  FitDisplay(m);
  return m;
}

// A hot-air balloon: striped envelope, skirt, ropes and a wicker basket.
Mesh Balloon() {
  Mesh m;
  std::vector<std::array<double, 2>> env;
  for (int i = 0; i <= 14; ++i) {  // upper half: a sphere of radius 11 round y = 11
    double a = kPi / 2 * i / 14;
    env.push_back({11 * std::sin(a), 11 + 11 * std::cos(a)});
  }
  env.front()[0] = 0;
  for (int i = 1; i <= 12; ++i) {  // lower half narrows to the mouth
    double t = static_cast<double>(i) / 12, y = 11 - 14 * t;
    env.push_back({3 + 8 * std::sin(kPi / 2 * (1 - t)) * (1 - 0.15 * t * (1 - t)), y});
  }
  env.push_back({3, -5});
  Mesh envelope = Revolve(env, 48, 0, 2, 0.985, 0.26);
  m.Append(envelope);
  // Ropes from the mouth to the basket's corners; a burner between them.
  for (int k = 0; k < 4; ++k) {
    double a = Rad(45 + 90 * k);
    V3 top = {2.9 * std::cos(a), -4.8, 2.9 * std::sin(a)};
    V3 bottom = {3.6 * std::cos(a) * 1.41421356 * 0.9, -12.2, 3.6 * std::sin(a) * 1.41421356 * 0.9};
    m.Append(InRegion(Tube([=](double t) { return top + (bottom - top) * t; }, 0.22, 4, 6, false,
                           1, 1), 0.52, 0.02, 0.85, 0.23));
  }
  m.Append(Revolve({{0, -7.2}, {1.4, -7.2}, {1.6, -7.6}, {1.6, -9.2}, {1.2, -9.6}, {0, -9.6}}, 16,
                   0.88, 0.98, 0.23, 0.02));
  // Basket with a padded rim.
  m.Append(Box({-3.6, -17.5, -3.6}, {3.6, -12.4, 3.6}, 0.02, 0.02, 0.48, 0.23));
  m.Append(InRegion(Tube([](double t) {
    // round the basket's top edge
    double a = 2 * kPi * t;
    double c = std::cos(a), s = std::sin(a);
    double k = 3.6 / std::max(std::fabs(c), std::fabs(s));
    return V3{k * c, -12.4, k * s};
  }, 0.45, 64, 8, true, 8, 1), 0.02, 0.02, 0.48, 0.23));
  FitDisplay(m);
  return m;
}

Mesh Butterfly() {
  Mesh m;
  const double tilt = 22;  // each wing leans back from the body
  auto toTex = [](double wx, double wy) {
    return V2{0.75 * wx / kWingSpanX, 0.5 + wy / (2 * kWingSpanY)};
  };
  auto wing = [&](double lo, double hi, double (*radius)(double), double zOffset, double side) {
    auto flat = [=](double u, double v, double& wx, double& wy) {
      double deg = lo + (hi - lo) * u, r = radius(deg) * v;
      wx = kWingRootX + r * std::cos(Rad(deg));
      wy = r * std::sin(Rad(deg));
    };
    Mesh w = Grid(28, 10, [=](double u, double v) {
      double wx, wy;
      flat(u, v, wx, wy);
      // A gentle cup across the wing and the lean away from the viewer.
      double reach = wx - kWingRootX;
      double z = zOffset - reach * std::sin(Rad(tilt)) + 0.9 * std::sin(kPi * v) * v;
      return V3{side * (kWingRootX + reach * std::cos(Rad(tilt))), wy, z};
    }, [=](double u, double v) {
      double wx, wy;
      flat(u, v, wx, wy);
      return toTex(wx, wy);
    }, false);
    w.EnsureOutward({0, 0, -100});
    return w;
  };
  for (double side : {-1.0, 1.0}) {
    m.Append(wing(-4, 54, ForeWingRadius, 0.35, side));
    m.Append(wing(-88, -2, HindWingRadius, 0.0, side));
  }
  // Body: head, thorax and a tapering abdomen.
  std::vector<std::array<double, 2>> body = {{0, 7.4}};
  for (int i = 1; i <= 6; ++i) {  // head
    double a = kPi * i / 7;
    body.push_back({1.6 * std::sin(a), 5.8 + 1.6 * std::cos(a)});
  }
  for (int i = 0; i <= 8; ++i) {  // thorax
    double a = kPi * i / 8;
    body.push_back({0.3 + 1.8 * std::sin(a), 3.6 - 6.2 * i / 8});
  }
  for (int i = 1; i <= 12; ++i) {  // abdomen
    double t = i / 12.0;
    body.push_back({1.45 * std::sin(kPi * (0.08 + 0.92 * t)) * (1 - 0.35 * t) + 0.05, -2.6 - 12 * t});
  }
  body.back()[0] = 0;
  m.Append(Revolve(body, 20, 0.77, 0.98, 0.98, 0.02));
  // Antennae with clubbed tips.
  for (double side : {-1.0, 1.0}) {
    auto ant = [=](double t) {
      return V3{side * (0.5 + 4.5 * t + 1.2 * t * t), 6.8 + 8.5 * t - 1.5 * t * t, 0.6 * t};
    };
    m.Append(InRegion(Tube(ant, 0.2, 12, 6, false, 1, 1), 0.8, 0.05, 0.95, 0.1));
    V3 tip = ant(1);
    Mesh club = Revolve({{0, 0.8}, {0.45, 0.55}, {0.6, 0}, {0.45, -0.55}, {0, -0.8}}, 10, 0.77,
                        0.98, 0.1, 0.05);
    club.Translate(tip);
    m.Append(club);
  }
  FitDisplay(m);
  return m;
}

// The potted plant of the room's corners; its base stands at file y = -16 (the floor
// once drawn at scale 10, 0.4 below the origin).
Mesh Plant() {
  Mesh m;
  const double floorY = -16;
  // Terracotta pot: inner wall up, over the lip, down the outside, across the bottom.
  std::vector<std::array<double, 2>> pot = {
      {3.3, floorY + 4.4}, {3.3, floorY + 5.0}, {3.55, floorY + 5.1}, {3.8, floorY + 5.0},
      {3.85, floorY + 4.4}, {3.85, floorY + 3.9}, {3.5, floorY + 3.75}, {3.2, floorY + 2.4},
      {2.9, floorY + 1.0}, {2.7, floorY + 0.15}, {2.6, floorY}, {0, floorY}};
  m.Append(Revolve(pot, 40, 0.02, 0.48, 0.48, 0.02));
  m.Append(Disk(3.3, floorY + 4.4, true, 40, 0.52, 0.02, 0.98, 0.48));
  // Leaves: long blades folded along the midrib, arching out and drooping at the tips,
  // set round the stem by the golden angle, the inner ones more upright.
  const int leaves = 15;
  for (int i = 0; i < leaves; ++i) {
    double azim = Rad(137.5 * i + 20);
    double f = static_cast<double>(i) / (leaves - 1);
    double length = 13.5 - 4.5 * f * f - 1.5 * std::sin(7.0 * i);
    double lean = Rad(8 + 48 * (1 - f) + 6 * std::sin(3.0 * i));
    double bend = Rad(35 + 30 * (1 - f));
    double width = 2.0 + 0.4 * std::sin(5.0 * i);
    V3 base = {0.5 * std::cos(azim), floorY + 4.5, 0.5 * std::sin(azim)};
    V3 out = {std::cos(azim), 0, std::sin(azim)}, side = {-std::sin(azim), 0, std::cos(azim)};
    // Midrib points, stepping along a curve whose angle from the vertical grows.
    const int steps = 14;
    std::vector<V3> rib(static_cast<std::size_t>(steps + 1));
    rib[0] = base;
    for (int k = 1; k <= steps; ++k) {
      double s = (k - 0.5) / steps, ang = lean + bend * s * s;
      rib[static_cast<std::size_t>(k)] =
          rib[static_cast<std::size_t>(k - 1)] + (V3{0, std::cos(ang), 0} + out * std::sin(ang)) * (length / steps);
    }
    Mesh leaf = Grid(4, steps, [&](double u, double v) {
      int k = static_cast<int>(std::lround(v * steps));
      double s = static_cast<double>(k) / steps;
      double w = width * std::pow(std::sin(kPi * std::min(1.0, 0.08 + s * 0.94)), 0.7);
      double across = 2 * u - 1;
      // Tangent and the blade's upper face direction at this step.
      V3 a = rib[static_cast<std::size_t>(std::max(k - 1, 0))], b = rib[static_cast<std::size_t>(std::min(k + 1, steps))];
      V3 tan = Normalize(b - a), up = Normalize(Cross(side, tan));
      return rib[static_cast<std::size_t>(k)] + side * (across * w) + up * (std::fabs(across) * w * 0.35);
    }, [](double u, double v) { return V2{0.02 + 0.96 * u, 0.52 + 0.46 * v}; }, false);
    // The blade's upper face is the one lit from above.
    double score = 0;
    for (auto n : leaf.nrm) score += n.y;
    if (score < 0) {
      for (auto& n : leaf.nrm) n = n * -1;
      leaf.OrientFaces();
    }
    m.Append(leaf);
  }
  return m;
}

Mesh GlassCase() {
  // World size 7 x 4 x 7 at scale 2, standing on the floor round the plate.
  return Box({-7, -4, -7}, {7, 4, 7});
}

}  // namespace

double ForeWingRadius(double deg) {
  static const std::vector<std::array<double, 2>> pts = {
      {-4, 13.0}, {5, 15.0}, {15, 17.6}, {25, 20.4}, {35, 22.6}, {43, 23.4}, {49, 21.8}, {54, 18.5}};
  return Spline(pts, deg);
}

double HindWingRadius(double deg) {
  static const std::vector<std::array<double, 2>> pts = {
      {-88, 5.5}, {-82, 8.5}, {-72, 11.5}, {-60, 14.0}, {-45, 15.6}, {-30, 16.0}, {-15, 15.2}, {-2, 13.6}};
  return Spline(pts, deg);
}

std::vector<ModelFile> MakeModels() {
  std::vector<ModelFile> out;
  out.push_back({"teaport.txt", Teapot(), true});
  out.push_back({"sprite.txt", Rocket(), true});
  out.push_back({"sphere.txt", Sphere(), true});
  out.push_back({"zvesa.txt", Star(), true});
  out.push_back({"torus_knot.txt", TorusKnot(), true});
  out.push_back({"aka.txt", Sailboat(), true});
  out.push_back({"aug.txt", Globe(), true});
  out.push_back({"contr.txt", Balloon(), true});
  out.push_back({"butterfly.txt", Butterfly(), true});
  out.push_back({"plant.txt", Plant(), false});
  out.push_back({"box.txt", GlassCase(), false});
  return out;
}

}  // namespace assets
