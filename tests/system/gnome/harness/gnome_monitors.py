#!/usr/bin/python3
"""Puts the monitors of a test's GNOME Shell in an arrangement through
org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig (method 1: for this login only), on the session
bus of DBUS_SESSION_BUS_ADDRESS.

usage: gnome_monitors.py CONNECTOR,X,Y,SCALE,PRIMARY ...   (PRIMARY is 1 or 0)
A connector left out is turned off. Each monitor keeps its current mode, else its preferred one.

usage: gnome_monitors.py --state
Prints what Mutter says of its monitors as one line of JSON: whether it lays them out in logical
size ("logical"), and each monitor it knows, on or off, in its order ("monitors": connector,
width and height of its current mode, else its preferred one, and whether it is on)."""
import json
import sys

import dbus

bus = dbus.SessionBus()
config = dbus.Interface(bus.get_object('org.gnome.Mutter.DisplayConfig', '/org/gnome/Mutter/DisplayConfig'),
                        'org.gnome.Mutter.DisplayConfig')
serial, monitors, _logical, _properties = config.GetCurrentState()
modes = {}
for (connector, _vendor, _product, _serial), monitor_modes, _props in monitors:
    current = [m[0] for m in monitor_modes if m[6].get('is-current')]
    preferred = [m[0] for m in monitor_modes if m[6].get('is-preferred')]
    modes[str(connector)] = (current or preferred or [monitor_modes[0][0]])[0]

if sys.argv[1:] == ['--state']:
    listed = []
    for (connector, _vendor, _product, _serial), monitor_modes, _props in monitors:
        mode = [m for m in monitor_modes if m[0] == modes[str(connector)]][0]
        listed.append({'connector': str(connector), 'width': int(mode[1]),
                       'height': int(mode[2]),
                       'on': any(m[6].get('is-current') for m in monitor_modes)})
    # layout-mode: 1 logical, 2 physical (Mutter's own numbers); absent means physical.
    print(json.dumps({'logical': int(_properties.get('layout-mode', 2)) == 1,
                      'monitors': listed}))
    sys.exit(0)

logical = []
for placement in sys.argv[1:]:
    connector, x, y, scale, primary = placement.split(',')
    if connector not in modes:
        sys.exit('no monitor on %s' % connector)
    logical.append(dbus.Struct((dbus.Int32(int(x)), dbus.Int32(int(y)), dbus.Double(float(scale)),
                                dbus.UInt32(0), dbus.Boolean(primary == '1'),
                                dbus.Array([dbus.Struct((connector, modes[connector],
                                                         dbus.Dictionary({}, signature='sv')))],
                                           signature='(ssa{sv})'))))
config.ApplyMonitorsConfig(serial, dbus.UInt32(1), dbus.Array(logical, signature='(iiduba(ssa{sv}))'),
                           dbus.Dictionary({}, signature='sv'))
