#!/usr/bin/python3
"""A stand-in org.freedesktop.ScreenSaver on the session bus: answers Inhibit with cookies
from 41 up (or from the first argument) and prints each call as one line on stdout ("ready"
once it owns its name). With a second argument N it refuses the first N Inhibit calls with an
error ("Inhibit refused")."""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

INTERFACE = 'org.freedesktop.ScreenSaver'


class ScreenSaver(dbus.service.Object):
    next_cookie = int(sys.argv[1]) if len(sys.argv) > 1 else 41
    refusals = int(sys.argv[2]) if len(sys.argv) > 2 else 0

    @dbus.service.method(INTERFACE, in_signature='ss', out_signature='u')
    def Inhibit(self, application, reason):
        if ScreenSaver.refusals > 0:
            ScreenSaver.refusals -= 1
            print('Inhibit refused', flush=True)
            raise dbus.exceptions.DBusException('not now', name='org.freedesktop.DBus.Error.Failed')
        cookie = ScreenSaver.next_cookie
        ScreenSaver.next_cookie += 1
        print(f'Inhibit {application}|{reason} -> {cookie}', flush=True)
        return cookie

    @dbus.service.method(INTERFACE, in_signature='u', out_signature='')
    def UnInhibit(self, cookie):
        print(f'UnInhibit {cookie}', flush=True)


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName(INTERFACE, bus)
ScreenSaver(bus, '/org/freedesktop/ScreenSaver')
print('ready', flush=True)
GLib.MainLoop().run()
