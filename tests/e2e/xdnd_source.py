#!/usr/bin/env python3
"""A drag source as a file manager has one: a small GTK 3 window whose content drags the
given files as text/uri-list (file:// URIs, escaped), over XDND, to whatever the pointer
lets go on. The tests drive it with xdotool: button down on the window, moves, button up.

It reports on standard output, one line each, flushed: `ready X Y W H` once the window is
mapped (its place on the screen), `begin` when the drag starts, `action NAME` each time
the window under the pointer answers (copy: it takes the files; none: it does not),
`data` when the target asks for the files, and at the end `end ok` or `end failed REASON`.
Exit status: 0 when the drop was taken, 1 when the drag failed, 3 when no drag ended
within the timeout (the script ends itself then too), 2 on a usage error.

With --managed the window is an ordinary one that a window manager places and gives the
focus to (when it is shown and on a click), as a file manager's is; the report says where
it stands then.

usage: xdnd_source.py [--at X,Y] [--size W,H] [--timeout S] [--managed] FILE...
"""

from __future__ import annotations

import argparse
import sys
from pathlib import Path

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

URI_LIST = "text/uri-list"


def say(line: str) -> None:
    print(line, flush=True)


def pair(text: str) -> tuple[int, int]:
    a, _, b = text.partition(",")
    return int(a), int(b)


def main() -> int:
    parser = argparse.ArgumentParser(description="A GTK 3 drag source of files (text/uri-list).")
    parser.add_argument("--at", type=pair, default=(0, 0), help="the window's top left corner X,Y")
    parser.add_argument("--size", type=pair, default=(160, 100), help="the window's size W,H")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds until it ends by itself")
    parser.add_argument("--managed", action="store_true", help="an ordinary window the window manager manages")
    parser.add_argument("files", nargs="+", type=Path)
    args = parser.parse_args()
    uris = [f.resolve().as_uri() for f in args.files]
    status = {"code": 3}

    # Unmanaged, an override-redirect window: no window manager moves or decorates it, so it
    # stands exactly where it was asked to.
    window = Gtk.Window(type=Gtk.WindowType.TOPLEVEL if args.managed else Gtk.WindowType.POPUP)
    if args.managed:
        window.set_title("xdnd source")
    window.move(*args.at)
    window.set_default_size(*args.size)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="\n".join(f.name for f in args.files)))
    window.add(box)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new(URI_LIST, 0, 0)],
                        Gdk.DragAction.COPY)

    def mapped(widget, event):
        x, y = widget.get_window().get_origin()[1:]
        say(f"ready {x} {y} {widget.get_allocated_width()} {widget.get_allocated_height()}")
        return False

    def begin(widget, context):
        say("begin")
        context.connect("action-changed", lambda ctx, action: say(f"action {action.first_value_nick or 'none'}"))

    def data_get(widget, context, selection, info, time):
        selection.set_uris(uris)
        say("data")

    def failed(widget, context, result):
        status["reason"] = result.value_nick
        return False

    def end(widget, context):
        if "reason" in status:
            status["code"] = 1
            say(f"end failed {status['reason']}")
        else:
            status["code"] = 0
            say("end ok")
        GLib.idle_add(Gtk.main_quit)

    def out_of_time():
        say("end failed timeout")
        Gtk.main_quit()
        return False

    window.connect("map-event", mapped)
    box.connect("drag-begin", begin)
    box.connect("drag-data-get", data_get)
    box.connect("drag-failed", failed)
    box.connect("drag-end", end)
    GLib.timeout_add(int(args.timeout * 1000), out_of_time)
    window.show_all()
    Gtk.main()
    return status["code"]


if __name__ == "__main__":
    sys.exit(main())
