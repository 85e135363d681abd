/* Counts the Linux program's buffer swaps for the page benchmark: preloaded into
 * build/vitrelle, it passes each SDL_GL_SwapWindow on and, when the program ends, prints
 * on standard error how many swaps came after the first `VITRELLE_SWAP_SKIP` seconds
 * (default 2) and over how long: "swaps N in S s". */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long counted;
static double start, first, last;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

void SDL_GL_SwapWindow(void *window) {
  static void (*real)(void *);
  if (!real) real = (void (*)(void *))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
  real(window);
  const double t = now();
  if (start == 0) {
    const char *skip = getenv("VITRELLE_SWAP_SKIP");
    start = t + (skip ? atof(skip) : 2.0);
  }
  if (t < start) return;
  if (counted++ == 0) first = t;
  last = t;
}

__attribute__((destructor)) static void report(void) {
  fprintf(stderr, "swaps %ld in %.3f s\n", counted > 0 ? counted - 1 : 0, last - first);
}
