# A one-line GTK text field for the typing tests: every text the input method
# commits into it is appended to OUT as a line of its own, and the field is
# emptied again, so that each code typed shows as one line.
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

out_path = sys.argv[1]
window = Gtk.Window(title="ombrix-typing")
field = Gtk.Entry()
window.add(field)


def committed(entry):
    text = entry.get_text()
    if not text:
        return
    with open(out_path, "a", encoding="utf-8") as out:
        out.write(text + "\n")
        out.flush()
        os.fsync(out.fileno())
    GLib.idle_add(lambda: entry.set_text("") and False)


field.connect("changed", committed)
window.connect("destroy", Gtk.main_quit)
window.show_all()
field.grab_focus()
Gtk.main()
