#!/usr/bin/env python3
"""Checks that includes only point down the layers of src/ (see src/README.md).

Every `#include "..."` in src/, tools/, bench/ and fuzz/ is resolved the way the build
resolves it and must land in a layer its file may use:
  app -> scene, assets, base, seam      scene -> assets, base, seam
  assets -> base, seam                  base -> base only
  seam (platform/platform.h) -> nothing of ours
  a backend (platform/<name>/) -> seam, base, its own folder, platform/shared/
  platform/shared/ (what backends share) -> seam, base, itself
  tools, bench, fuzz -> src/ and tools/, never tests/
In src/, window-system headers (<windows.h>, <SDL.h>, <X11/...>, FreeType, fontconfig,
Emscripten's) belong to the backends alone (not to platform/shared/), and OpenGL comes through base/glinc.h.

The web build draws through the web backend's GL layer: every gl/glu call in the code it
compiles (app, scene, assets, platform/shared, platform/web but the layer itself) must be
a name base/glweb.h routes to the layer, so that none bypasses it.

Prints "file:line: message" for each breach and exits 1; exits 0 when there is none.
--root DIR checks another tree; --self-test checks the checker on a tree it makes.
"""
import argparse
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")

MAY_USE = {
    "app": {"app", "scene", "assets", "base", "seam"},
    "scene": {"scene", "assets", "base", "seam"},
    "assets": {"assets", "base", "seam"},
    "base": {"base"},
    "seam": set(),
    "platform-shared": {"platform-shared", "base", "seam"},
}
WINDOW_SYSTEM = re.compile(r"^(windows\.h|SDL[^/]*\.h|SDL2/|X11/|fontconfig/|ft2build\.h|freetype/|emscripten[./])")


def layer_of(rel):
    """The layer of a path relative to the root ('src/app/x.cpp' -> 'app')."""
    parts = rel.split("/")
    if parts[0] != "src" or len(parts) < 3:
        return parts[0]  # tools, bench, fuzz, tests
    if parts[1] == "platform":
        if len(parts) == 3:
            return "seam"
        return "platform-shared" if parts[2] == "shared" else "backend:" + parts[2]
    return parts[1]


def allowed(source_layer, target_layer):
    if source_layer in MAY_USE:
        return target_layer in MAY_USE[source_layer]
    if source_layer.startswith("backend:"):
        return target_layer in ("seam", "base", "platform-shared", source_layer)
    # tools, bench and fuzz build on src/ (and the tools' own folders), never on tests/.
    return target_layer != "tests"


def resolve(root, rel, name):
    """The include as the build finds it: beside the file, then under src/, then in a
    tool's folder, then under tests/ (reached only by the tests' include path)."""
    here = os.path.dirname(rel)
    candidates = [os.path.join(here, name), os.path.join("src", name)]
    tools = os.path.join(root, "tools")
    if os.path.isdir(tools):
        candidates += [os.path.join("tools", d, name) for d in sorted(os.listdir(tools))]
    candidates.append(os.path.join("tests", name))
    for c in candidates:
        c = os.path.normpath(c)
        if os.path.isfile(os.path.join(root, c)):
            return c.replace(os.sep, "/")
    return None


def check_file(root, rel):
    problems = []
    source_layer = layer_of(rel)
    in_src = rel.startswith("src/")
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, name = m.groups()
            where = f"{rel}:{number}"
            if kind == "<":
                if in_src and WINDOW_SYSTEM.match(name) and not source_layer.startswith("backend:"):
                    problems.append(f"{where}: <{name}> is a window-system header: only a backend may include it")
                elif in_src and name.startswith("GL/") and rel != "src/base/glinc.h" and name != "GL/osmesa.h":
                    problems.append(f"{where}: <{name}>: OpenGL comes through \"base/glinc.h\"")
                continue
            target = resolve(root, rel, name)
            if target is None:
                problems.append(f'{where}: "{name}" is no file of this tree')
                continue
            target_layer = layer_of(target)
            if not allowed(source_layer, target_layer):
                problems.append(f'{where}: "{name}" ({target_layer}) may not be included from {source_layer}')
    return problems


GL_CALL = re.compile(r"\b(glu?[A-Z]\w*)\s*\(")
ROUTED = re.compile(r"^#define (glu?\w+) vglu?\w+", re.M)
WEB_BUILD = ("src/app/", "src/scene/", "src/assets/", "src/platform/shared/", "src/platform/web/")
GL_LAYER = ("src/platform/web/gl_layer.cpp", "src/platform/web/gl_layer.h")


def check_gl_routing(root):
    """Every GL call of the web build's code names a function base/glweb.h routes."""
    glweb = os.path.join(root, "src", "base", "glweb.h")
    if not os.path.isfile(glweb):
        return []
    with open(glweb, encoding="utf-8") as f:
        routed = set(ROUTED.findall(f.read()))
    problems = []
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, "src")):
        dirnames.sort()
        for filename in sorted(filenames):
            rel = os.path.relpath(os.path.join(dirpath, filename), root).replace(os.sep, "/")
            if not rel.startswith(WEB_BUILD) or rel in GL_LAYER or not filename.endswith(SOURCE_SUFFIXES):
                continue
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    code = line.split("//", 1)[0]
                    for name in GL_CALL.findall(code):
                        if name not in routed:
                            problems.append(f"{rel}:{number}: {name} bypasses the web GL layer "
                                            "(route it in base/glweb.h and do it in gl_layer.cpp)")
    return problems


def check_tree(root):
    problems = check_gl_routing(root)
    for top in ("src", "tools", "bench", "fuzz"):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for filename in sorted(filenames):
                if filename.endswith(SOURCE_SUFFIXES):
                    rel = os.path.relpath(os.path.join(dirpath, filename), root).replace(os.sep, "/")
                    problems += check_file(root, rel)
    return problems


# One breach per rule, each in a file of its own: (file, its text, what must be reported).
SELF_TEST_FILES = {
    "src/app/a.h": "", "src/scene/s.h": "", "src/assets/x.h": "", "src/base/b.h": "",
    "src/platform/platform.h": "", "src/platform/sdl/state.h": "", "src/platform/win32/state.h": "",
    "src/platform/shared/messages.h": "",
    "src/base/glweb.h": "#define glEnable vglEnable\n",

    "tests/support/helper.h": "", "tools/tool/tool.h": "",
}
SELF_TEST_CASES = [
    ("src/app/ok.cpp", '#include "app/a.h"\n#include "scene/s.h"\n#include "base/b.h"\n#include "platform/platform.h"\n', None),
    ("src/scene/up.cpp", '#include "app/a.h"\n', "(app) may not be included from scene"),
    ("src/assets/up.cpp", '#include "scene/s.h"\n', "(scene) may not be included from assets"),
    ("src/assets/backend.cpp", '#include "platform/sdl/state.h"\n', "(backend:sdl) may not be included from assets"),
    ("src/base/up.h", '#include "assets/x.h"\n', "(assets) may not be included from base"),
    ("src/platform/sdl/other.cpp", '#include "platform/win32/state.h"\n', "(backend:win32) may not be included from backend:sdl"),
    ("src/platform/sdl/up.cpp", '#include "assets/x.h"\n', "(assets) may not be included from backend:sdl"),
    ("src/platform/win32/ok.cpp", '#include "platform/win32/state.h"\n#include "base/b.h"\n', None),
    ("src/platform/web/shared.cpp", '#include "platform/shared/messages.h"\n', None),
    ("src/platform/shared/up.cpp", '#include "platform/sdl/state.h"\n', "(backend:sdl) may not be included from platform-shared"),
    ("src/platform/shared/sdl.cpp", "#include <SDL.h>\n", "only a backend may include it"),
    ("src/app/shared.cpp", '#include "platform/shared/messages.h"\n', "(platform-shared) may not be included from app"),
    ("tools/tool/main.cpp", '#include "tool.h"\n#include "app/a.h"\n', None),
    ("bench/b.cpp", '#include "support/helper.h"\n', "(tests) may not be included from bench"),
    ("fuzz/f.cpp", '#include "nowhere.h"\n', "is no file of this tree"),
    ("src/app/win.cpp", "#include <windows.h>\n", "only a backend may include it"),
    ("src/scene/gl.cpp", "#include <GL/gl.h>\n", "OpenGL comes through"),
    ("src/platform/sdl/sdl.cpp", "#include <SDL.h>\n", None),
    ("src/scene/page.cpp", "#include <emscripten/html5.h>\n", "only a backend may include it"),
    ("src/platform/web/page.cpp", "#include <emscripten.h>\n", None),
    ("src/scene/draw.cpp", "void f() {\n  glEnable(1);  // glBegin(x) in a comment\n}\n", None),
    ("src/platform/web/gl_layer.cpp", "void f() { glDrawArrays(0, 0, 0); }\n", None),
    ("src/platform/sdl/font.cpp", "void f() { glBitmap(0, 0, 0, 0, 0, 0, 0); }\n", None),
    ("src/scene/bypass.cpp", "void f() { glTexGenfv(0, 0, 0); }\n", "glTexGenfv bypasses the web GL layer"),
]


def self_test():
    with tempfile.TemporaryDirectory() as root:
        files = dict(SELF_TEST_FILES)
        files["src/platform/platform.h"] = '#include "base/b.h"\n'  # the seam includes nothing of ours
        for rel, text, _ in SELF_TEST_CASES:
            files[rel] = text
        for rel, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        problems = check_tree(root)
        failed = False
        expected = [(rel, want) for rel, _, want in SELF_TEST_CASES]
        expected.append(("src/platform/platform.h", "(base) may not be included from seam"))
        for rel, want in expected:
            found = [p for p in problems if p.startswith(rel + ":")]
            if want is None and found:
                print(f"self-test: {rel}: reported wrongly: {found}")
                failed = True
            elif want is not None and not any(want in p for p in found):
                print(f"self-test: {rel}: not reported: {want} (got {found})")
                failed = True
        print("self-test " + ("failed" if failed else "passed"))
        return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    problems = check_tree(os.path.abspath(args.root))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
