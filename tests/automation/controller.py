"""A controller of Pemtar.Application that holds its objects over one
connection for as long as it runs. It reads one command a line and answers
one line:

  create                 -> "<unique name of the server> <object path>"
  release <name> <path>  -> "released"
  pid <name>             -> the process id behind a bus name

A failed call answers "error <D-Bus error name>". Closing its input ends the
controller without releasing anything, as a controller that goes away does.
"""
import sys

import dbus

bus = dbus.SessionBus()


def create():
    factory = bus.get_object('Pemtar.Application', '/Pemtar/Application')
    path = factory.CreateInstance(dbus_interface='Pemtar.Application.Factory')
    return '%s %s' % (factory.bus_name, path)


def release(name, path):
    bus.get_object(name, path, introspect=False).Release(dbus_interface='Pemtar.Application.Reference')
    return 'released'


def pid(name):
    return str(bus.call_blocking('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                                 'GetConnectionUnixProcessID', 's', (name,)))


commands = {'create': create, 'release': release, 'pid': pid}
for line in sys.stdin:
    words = line.split()
    try:
        answer = commands[words[0]](*words[1:])
    except dbus.DBusException as error:
        answer = 'error ' + error.get_dbus_name()
    print(answer, flush=True)
