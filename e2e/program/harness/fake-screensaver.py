#!/usr/bin/python3
"""A stand-in org.freedesktop.ScreenSaver on the session bus: answers Inhibit with cookies
from 41 up and prints each call as one line on stdout ("ready" once it owns its name)."""
import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

INTERFACE = 'org.freedesktop.ScreenSaver'


class ScreenSaver(dbus.service.Object):
    next_cookie = 41

    @dbus.service.method(INTERFACE, in_signature='ss', out_signature='u')
    def Inhibit(self, application, reason):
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
