"""Presses keys in a mutter of the test's own through its remote desktop
interface, the virtual keyboard it offers. A session lasts as long as the
connection that made it, and the seat has its keyboard only while one
lasts, so this runs beside the test: usage mutter_keys.py REQUESTS ANSWERS,
two named pipes. It answers "ready" once the keyboard is there, then reads
lines of events, each down:KEYSYM or up:KEYSYM with the keysym in
hexadecimal, and answers "done" after each line."""
import sys

import dbus

SERVICE = "org.gnome.Mutter.RemoteDesktop"
SHIFT = 0xFFE1

bus = dbus.SessionBus()
desktop = dbus.Interface(bus.get_object(SERVICE, "/org/gnome/Mutter/RemoteDesktop"), SERVICE)
session = dbus.Interface(bus.get_object(SERVICE, desktop.CreateSession()), SERVICE + ".Session")
session.Start()
# The virtual keyboard comes with its first key: a Shift pressed on its own
# brings it before the program starts, and types nothing.
session.NotifyKeyboardKeysym(dbus.UInt32(SHIFT), True)
session.NotifyKeyboardKeysym(dbus.UInt32(SHIFT), False)
with open(sys.argv[2], "w", buffering=1) as answers:
    answers.write("ready\n")
    with open(sys.argv[1]) as requests:
        for line in requests:
            for event in line.split():
                state, keysym = event.split(":")
                session.NotifyKeyboardKeysym(dbus.UInt32(int(keysym, 16)), state == "down")
            answers.write("done\n")
session.Stop()
