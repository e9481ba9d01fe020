"""Presses keys in a mutter of the test's own through its remote desktop
interface, the virtual keyboard it offers: each argument is down:KEYSYM or
up:KEYSYM, the keysym in hexadecimal. A session lasts as long as the
connection that made it, so each run makes its own."""
import sys

import dbus

SERVICE = "org.gnome.Mutter.RemoteDesktop"

bus = dbus.SessionBus()
desktop = dbus.Interface(bus.get_object(SERVICE, "/org/gnome/Mutter/RemoteDesktop"), SERVICE)
session = dbus.Interface(bus.get_object(SERVICE, desktop.CreateSession()), SERVICE + ".Session")
session.Start()
for event in sys.argv[1:]:
    state, keysym = event.split(":")
    session.NotifyKeyboardKeysym(dbus.UInt32(int(keysym, 16)), state == "down")
session.Stop()
