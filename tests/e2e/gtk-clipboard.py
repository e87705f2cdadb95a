#!/usr/bin/python3
# A GTK client of the clipboard, as the GLib file managers use it, for the end-to-end tests.
#
#   gtk-clipboard.py get               prints the clipboard's x-special/gnome-copied-files text
#                                      ("copy" or "cut", then one URI a line); status 1 when none
#   gtk-clipboard.py text              prints the clipboard's plain text; status 1 when none
#   gtk-clipboard.py set copy|cut URI… takes the clipboard with that text (and text/uri-list),
#                                      prints "owned" and serves it until another program takes it
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

TARGET = Gdk.Atom.intern("x-special/gnome-copied-files", False)
URIS = Gdk.Atom.intern("text/uri-list", False)


def get():
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
    data = clipboard.wait_for_contents(TARGET)
    if data is None or data.get_length() < 0:
        return 1
    sys.stdout.write(data.get_data().decode("utf-8"))
    return 0


def text():
    value = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()
    if value is None:
        return 1
    sys.stdout.write(value)
    return 0


def put(operation, uris):
    text = "\n".join([operation] + uris).encode("utf-8")
    owner = Gtk.Invisible()
    owner.realize()

    def serve(widget, selection, info, time):
        if info == 0:
            selection.set(TARGET, 8, text)
        else:
            selection.set_uris(uris)

    owner.connect("selection-get", serve)
    owner.connect("selection-clear-event", lambda *args: Gtk.main_quit())
    if not Gtk.selection_owner_set(owner, Gdk.SELECTION_CLIPBOARD, Gdk.CURRENT_TIME):
        return 1
    Gtk.selection_add_target(owner, Gdk.SELECTION_CLIPBOARD, TARGET, 0)
    Gtk.selection_add_target(owner, Gdk.SELECTION_CLIPBOARD, URIS, 1)
    print("owned", flush=True)
    GLib.timeout_add_seconds(120, Gtk.main_quit)
    Gtk.main()
    return 0


if __name__ == "__main__":
    if len(sys.argv) >= 2 and sys.argv[1] == "get":
        sys.exit(get())
    if len(sys.argv) >= 2 and sys.argv[1] == "text":
        sys.exit(text())
    if len(sys.argv) >= 4 and sys.argv[1] == "set" and sys.argv[2] in ("copy", "cut"):
        sys.exit(put(sys.argv[2], sys.argv[3:]))
    sys.stderr.write(__doc__ or "usage: gtk-clipboard.py get | set copy|cut URI...\n")
    sys.exit(2)
