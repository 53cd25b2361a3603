'''A GeoClue 2 service for the device layer's tests (a python-dbusmock template)

The manager hands out one client; the test moves the device, refuses the permission, takes it back or turns
location services off through the control interface org.freedesktop.GeoClue2.Mock of the manager.
'''

import dbus

from dbusmock import mockobject

BUS_NAME = 'org.freedesktop.GeoClue2'
MAIN_OBJ = '/org/freedesktop/GeoClue2/Manager'
MAIN_IFACE = 'org.freedesktop.GeoClue2.Manager'
SYSTEM_BUS = True

CLIENT_IFACE = 'org.freedesktop.GeoClue2.Client'
LOCATION_IFACE = 'org.freedesktop.GeoClue2.Location'
CONTROL_IFACE = 'org.freedesktop.GeoClue2.Mock'
CLIENT = '/org/freedesktop/GeoClue2/Client/1'


def load(mock, _parameters):
    mock.AddProperties(MAIN_IFACE, {
        'InUse': dbus.Boolean(False),
        'AvailableAccuracyLevel': dbus.UInt32(8),
    })
    mock.AddMethod(MAIN_IFACE, 'GetClient', '', 'o', f'ret = dbus.ObjectPath("{CLIENT}")')
    mock.AddObject(CLIENT, CLIENT_IFACE, {
        'Location': dbus.ObjectPath('/'),
        'DistanceThreshold': dbus.UInt32(0),
        'TimeThreshold': dbus.UInt32(0),
        'DesktopId': dbus.String(''),
        'RequestedAccuracyLevel': dbus.UInt32(0),
        'Active': dbus.Boolean(False),
    }, [
        ('Start', '', '', Start),
        ('Stop', '', '', Stop),
    ])
    mock.geoclue_denied = False
    mock.geoclue_locations = 0


def set_active(client, active):
    client.props[CLIENT_IFACE]['Active'] = dbus.Boolean(active)
    client.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as',
                      [CLIENT_IFACE, {'Active': dbus.Boolean(active, variant_level=1)}, []])


@dbus.service.method(CLIENT_IFACE, in_signature='', out_signature='')
def Start(client):
    if mockobject.objects[MAIN_OBJ].geoclue_denied:
        raise dbus.exceptions.DBusException('The agent refused', name='org.freedesktop.DBus.Error.AccessDenied')
    set_active(client, True)


@dbus.service.method(CLIENT_IFACE, in_signature='', out_signature='')
def Stop(client):
    set_active(client, False)


@dbus.service.method(CONTROL_IFACE, in_signature='dddd', out_signature='')
def SetLocation(manager, latitude, longitude, accuracy, heading):
    manager.geoclue_locations += 1
    path = f'/org/freedesktop/GeoClue2/Location/{manager.geoclue_locations}'
    manager.AddObject(path, LOCATION_IFACE, {
        'Latitude': dbus.Double(latitude),
        'Longitude': dbus.Double(longitude),
        'Accuracy': dbus.Double(accuracy),
        'Altitude': dbus.Double(-1.7976931348623157e308),
        'Speed': dbus.Double(-1),
        'Heading': dbus.Double(heading),
        'Description': dbus.String(''),
        'Timestamp': dbus.Struct((dbus.UInt64(0), dbus.UInt64(0)), signature='tt'),
    }, [])
    client = mockobject.objects[CLIENT]
    old = client.props[CLIENT_IFACE]['Location']
    client.props[CLIENT_IFACE]['Location'] = dbus.ObjectPath(path)
    if client.props[CLIENT_IFACE]['Active']:
        client.EmitSignal(CLIENT_IFACE, 'LocationUpdated', 'oo', [old, dbus.ObjectPath(path)])


@dbus.service.method(CONTROL_IFACE, in_signature='b', out_signature='')
def SetDenied(manager, denied):
    manager.geoclue_denied = denied


@dbus.service.method(CONTROL_IFACE, in_signature='', out_signature='')
def Revoke(_manager):
    set_active(mockobject.objects[CLIENT], False)


@dbus.service.method(CONTROL_IFACE, in_signature='u', out_signature='')
def SetAvailableAccuracyLevel(manager, level):
    manager.props[MAIN_IFACE]['AvailableAccuracyLevel'] = dbus.UInt32(level)
    manager.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as',
                       [MAIN_IFACE, {'AvailableAccuracyLevel': dbus.UInt32(level, variant_level=1)}, []])
