"""What a screen reader reads of the program, through the accessibility bus
and pyatspi, the readers' own library: each case in a private D-Bus session
(run_case.sh), with a private display and accessibility bus of its own: an
Xvfb, or a headless sway through its driver.

    reader_test.py x11 PROGRAM CASE
    reader_test.py wayland PROGRAM CASE SWAY_DRIVER
"""

import os
import subprocess
import sys
import tempfile
import time

PATIENCE_S = 20  # a bound on a hang, never a speed target

display_kind = sys.argv[1]
program = sys.argv[2]
case = sys.argv[3]
children = []


def start(command, **options):
    child = subprocess.Popen(command, **options)
    children.append(child)
    return child


def wait_for(condition, what):
    deadline = time.monotonic() + PATIENCE_S
    while time.monotonic() < deadline:
        pump()
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("never came: " + what)


class XDisplay:
    """A private Xvfb; keys through xdotool."""

    def start(self):
        read_end, write_end = os.pipe()
        # Without -noreset the server resets as its last client leaves, and
        # the bus's address on the root window goes with it.
        start(["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
               "-screen", "0", "1024x768x24"], pass_fds=[write_end],
              stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            part = os.read(read_end, 16)
            if not part:
                raise AssertionError("Xvfb did not start")
            number += part
        os.close(read_end)
        os.environ["DISPLAY"] = ":" + number.decode().strip()

    def bus_up(self):
        return subprocess.run(["xprop", "-root", "AT_SPI_BUS"], capture_output=True,
                              text=True).stdout.find("unix:") >= 0

    # The program's process id once its window is there, and the window's size.
    def launch(self):
        child = start([program])
        wait_for(lambda: subprocess.run(["xdotool", "search", "--pid", str(child.pid)],
                                        capture_output=True).returncode == 0, "the window")
        return child.pid, (320, 240)

    # Where the program's window is on the screen, as the server says.
    def origin(self, pid):
        window = subprocess.run(["xdotool", "search", "--pid", str(pid)], capture_output=True,
                                text=True).stdout.split()[0]
        shown = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                               capture_output=True, text=True).stdout
        place = dict(line.split("=", 1) for line in shown.split())
        return int(place["X"]), int(place["Y"])

    def press(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "30"] + list(keys), check=True)

    def type_text(self, text):
        subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)

    def stop(self):
        pass


class SwayDisplay:
    """A private headless sway and the program in it, through the driver."""

    def start(self):
        self.driver = start([sys.argv[4]], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            text=True)

    def ask(self, line):
        self.driver.stdin.write(line + "\n")
        self.driver.stdin.flush()
        return self.driver.stdout.readline().split()

    # No window property names the bus here: the launcher owns its name on
    # the session bus. Asked of the session bus itself, which would start a
    # launcher of its own for a call to the name.
    def bus_up(self):
        return subprocess.run(["dbus-send", "--session", "--print-reply",
                               "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
                              capture_output=True, text=True).stdout.find("true") >= 0

    def launch(self):
        answer = self.ask("launch")
        assert answer[:1] == ["launched"], " ".join(answer)
        return int(answer[1]), (int(answer[2]), int(answer[3]))

    def press(self, *keys):
        for key in keys:
            assert self.ask("key " + key) == ["done"]

    def type_text(self, text):
        assert self.ask("type " + text) == ["done"]

    # The driver ends the program and the compositor as its input ends.
    def stop(self):
        self.driver.stdin.close()
        self.driver.wait(timeout=30)


display = XDisplay() if display_kind == "x11" else SwayDisplay()


def start_accessibility_bus(enabled, registry=True):
    start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately",
           "--a11y=" + ("1" if enabled else "0")])
    wait_for(display.bus_up, "the accessibility bus")
    if registry:
        start(["/usr/libexec/at-spi2-registryd"])


class DeafRegistry:
    """Holds the registry's name on the accessibility bus and answers
    nothing: the calls it gets are kept, never replied to."""

    def __init__(self):
        from gi.repository import Gio, GLib
        self.calls = []
        session = Gio.bus_get_sync(Gio.BusType.SESSION)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                    "GetAddress", None, GLib.VariantType("(s)"),
                                    Gio.DBusCallFlags.NONE, -1).unpack()[0]
        flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                 | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        self.bus = Gio.DBusConnection.new_for_address_sync(address, flags)
        self.bus.add_filter(self.keep)
        self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "RequestName",
                           GLib.Variant("(su)", ("org.a11y.atspi.Registry", 0)),
                           None, Gio.DBusCallFlags.NONE, -1)

    def keep(self, bus, message, incoming):
        from gi.repository import Gio
        if incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL:
            self.calls.append((message.get_sender(), message.get_member()))
            return None
        return message

    def caller(self, member):
        return next((sender for sender, called in self.calls if called == member), None)

    # A field's text, asked of the program itself.
    def text_of(self, program, field):
        from gi.repository import Gio, GLib
        return self.bus.call_sync(program, "/org/a11y/atspi/accessible/field%d" % field,
                                  "org.a11y.atspi.Text", "GetText", GLib.Variant("(ii)", (0, -1)),
                                  GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE,
                                  PATIENCE_S * 1000).unpack()[0]


def set_enabled(enabled):
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                    "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                    "string:org.a11y.Status", "string:IsEnabled",
                    "variant:boolean:" + ("true" if enabled else "false")],
                   check=True, capture_output=True)


def launch():
    return display.launch()[0]


def mapped_room(pid):
    with open("/proc/%d/maps" % pid) as maps:
        return "kestrum-a11y.so" in maps.read()


def press(*keys):
    display.press(*keys)


def type_text(text):
    display.type_text(text)


pyatspi = None
events = []


def pump():
    if pyatspi is not None:
        from gi.repository import GLib
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass


def connect_reader():
    global pyatspi
    import pyatspi as library
    pyatspi = library
    for kind in ("object:state-changed:focused", "object:text-changed",
                 "object:property-change:accessible-value", "object:announcement"):
        pyatspi.Registry.registerEventListener(events.append, kind)


def application():
    def found():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            child = desktop.getChildAtIndex(i)
            if child is not None and child.name == "Kestrum":
                return child
        return None
    return wait_for(found, "the application in the registry")


def fields(app):
    frame = app.getChildAtIndex(0)
    return frame, [frame.getChildAtIndex(i) for i in range(frame.childCount)]


def text_of(field):
    return field.queryText().getText(0, -1)


def focused(field):
    return field.getState().contains(pyatspi.STATE_FOCUSED)


def field_named(app, name):
    return {f.name: f for f in fields(app)[1]}[name]


def event_came(kind, source_name, check=lambda event: True):
    return wait_for(lambda: any(e.type == kind and e.source.name == source_name and check(e)
                                for e in events), kind + " from " + source_name)


def case_tree():
    start_accessibility_bus(True)
    pid, size = display.launch()
    connect_reader()
    app = application()
    assert app.getRole() == pyatspi.ROLE_APPLICATION
    frame, boxes = fields(app)
    assert frame.getRole() == pyatspi.ROLE_FRAME, frame.getRoleName()
    assert frame.name == "Oru\u2019s Kestrum", frame.name
    extents = frame.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    assert (extents.width, extents.height) == size, (extents, size)
    # Wayland keeps a window's place on the screen from its clients.
    if hasattr(display, "origin"):
        on_screen = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        assert (on_screen.x, on_screen.y) == display.origin(pid), (on_screen, display.origin(pid))
    assert [f.name for f in boxes] == ["Width", "Height", "Ratio W", "Ratio H"]
    assert all(f.getRole() == pyatspi.ROLE_ENTRY for f in boxes), [f.getRoleName() for f in boxes]
    assert [text_of(f) for f in boxes] == ["", "1", "", ""], [text_of(f) for f in boxes]
    assert boxes[1].queryValue().currentValue == 1.0
    assert [focused(f) for f in boxes] == [True, False, False, False]
    assert boxes[0].getState().contains(pyatspi.STATE_EDITABLE)
    height = boxes[1].queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    assert (height.x, height.y, height.width, height.height) == (80, 48, 57, 17), height


def case_tab_moves_focus():
    start_accessibility_bus(True)
    launch()
    connect_reader()
    app = application()
    press("Tab")
    event_came("object:state-changed:focused", "Height", lambda e: e.detail1 == 1)
    event_came("object:state-changed:focused", "Width", lambda e: e.detail1 == 0)
    assert focused(field_named(app, "Height")) and not focused(field_named(app, "Width"))


def case_typed_width_changes_height():
    start_accessibility_bus(True)
    launch()
    connect_reader()
    app = application()
    press("Tab", "Tab")
    type_text("16")
    press("Tab")
    type_text("9")
    press("Tab")
    type_text("1280")
    height = field_named(app, "Height")
    wait_for(lambda: text_of(height) == "720", "the height 720")
    assert height.queryValue().currentValue == 720.0
    event_came("object:text-changed:insert", "Height", lambda e: e.any_data == "720")
    event_came("object:property-change:accessible-value", "Height")


def case_set_text_contents():
    start_accessibility_bus(True)
    launch()
    connect_reader()
    app = application()
    ratio = field_named(app, "Ratio W")
    assert ratio.queryEditableText().setTextContents("4")
    wait_for(lambda: text_of(ratio) == "4", "Ratio W showing 4")
    wait_for(lambda: focused(ratio), "Ratio W focused")
    # A width typed next follows the ratio set: 4:1.
    field_named(app, "Width").queryAction().doAction(0)
    wait_for(lambda: focused(field_named(app, "Width")), "Width focused")
    type_text("20")
    wait_for(lambda: text_of(field_named(app, "Height")) == "5", "the height 5 for 20 at 4:1")


def case_keys_handed_on():
    start_accessibility_bus(True)
    launch()
    connect_reader()
    application()
    heard = []
    pyatspi.Registry.registerKeystrokeListener(
        lambda event: heard.append((event.type, event.event_string)) and False)
    type_text("12")
    press("Tab")
    wait_for(lambda: [text for _, text in heard] == ["1", "2", "Tab"], "1, 2 and Tab heard")
    assert all(kind == pyatspi.KEY_PRESSED_EVENT for kind, _ in heard), heard


def announcements():
    return [(e.any_data, e.detail1) for e in events if e.type == "object:announcement"]


def put_on_clipboard(text):
    # xclip stays, owning the clipboard, until another takes it.
    start(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE).communicate(
        text.encode(), timeout=PATIENCE_S)


# A refused paste is announced, politely, once each time; a paste taken is
# not, nor a pass that comes after. A result too large is announced too.
def case_refusals_announced():
    start_accessibility_bus(True)
    launch()
    connect_reader()
    app = application()
    refused = ("Paste refused", 1)
    put_on_clipboard("twelve")
    press("ctrl+v")
    wait_for(lambda: announcements() == [refused], "one announcement")
    press("ctrl+v")
    wait_for(lambda: announcements() == [refused] * 2, "a second announcement")
    press("Tab", "Tab", "Tab")
    type_text("99999")
    press("Tab")
    width = field_named(app, "Width")
    wait_for(lambda: focused(width), "Width focused again")
    # Taken, and the height it makes stays too large on every pass after.
    put_on_clipboard("99999")
    press("ctrl+v")
    wait_for(lambda: text_of(width) == "99999", "Width showing 99999")
    told = [refused] * 2 + [("Height out of range", 1)]
    wait_for(lambda: announcements() == told, "the height announced out of range")
    time.sleep(0.3)
    pump()
    assert announcements() == told, announcements()


# Keys go to a registry that never answers: the window goes on taking them
# and answering what it is asked.
def case_deaf_registry():
    start_accessibility_bus(True, registry=False)
    registry = DeafRegistry()
    launch()
    program = wait_for(lambda: registry.caller("Embed"), "the program registering")
    type_text("1280")
    wait_for(lambda: registry.text_of(program, 0) == "1280", "Width showing 1280")
    wait_for(lambda: len([1 for _, called in registry.calls
                          if called == "NotifyListenersSync"]) == 4, "four keys handed on")


def case_reader_switched_on_later():
    start_accessibility_bus(False)
    pid = launch()
    time.sleep(0.5)  # a few hundred passes with the bus up and no reader
    assert not mapped_room(pid), "the room loaded without a reader"
    set_enabled(True)
    wait_for(lambda: mapped_room(pid), "the room loaded once a reader is on")
    connect_reader()
    app = application()
    assert [f.name for f in fields(app)[1]] == ["Width", "Height", "Ratio W", "Ratio H"]
    set_enabled(False)
    wait_for(lambda: not mapped_room(pid), "the room unloaded once no reader is on")


def case_no_reader():
    start_accessibility_bus(False)
    pid = launch()
    type_text("12")
    time.sleep(0.5)
    assert not mapped_room(pid), "the room loaded without a reader"


CASES = {
    "tree": case_tree,
    "tab_moves_focus": case_tab_moves_focus,
    "typed_width_changes_height": case_typed_width_changes_height,
    "set_text_contents": case_set_text_contents,
    "keys_handed_on": case_keys_handed_on,
    "refusals_announced": case_refusals_announced,
    "deaf_registry": case_deaf_registry,
    "reader_switched_on_later": case_reader_switched_on_later,
    "no_reader": case_no_reader,
}

# The accessibility bus's socket lies in the runtime directory, and where no
# X display names it, under one name there: a directory each keeps cases
# run side by side apart.
runtime_dir = tempfile.TemporaryDirectory()
os.environ["XDG_RUNTIME_DIR"] = runtime_dir.name
try:
    display.start()
    CASES[case]()
    print("passed:", case)
finally:
    display.stop()
    for child in reversed(children):
        child.terminate()
    for child in reversed(children):
        try:
            child.wait(timeout=5)
        except subprocess.TimeoutExpired:
            child.kill()
