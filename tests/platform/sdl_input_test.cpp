// The Linux backend's input rules, fed with SDL events and read back as window messages:
// key versus system-key messages in the order Windows decides them, virtual-key codes,
// merged mouse moves, the dropped leave point, Alt+F4, a full queue and the cursor's place
// on Wayland. No display is needed: only SDL's event queue runs.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/sdl/state.h"

namespace {

struct Got {
  std::uint32_t message;
  plat::WParam wParam;
  bool operator==(const Got&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Got& g) { return os << "{" << g.message << ", " << g.wParam << "}"; }

class SdlInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    plat::sdl::ResetMessageState();
  }
  void TearDown() override { SDL_Quit(); }

  static void Key(SDL_Scancode sc, bool down, SDL_Keycode sym = SDLK_UNKNOWN, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;  // only letters look at it
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void Window(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // Every message the events gave, in order.
  static std::vector<plat::Message> Drain() {
    plat::sdl::PumpEvents();
    std::vector<plat::Message> out;
    plat::Message m;
    while (plat::PeekNextMessage(m)) out.push_back(m);
    return out;
  }
  static std::vector<Got> Keys() {
    std::vector<Got> out;
    for (const plat::Message& m : Drain()) out.push_back({m.message, m.wParam});
    return out;
  }
};

constexpr std::uint32_t kDown = plat::kWmKeyDown, kUp = plat::kWmKeyUp, kSysDown = plat::kWmSysKeyDown,
                        kSysUp = plat::kWmSysKeyUp;

TEST_F(SdlInput, SystemKeysFollowTheOrderOfTheKeyEvents) {
  struct Step {
    SDL_Scancode sc;
    bool down;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<Got> expected;
  };
  const auto alt = SDL_SCANCODE_LALT, ctrl = SDL_SCANCODE_LCTRL, five = SDL_SCANCODE_5, three = SDL_SCANCODE_3;
  const Case cases[] = {
      {"Alt alone", {{alt, true}, {alt, false}}, {{kSysDown, 18}, {kSysUp, 18}}},
      {"Alt+5, Alt released first",
       {{alt, true}, {five, true}, {alt, false}, {five, false}},
       {{kSysDown, 18}, {kSysDown, 53}, {kUp, 18}, {kUp, 53}}},
      {"Alt+5, 5 released first",
       {{alt, true}, {five, true}, {five, false}, {alt, false}},
       {{kSysDown, 18}, {kSysDown, 53}, {kSysUp, 53}, {kUp, 18}}},
      {"5 held while Alt goes down and up",
       {{five, true}, {alt, true}, {alt, false}, {five, false}},
       {{kDown, 53}, {kSysDown, 18}, {kSysUp, 18}, {kUp, 53}}},
      {"3 released under Alt",
       {{three, true}, {alt, true}, {three, false}, {alt, false}},
       {{kDown, 51}, {kSysDown, 18}, {kSysUp, 51}, {kUp, 18}}},
      {"Ctrl+Alt+5 is plain",
       {{ctrl, true}, {alt, true}, {five, true}, {five, false}, {alt, false}, {ctrl, false}},
       {{kDown, 17}, {kDown, 18}, {kDown, 53}, {kUp, 53}, {kUp, 18}, {kUp, 17}}},
      {"F10 alone", {{SDL_SCANCODE_F10, true}, {SDL_SCANCODE_F10, false}}, {{kSysDown, 121}, {kSysUp, 121}}},
      {"F10 under Alt makes Alt's release plain",
       {{alt, true}, {SDL_SCANCODE_F10, true}, {SDL_SCANCODE_F10, false}, {alt, false}},
       {{kSysDown, 18}, {kSysDown, 121}, {kSysUp, 121}, {kUp, 18}}},
  };
  for (const Case& c : cases) {
    plat::sdl::ResetMessageState();
    for (const Step& s : c.steps) Key(s.sc, s.down);
    EXPECT_EQ(Keys(), c.expected) << c.what;
  }
}

// The loss of the keyboard (the page's blur, Alt+Tab) lets every held key go: each as the
// kind of message it went down as, so that the window procedure, which keeps only plain
// keys, holds none; and the keys pressed afterwards are plain keys again.
TEST_F(SdlInput, LosingTheKeyboardLetsEveryKeyGoAsItWentDown) {
  struct Step {
    SDL_Scancode sc;
    bool down;
  };
  struct Case {
    const char* what;
    std::vector<Step> held;
    std::vector<Got> released;
  };
  const auto alt = SDL_SCANCODE_LALT, ctrl = SDL_SCANCODE_LCTRL, five = SDL_SCANCODE_5, w = SDL_SCANCODE_W;
  const Case cases[] = {
      {"Alt+Tab: Alt alone", {{alt, true}}, {{kSysUp, 18}}},
      {"W held, then Alt", {{w, true}, {alt, true}}, {{kUp, 87}, {kSysUp, 18}}},
      {"Alt+5", {{alt, true}, {five, true}}, {{kSysUp, 53}, {kUp, 18}}},
      {"Ctrl+Alt", {{ctrl, true}, {alt, true}}, {{kUp, 17}, {kUp, 18}}},
      {"F10", {{SDL_SCANCODE_F10, true}}, {{kSysUp, 121}}},
      {"W held, Alt pressed and let go", {{w, true}, {alt, true}, {alt, false}}, {{kUp, 87}}},
      {"nothing held", {}, {}},
  };
  for (const Case& c : cases) {
    plat::sdl::ResetMessageState();
    for (const Step& s : c.held) Key(s.sc, s.down);
    Drain();
    plat::sdl::ReleaseHeldKeys();
    EXPECT_EQ(Keys(), c.released) << c.what;
    plat::sdl::ReleaseHeldKeys();
    EXPECT_EQ(Keys(), std::vector<Got>{}) << c.what << ": released twice";
    Key(SDL_SCANCODE_2, true);
    Key(SDL_SCANCODE_2, false);
    Key(SDL_SCANCODE_ESCAPE, true);
    EXPECT_EQ(Keys(), (std::vector<Got>{{kDown, 50}, {kUp, 50}, {kDown, 27}})) << c.what << ": keys afterwards";
  }
}

TEST_F(SdlInput, VirtualKeyCodes) {
  struct Case {
    const char* what;
    SDL_Scancode sc;
    SDL_Keycode sym;
    Uint16 mod;
    plat::WParam vk;
  };
  const Case cases[] = {
      {"Q place on AZERTY gives A", SDL_SCANCODE_Q, SDLK_a, 0, 65},
      {"J place on Dvorak gives H", SDL_SCANCODE_J, SDLK_h, 0, 72},
      {"a Cyrillic letter keeps its place", SDL_SCANCODE_H, 0x440, 0, 72},
      {"digit row", SDL_SCANCODE_0, SDLK_0, 0, 48},
      {"keypad 8, NumLock off: Up", SDL_SCANCODE_KP_8, SDLK_KP_8, 0, 38},
      {"keypad 8, NumLock on", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, 104},
      {"keypad 5, NumLock off: Clear", SDL_SCANCODE_KP_5, SDLK_KP_5, 0, 12},
      {"keypad point, NumLock off: Delete", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0, 46},
      {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 0, 144},
      {"left Windows key", SDL_SCANCODE_LGUI, SDLK_LGUI, 0, 91},
      {"Menu", SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, 0, 93},
      {"PrintScreen", SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, 0, 44},
      {"F13", SDL_SCANCODE_F13, SDLK_F13, 0, 124},
      {"F24", SDL_SCANCODE_F24, SDLK_F24, 0, 135},
      {"F1", SDL_SCANCODE_F1, SDLK_F1, 0, 112},
      {"Escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 27},
  };
  for (const Case& c : cases) {
    plat::sdl::ResetMessageState();
    Key(c.sc, true, c.sym, c.mod);
    Key(c.sc, false, c.sym, c.mod);
    EXPECT_EQ(Keys(), (std::vector<Got>{{kDown, c.vk}, {kUp, c.vk}})) << c.what;
  }
}

TEST_F(SdlInput, AltF4AsksTheWindowToClose) {
  Key(SDL_SCANCODE_LALT, true);
  Key(SDL_SCANCODE_F4, true);
  const std::vector<plat::Message> got = Drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got[1].lParam & plat::sdl::kKeyContextAlt, 0);
  // The window procedure leaves system keys to the default processing.
  plat::DefaultWindowProc(plat::sdl::kWindow, got[1].message, got[1].wParam, got[1].lParam);
  plat::DefaultWindowProc(plat::sdl::kWindow, got[0].message, got[0].wParam, got[0].lParam);
  const std::vector<plat::Message> after = Drain();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].message, plat::kWmClose);
}

TEST_F(SdlInput, ADroppedFileIsAnnouncedAndReadOnce) {
  for (const char* file : {"/home/me/my boat.glb", "/tmp/second.stl"}) {
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(file);  // SDL hands over its own copy; the backend frees it
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // One drop waits at a time: the first file is announced, the second let go.
  const std::vector<plat::Message> got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, plat::kWmDropFiles);
  EXPECT_EQ(plat::DroppedFileName(got[0].wParam), "/home/me/my boat.glb");
  EXPECT_EQ(plat::DroppedFileName(got[0].wParam), "");
  EXPECT_EQ(plat::DroppedFileName(0), "");
}

TEST_F(SdlInput, MouseMovesMergeAndTheLeavePointIsDropped) {
  Motion(10, 20);
  Motion(30, 40);
  Motion(50, 60);
  std::vector<plat::Message> got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, plat::kWmMouseMove);
  EXPECT_EQ(got[0].lParam, plat::MakeLParam(50, 60));

  // A move, then the clamped leave point with the leave: only the first counts.
  Motion(600, 240);
  Motion(639, 240);
  Window(SDL_WINDOWEVENT_LEAVE);
  got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].lParam, plat::MakeLParam(600, 240));

  // A key between two moves keeps them apart.
  Motion(1, 1);
  Key(SDL_SCANCODE_H, true);
  Motion(2, 2);
  got = Drain();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].lParam, plat::MakeLParam(2, 2));
}

TEST_F(SdlInput, OnWaylandTheCursorIsTheLastPutOrMotion) {
  // SDL's global mouse state is never asked: on Wayland it keeps a place the pointer left.
  plat::sdl::State& s = plat::sdl::Get();
  s.sdlReady = true;
  s.wayland = true;
  std::int32_t x = -1, y = -1;
  Motion(100, 50);
  Drain();
  plat::GetCursorScreenPos(x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(100, 50));
  plat::SetCursorScreenPos(320, 240);
  plat::GetCursorScreenPos(x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(320, 240));
  Motion(5, 6);
  Drain();
  plat::GetCursorScreenPos(x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(5, 6));
  s.sdlReady = false;
  s.wayland = false;
}

TEST_F(SdlInput, AFullQueueDropsTheNewestAndKeepsOrder) {
  for (int i = 0; i < plat::sdl::kQueueCapacity + 100; ++i)
    plat::sdl::PushMessage(plat::kWmKeyDown, static_cast<plat::WParam>(i), 0);
  std::vector<plat::Message> got = Drain();
  ASSERT_EQ(got.size(), static_cast<std::size_t>(plat::sdl::kQueueCapacity));
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].wParam, i);
  // Emptied, the ring takes messages again, across its end.
  for (int i = 0; i < 10; ++i) plat::sdl::PushMessage(plat::kWmKeyUp, static_cast<plat::WParam>(i), 0);
  got = Drain();
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(got[9].wParam, 9u);
}

}  // namespace
