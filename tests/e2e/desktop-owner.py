#!/usr/bin/python3
# Another program that draws the desktop, for the end-to-end tests: it takes the desktop manager
# selection of the display's screen, prints "owned" and keeps it until it is killed.
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

Gdk.set_program_class("e2e-desktop-owner")
display = os.environ.get("DISPLAY", ":0")
screen = display.rsplit(".", 1)[1] if "." in display.rsplit(":", 1)[-1] else "0"
selection = Gtk.Clipboard.get(Gdk.Atom.intern("_NET_DESKTOP_MANAGER_S" + screen, False))
selection.set_text("desktop", -1)
print("owned", flush=True)
sys.exit(Gtk.main())
