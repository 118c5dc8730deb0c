"""AT-SPI as a screen reader uses it: the accessibility bus of this D-Bus session,
the reader's accessible tree, its events."""

import os
import subprocess
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

import session  # noqa: E402


def start_bus():
    """Starts the accessibility bus and says, as Orca does, that a screen reader runs."""
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def registered():
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                              GLib.Variant("(s)", ("org.a11y.Bus",)), None, 0, -1, None)
        return reply.unpack()[0]

    if not session.wait_for(registered, 10):
        raise RuntimeError("the accessibility bus did not start")
    set_screen_reader(True)
    return launcher


def set_screen_reader(on):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "ScreenReaderEnabled", GLib.Variant("b", on))),
                  None, 0, -1, None)


def application(name="orvalin", timeout=60):
    def find():
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == name:
                return app
        return None
    return session.wait_for(find, timeout, 0.25)


def states(node):
    names = []
    state_set = node.get_state_set()
    for state in (Atspi.StateType.FOCUSED, Atspi.StateType.FOCUSABLE, Atspi.StateType.SELECTED,
                  Atspi.StateType.EXPANDABLE, Atspi.StateType.EXPANDED, Atspi.StateType.COLLAPSED,
                  Atspi.StateType.SHOWING, Atspi.StateType.ACTIVE, Atspi.StateType.EDITABLE):
        if state_set.contains(state):
            names.append(state.value_nick)
    return names


def walk(node, depth=0, limit=12):
    """(depth, node) for `node` and everything under it, down to `limit` levels."""
    yield depth, node
    if depth >= limit:
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child, depth + 1, limit)


def find(root, role=None, name=None, limit=20):
    """The first node of `role` named `name`; None also when a node went away while
    the tree was walked (a window still being built): a caller's wait_for asks again."""
    try:
        for _, node in walk(root, limit=limit):
            if (role is None or node.get_role_name() == role) and (name is None or node.get_name() == name):
                return node
    except GLib.GError:
        return None
    return None


def action_names(node):
    # Debian 12's binding knows only the older name, which warns that it is old.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        return [Atspi.Action.get_action_name(node, i) for i in range(Atspi.Action.get_n_actions(node))]


def describe(node):
    return "%s %r %s" % (node.get_role_name(), node.get_name(), ",".join(states(node)))


def dump(root, limit=12):
    return "\n".join("  " * depth + describe(node) for depth, node in walk(root, limit=limit))
