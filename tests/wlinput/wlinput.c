/* wlinput: a virtual pointer and a virtual keyboard on a wlroots compositor, kept alive
 * for as long as the tests need them, driven by commands on standard input.
 *
 * One-shot input tools make a device, send their events and destroy it; a program then
 * sees its keyboard vanish and come back between keys, and may lose them. This client
 * makes each device once, gives the keyboard a real keymap (libxkbcommon, evdev rules,
 * the layout named by --layout, "us" by default) and keeps both until told to quit.
 *
 * Commands, one a line; each is answered "ok" once the compositor has seen it (a round
 * trip), or "error: ..." on a command it cannot carry out:
 *   down NAME | up NAME     a key by its keysym name in the keymap ("h", "5", "Escape")
 *   key NAME...             each key pressed and released, in order
 *   move DX DY              relative pointer motion (one event, then a frame)
 *   abs X Y                 the pointer to an absolute place on the first output
 *   button left|right|middle down|up
 *   sync                    only the round trip
 *   quit                    destroys the devices and ends with 0 (so does end of input)
 * "ready" is printed once both devices exist. A lost compositor ends it with 1.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <linux/input-event-codes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-v1-client.h"
#include "wlr-virtual-pointer-unstable-v1-client.h"

struct client {
  struct wl_display *display;
  struct wl_seat *seat;
  struct wl_output *output;
  struct zwlr_virtual_pointer_manager_v1 *pointer_manager;
  struct zwp_virtual_keyboard_manager_v1 *keyboard_manager;
  struct zwlr_virtual_pointer_v1 *pointer;
  struct zwp_virtual_keyboard_v1 *keyboard;
  int32_t output_width, output_height;
  struct xkb_context *xkb;
  struct xkb_keymap *keymap;
  struct xkb_state *state;
  uint32_t mods[4];
};

static void fail(const char *message) {
  fprintf(stderr, "wlinput: %s\n", message);
  exit(1);
}

static uint32_t now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

/* --- globals ------------------------------------------------------------------------ */

static void output_geometry(void *data, struct wl_output *o, int32_t x, int32_t y, int32_t pw, int32_t ph,
                            int32_t subpixel, const char *make, const char *model, int32_t transform) {
  (void)data, (void)o, (void)x, (void)y, (void)pw, (void)ph, (void)subpixel, (void)make, (void)model,
      (void)transform;
}

static void output_mode(void *data, struct wl_output *o, uint32_t flags, int32_t w, int32_t h, int32_t refresh) {
  struct client *c = data;
  (void)o, (void)refresh;
  if (flags & WL_OUTPUT_MODE_CURRENT) {
    c->output_width = w;
    c->output_height = h;
  }
}

static void output_done(void *data, struct wl_output *o) { (void)data, (void)o; }
static void output_scale(void *data, struct wl_output *o, int32_t f) { (void)data, (void)o, (void)f; }

/* Bound at version 2: name and description (version 4) never come. */
static const struct wl_output_listener output_listener = {
    .geometry = output_geometry, .mode = output_mode, .done = output_done, .scale = output_scale};

static void registry_global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                            uint32_t version) {
  struct client *c = data;
  (void)version;
  if (strcmp(interface, wl_seat_interface.name) == 0 && !c->seat) {
    c->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  } else if (strcmp(interface, wl_output_interface.name) == 0 && !c->output) {
    c->output = wl_registry_bind(registry, name, &wl_output_interface, 2);
    wl_output_add_listener(c->output, &output_listener, c);
  } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    c->pointer_manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  } else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    c->keyboard_manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
  }
}

static void registry_remove(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {.global = registry_global,
                                                              .global_remove = registry_remove};

static void roundtrip(struct client *c) {
  if (wl_display_roundtrip(c->display) < 0) fail("lost the connection to the compositor");
}

/* --- the keyboard ------------------------------------------------------------------- */

static void send_keymap(struct client *c, const char *layout) {
  c->xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!c->xkb) fail("no xkb context");
  struct xkb_rule_names names = {.rules = "evdev", .model = "pc105", .layout = layout, .variant = NULL,
                                 .options = NULL};
  c->keymap = xkb_keymap_new_from_names(c->xkb, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!c->keymap) fail("the keymap does not compile");
  c->state = xkb_state_new(c->keymap);
  char *text = xkb_keymap_get_as_string(c->keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  if (!text) fail("the keymap has no text form");
  const size_t size = strlen(text) + 1;
  const int fd = memfd_create("wlinput-keymap", MFD_CLOEXEC);
  if (fd < 0) fail("memfd_create failed");
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, text + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot write the keymap");
    done += (size_t)n;
  }
  free(text);
  zwp_virtual_keyboard_v1_keymap(c->keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
  close(fd);
}

/* The key code (evdev) whose first level gives the keysym, or -1. */
static int find_key(struct client *c, const char *name) {
  xkb_keysym_t sym = xkb_keysym_from_name(name, XKB_KEYSYM_NO_FLAGS);
  if (sym == XKB_KEY_NoSymbol) sym = xkb_keysym_from_name(name, XKB_KEYSYM_CASE_INSENSITIVE);
  if (sym == XKB_KEY_NoSymbol) return -1;
  const xkb_keycode_t min = xkb_keymap_min_keycode(c->keymap), max = xkb_keymap_max_keycode(c->keymap);
  for (xkb_keycode_t kc = min; kc <= max; ++kc) {
    const xkb_keysym_t *syms;
    const int n = xkb_keymap_key_get_syms_by_level(c->keymap, kc, 0, 0, &syms);
    for (int i = 0; i < n; ++i)
      if (syms[i] == sym && kc >= 8) return (int)kc - 8;
  }
  return -1;
}

static int send_key(struct client *c, const char *name, int down) {
  const int code = find_key(c, name);
  if (code < 0) return -1;
  zwp_virtual_keyboard_v1_key(c->keyboard, now_ms(), (uint32_t)code,
                              down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  xkb_state_update_key(c->state, (xkb_keycode_t)code + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP);
  const uint32_t mods[4] = {xkb_state_serialize_mods(c->state, XKB_STATE_MODS_DEPRESSED),
                            xkb_state_serialize_mods(c->state, XKB_STATE_MODS_LATCHED),
                            xkb_state_serialize_mods(c->state, XKB_STATE_MODS_LOCKED),
                            xkb_state_serialize_layout(c->state, XKB_STATE_LAYOUT_EFFECTIVE)};
  if (memcmp(mods, c->mods, sizeof mods) != 0) {
    memcpy(c->mods, mods, sizeof mods);
    zwp_virtual_keyboard_v1_modifiers(c->keyboard, mods[0], mods[1], mods[2], mods[3]);
  }
  return 0;
}

/* --- commands ----------------------------------------------------------------------- */

static int pointer_button(struct client *c, const char *which, const char *how) {
  uint32_t button;
  if (strcmp(which, "left") == 0)
    button = BTN_LEFT;
  else if (strcmp(which, "right") == 0)
    button = BTN_RIGHT;
  else if (strcmp(which, "middle") == 0)
    button = BTN_MIDDLE;
  else
    return -1;
  uint32_t state;
  if (strcmp(how, "down") == 0)
    state = WL_POINTER_BUTTON_STATE_PRESSED;
  else if (strcmp(how, "up") == 0)
    state = WL_POINTER_BUTTON_STATE_RELEASED;
  else
    return -1;
  zwlr_virtual_pointer_v1_button(c->pointer, now_ms(), button, state);
  zwlr_virtual_pointer_v1_frame(c->pointer);
  return 0;
}

static int parse_int(const char *s, long *out) {
  if (!s) return -1;
  char *end;
  errno = 0;
  *out = strtol(s, &end, 10);
  return (errno != 0 || end == s || *end != '\0') ? -1 : 0;
}

/* Carries out one command line; 1 to quit, 0 when done, -1 with *why set when not. */
static int run_command(struct client *c, char *line, const char **why) {
  char *words[16];
  int count = 0;
  for (char *w = strtok(line, " \t\r\n"); w && count < 16; w = strtok(NULL, " \t\r\n")) words[count++] = w;
  if (count == 0) {
    *why = "empty command";
    return -1;
  }
  const char *verb = words[0];
  if (strcmp(verb, "quit") == 0) return 1;
  if (strcmp(verb, "sync") == 0 && count == 1) return 0;
  if ((strcmp(verb, "down") == 0 || strcmp(verb, "up") == 0) && count == 2) {
    if (send_key(c, words[1], verb[0] == 'd') != 0) {
      *why = "no such key in the keymap";
      return -1;
    }
    return 0;
  }
  if (strcmp(verb, "key") == 0 && count >= 2) {
    for (int i = 1; i < count; ++i)
      if (find_key(c, words[i]) < 0) {
        *why = "no such key in the keymap";
        return -1;
      }
    for (int i = 1; i < count; ++i) {
      send_key(c, words[i], 1);
      send_key(c, words[i], 0);
      /* One key at a time, as a typist's keys come. */
      roundtrip(c);
    }
    return 0;
  }
  if (strcmp(verb, "move") == 0 && count == 3) {
    long dx, dy;
    if (parse_int(words[1], &dx) || parse_int(words[2], &dy)) {
      *why = "move takes two whole numbers";
      return -1;
    }
    zwlr_virtual_pointer_v1_motion(c->pointer, now_ms(), wl_fixed_from_int((int)dx), wl_fixed_from_int((int)dy));
    zwlr_virtual_pointer_v1_frame(c->pointer);
    return 0;
  }
  if (strcmp(verb, "abs") == 0 && count == 3) {
    long x, y;
    if (parse_int(words[1], &x) || parse_int(words[2], &y) || x < 0 || y < 0 || x >= c->output_width ||
        y >= c->output_height) {
      *why = "abs takes a place on the output";
      return -1;
    }
    zwlr_virtual_pointer_v1_motion_absolute(c->pointer, now_ms(), (uint32_t)x, (uint32_t)y,
                                            (uint32_t)c->output_width, (uint32_t)c->output_height);
    zwlr_virtual_pointer_v1_frame(c->pointer);
    return 0;
  }
  if (strcmp(verb, "button") == 0 && count == 3) {
    if (pointer_button(c, words[1], words[2]) != 0) {
      *why = "button takes left, right or middle, then down or up";
      return -1;
    }
    return 0;
  }
  *why = "unknown command";
  return -1;
}

static void usage(FILE *to) {
  fputs("usage: wlinput [--layout LAYOUT] | --help | --version\n"
        "Keeps a virtual pointer and keyboard on the compositor of WAYLAND_DISPLAY; commands on\n"
        "standard input: down|up NAME, key NAME..., move DX DY, abs X Y,\n"
        "button left|right|middle down|up, sync, quit.\n",
        to);
}

int main(int argc, char **argv) {
  const char *layout = "us";
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--help") == 0) {
      usage(stdout);
      return 0;
    }
    if (strcmp(argv[i], "--version") == 0) {
      puts("wlinput 1.0");
      return 0;
    }
    if (strcmp(argv[i], "--layout") == 0 && i + 1 < argc) {
      layout = argv[++i];
    } else {
      usage(stderr);
      return 2;
    }
  }
  struct client c = {0};
  c.display = wl_display_connect(NULL);
  if (!c.display) fail("cannot connect to the compositor (WAYLAND_DISPLAY)");
  struct wl_registry *registry = wl_display_get_registry(c.display);
  wl_registry_add_listener(registry, &registry_listener, &c);
  roundtrip(&c);
  roundtrip(&c); /* the output's mode */
  if (!c.seat) fail("the compositor offers no seat");
  if (!c.pointer_manager) fail("the compositor offers no virtual pointers (zwlr_virtual_pointer_manager_v1)");
  if (!c.keyboard_manager) fail("the compositor offers no virtual keyboards (zwp_virtual_keyboard_manager_v1)");
  if (!c.output || c.output_width <= 0) fail("the compositor has no output with a mode");
  c.pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(c.pointer_manager, c.seat);
  c.keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(c.keyboard_manager, c.seat);
  send_keymap(&c, layout);
  roundtrip(&c);
  setvbuf(stdout, NULL, _IOLBF, 0);
  printf("ready\n");

  char line[512];
  int code = 0;
  while (fgets(line, sizeof line, stdin)) {
    const char *why = NULL;
    const int result = run_command(&c, line, &why);
    if (result == 1) break;
    roundtrip(&c);
    if (result < 0)
      printf("error: %s\n", why);
    else
      printf("ok\n");
  }
  zwlr_virtual_pointer_v1_destroy(c.pointer);
  zwp_virtual_keyboard_v1_destroy(c.keyboard);
  if (wl_display_roundtrip(c.display) < 0) code = 1;
  xkb_state_unref(c.state);
  xkb_keymap_unref(c.keymap);
  xkb_context_unref(c.xkb);
  wl_display_disconnect(c.display);
  return code;
}
