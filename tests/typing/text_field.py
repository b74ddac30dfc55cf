# A one-line GTK text field for the typing tests. It reports what the input
# method does in it to OUT, one event a line, each flushed as it happens:
#   preedit<TAB>TEXT   the composing text the input method shows in the field
#   commit<TAB>TEXT    text the input method committed (the field is emptied
#                      again, so that each commit shows as one event)
#   focus<TAB>         the field has the keyboard focus
#   candidates<TAB>C1<US>C2...   the candidates fcitx5 shows, each with its
#                      comment, where OMBRIX_KIMPANEL=1 makes the field stand in
#                      for a kimpanel candidate window (fcitx5 then sends the
#                      candidates here instead of drawing them)
# so that the test waits for the input method's own state instead of a time.
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gio, GLib, Gtk  # noqa: E402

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


# What fcitx5's kimpanel user interface calls on a candidate window of the
# second version of that interface.
KIMPANEL2 = """<node><interface name="org.kde.impanel2">
<method name="SetLookupTable"><arg type="as" direction="in"/><arg type="as" direction="in"/>
<arg type="as" direction="in"/><arg type="b" direction="in"/><arg type="b" direction="in"/>
<arg type="i" direction="in"/><arg type="i" direction="in"/></method>
<method name="SetSpotRect"><arg type="i" direction="in"/><arg type="i" direction="in"/>
<arg type="i" direction="in"/><arg type="i" direction="in"/></method>
<method name="SetRelativeSpotRect"><arg type="i" direction="in"/><arg type="i" direction="in"/>
<arg type="i" direction="in"/><arg type="i" direction="in"/></method>
<method name="SetRelativeSpotRectV2"><arg type="i" direction="in"/><arg type="i" direction="in"/>
<arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="d" direction="in"/></method>
</interface></node>"""


def kimpanel():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def called(connection, sender, path, interface, method, parameters, invocation):
        if method == "SetLookupTable":
            report("candidates", "\x1f".join(parameters.unpack()[1]))
        invocation.return_value(None)

    bus.register_object("/org/kde/impanel", Gio.DBusNodeInfo.new_for_xml(KIMPANEL2).interfaces[0], called, None, None)

    def acquired(connection, name):
        connection.emit_signal(None, "/org/kde/impanel", "org.kde.impanel", "PanelCreated", None)
        connection.emit_signal(None, "/org/kde/impanel", "org.kde.impanel2", "PanelCreated2", None)

    Gio.bus_own_name_on_connection(bus, "org.kde.impanel", Gio.BusNameOwnerFlags.NONE, acquired, None)


if os.environ.get("OMBRIX_KIMPANEL") == "1":
    kimpanel()
window.connect("destroy", Gtk.main_quit)
window.show_all()
field.grab_focus()
Gtk.main()
