#!/usr/bin/python3
# A GTK drag source, as the GLib file managers start drags of files, for the end-to-end tests.
#
#   gtk-drag.py URI…   a window titled "e2e drag source" that is one drag handle: a drag from it
#                      carries the URIs as text/uri-list and offers copy and move. Prints "ready"
#                      when shown, "action copy|move|link|none" when a drag ends (what the
#                      destination answered) and "delete" when the destination asks it to delete
#                      its originals, as a move asks.
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

NAMES = {Gdk.DragAction.COPY: "copy", Gdk.DragAction.MOVE: "move", Gdk.DragAction.LINK: "link"}


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def main(uris):
    window = Gtk.Window(title="e2e drag source")
    window.set_default_size(160, 160)
    handle = Gtk.EventBox()
    handle.add(Gtk.Label(label="drag"))
    window.add(handle)
    handle.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                           Gdk.DragAction.COPY | Gdk.DragAction.MOVE)
    handle.connect("drag-data-get", lambda w, ctx, data, info, time: data.set_uris(uris))
    handle.connect("drag-end", lambda w, ctx: say("action " + NAMES.get(ctx.get_selected_action(), "none")))
    handle.connect("drag-data-delete", lambda w, ctx: say("delete"))
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    say("ready")
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
