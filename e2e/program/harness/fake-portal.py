#!/usr/bin/python3
"""A stand-in desktop portal on the session bus with only its Inhibit: each Inhibit exports a
Request object at the path the caller's unique name and handle_token give, and each Close on
one takes it away. Prints each call as one line on stdout ("ready" once it owns its name):
"Inhibit <window>|<flags>|<reason> -> <handle>", "Close <handle>"."""
import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = 'org.freedesktop.portal.Desktop'
PATH = '/org/freedesktop/portal/desktop'


class Request(dbus.service.Object):
    @dbus.service.method('org.freedesktop.portal.Request', in_signature='', out_signature='')
    def Close(self):
        print(f'Close {self.__dbus_object_path__}', flush=True)
        self.remove_from_connection()


class Portal(dbus.service.Object):
    @dbus.service.method('org.freedesktop.portal.Inhibit', in_signature='sua{sv}', out_signature='o',
                         sender_keyword='sender')
    def Inhibit(self, window, flags, options, sender):
        token = str(options.get('handle_token', 'none'))
        handle = f'{PATH}/request/{sender[1:].replace(".", "_")}/{token}'
        Request(bus, handle)
        print(f'Inhibit {window}|{flags}|{options.get("reason", "")} -> {handle}', flush=True)
        return dbus.ObjectPath(handle)


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName(NAME, bus)
Portal(bus, PATH)
print('ready', flush=True)
GLib.MainLoop().run()
