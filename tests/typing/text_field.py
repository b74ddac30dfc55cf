# A one-line GTK text field for the typing tests. It reports what the input
# method does in it to OUT, one event a line, each flushed as it happens:
#   preedit<TAB>TEXT   the composing text the input method shows in the field
#   commit<TAB>TEXT    text the input method committed (the field is emptied
#                      again, so that each commit shows as one event)
#   focus<TAB>         the field has the keyboard focus
# so that the test waits for the input method's own state instead of a time.
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

out = open(sys.argv[1], "a", encoding="utf-8")
window = Gtk.Window(title="ombrix-typing")
field = Gtk.Entry()
window.add(field)


def report(kind, text):
    out.write("%s\t%s\n" % (kind, text.replace("\n", " ")))
    out.flush()
    os.fsync(out.fileno())


def committed(entry):
    text = entry.get_text()
    if not text:
        return
    report("commit", text)
    GLib.idle_add(lambda: entry.set_text("") and False)


field.connect("changed", committed)
field.connect("preedit-changed", lambda entry, text: report("preedit", text))
field.connect("focus-in-event", lambda *_: report("focus", "") and False)
window.connect("destroy", Gtk.main_quit)
window.show_all()
field.grab_focus()
Gtk.main()
