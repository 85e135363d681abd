// Web backend, GL contexts: the canvas's WebGL context (depth, stencil, no alpha, the
// drawing buffer kept after a frame so the page can be read back), made as Emscripten's
// own libraries make theirs, so that the legacy GL emulation starts with it. A swap draws
// what the GL layer holds, counts the frame for the page, and gives the browser its turn
// until its next animation frame: the frame is shown then, the page's events come in, and
// the next frame is drawn inside that animation frame, so every frame drawn is a frame
// shown. A lost context ends the run.
#include <emscripten.h>

#include "platform/web/gl_layer.h"
#include "platform/web/state.h"

namespace plat {

using web::Get;

namespace {

EM_JS(int, MakeWebGlContext, (), {
  if (!Module.canvas) return 0;
  var ctx = Browser.createContext(Module.canvas, true, true, {
    alpha: false, depth: true, stencil: true, antialias: false, premultipliedAlpha: false,
    preserveDrawingBuffer: true, majorVersion: 1
  });
  return ctx && GL.currentContext ? GL.currentContext.handle : 0;
});

EM_JS(void, CountFrame, (), {
  if (typeof window != "undefined" && window.vitrelle) window.vitrelle.frames++;
});

// The browser's turn, until its next animation frame: the browser shows the frame just
// drawn and hands the page its input meanwhile, and the program draws the next one in that
// animation frame (the way to a page's present). A zero timeout would let the program
// draw frames the browser never shows and leave it few chances to deliver input. While
// the page is hidden nothing is drawn: the loop waits until it shows again (a hidden page
// gets no animation frames either).
EM_ASYNC_JS(void, GiveBrowserItsTurn, (), {
  if (typeof document == "undefined" || typeof requestAnimationFrame != "function") {
    await new Promise(function(resolve) { setTimeout(resolve, 0); });
    return;
  }
  if (document.hidden) {
    await new Promise(function(resolve) {
      var shown = function() {
        if (document.hidden) return;
        document.removeEventListener("visibilitychange", shown);
        resolve();
      };
      document.addEventListener("visibilitychange", shown);
    });
  }
  await new Promise(function(resolve) { requestAnimationFrame(resolve); });
});

// A lost WebGL context (the graphics device reset, or the browser took it back) cannot be
// given back to the program, whose textures and lists lived in it: the run ends, saying why.
EM_JS(int, ContextLost, (), {
  var ctx = GL.currentContext && GL.currentContext.GLctx;
  if (!ctx || !ctx.isContextLost()) return 0;
  if (typeof window != "undefined" && window.vitrelle)
    window.vitrelle.endReason = "the WebGL context was lost (the graphics device was reset): start again";
  return 1;
});

}  // namespace

Handle GetWindowDeviceContext(Handle wnd) {
  return wnd == web::kWindow && Get().windowCreated ? web::kDeviceContext : 0;
}

bool ReleaseWindowDeviceContext(Handle wnd, Handle dc) { return wnd == web::kWindow && dc == web::kDeviceContext; }

int ChoosePixelFormatFor(Handle dc, const PixelFormatRequest&) {
  return dc == web::kDeviceContext && Get().windowCreated ? 1 : 0;
}

bool SetPixelFormatOf(Handle dc, int format, const PixelFormatRequest&) {
  return dc == web::kDeviceContext && format == 1;
}

Handle CreateGlContext(Handle dc) {
  web::State& s = Get();
  if (dc != web::kDeviceContext || !s.windowCreated) return 0;
  if (!s.contextMade) {
    s.context = MakeWebGlContext();
    s.contextMade = s.context != 0;
  }
  return s.contextMade ? web::kRenderContext : 0;
}

// The one context stays current from its creation on (a page has no other).
bool MakeGlContextCurrent(Handle dc, Handle rc) {
  if (rc == 0) return true;
  return dc == web::kDeviceContext && rc == web::kRenderContext && Get().contextMade;
}

bool DeleteGlContext(Handle rc) { return rc == web::kRenderContext && Get().contextMade; }

void SwapWindowBuffers(Handle dc) {
  if (dc != web::kDeviceContext || !Get().contextMade) return;
  if (ContextLost()) emscripten_force_exit(1);
  web::FlushGeometry();
  CountFrame();
  GiveBrowserItsTurn();
}

}  // namespace plat
