"""The reader on a Wayland desktop: weston's headless backend, Qt's wayland platform.
weston logs the protocol it receives (WAYLAND_DEBUG=server), so what the test
reads is what reached the compositor."""

import os
import re
import signal
import subprocess
import sys
import unittest

import session

try:
    import atspi
except ImportError:  # python3-pyatspi missing: the notice's case skips
    atspi = None

BIN_DIR = sys.argv.pop(1)


class WaylandStart(unittest.TestCase):
    def setUp(self):
        self.server = session.PageServer()
        self.folder = session.ReaderFolder(BIN_DIR, self.server)
        self.socket = "orvalin-test-%d" % os.getpid()
        self.weston_log = open(os.path.join(self.folder.root, "weston.log"), "w+")
        env = dict(os.environ, XDG_RUNTIME_DIR=self.folder.runtime, WAYLAND_DEBUG="server")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        self.weston = subprocess.Popen(["weston", "--backend=headless-backend.so", "--socket=" + self.socket,
                                        "--idle-time=0", "--shell=desktop-shell.so"],
                                       env=env, stdout=self.weston_log, stderr=subprocess.STDOUT)
        socket_path = os.path.join(self.folder.runtime, self.socket)
        self.assertTrue(session.wait_for(lambda: os.path.exists(socket_path), 20), self.compositor_said())

    def tearDown(self):
        if getattr(self, "reader", None) and self.reader.poll() is None:
            self.reader.kill()
            self.reader.wait()
        self.weston.terminate()
        self.weston.wait()
        self.weston_log.close()
        self.folder.log.close() if hasattr(self.folder, "log") else None
        self.server.close()
        self.folder.remove()

    def compositor_said(self):
        self.weston_log.flush()
        self.weston_log.seek(0)
        return self.weston_log.read()

    def test_title_and_app_id_reach_the_compositor_and_sigterm_ends_with_status_0(self):
        self.reader = self.folder.start({"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": self.socket})
        title = 'set_title("%s")' % session.CAPTION
        self.assertTrue(session.wait_for(lambda: title in self.compositor_said() or self.reader.poll() is not None, 90),
                        "the title never reached the compositor; the reader said:\n" + self.folder.output())
        self.assertIsNone(self.reader.poll(), self.folder.output())
        self.assertIn('set_app_id("orvalin")', self.compositor_said())
        # The title goes out as the window is shown, just before the reader takes over
        # SIGTERM; its first frame is painted by the event loop, after that.
        painted = lambda: "attach(" in self.compositor_said().split(title, 1)[-1]
        self.assertTrue(session.wait_for(lambda: painted() or self.reader.poll() is not None, 60),
                        "the window was never painted; the reader said:\n" + self.folder.output())
        # It runs natively: no fall back to X, no missing plugin.
        self.assertNotIn("xcb", self.folder.output())
        self.assertEqual(session.stop(self.reader, signal.SIGTERM), 0, self.folder.output())
        # The window went as a closed one goes: its toplevel destroyed before the client left.
        log = self.compositor_said()
        toplevel = re.search(r"xdg_surface@(\d+)\.get_toplevel\(new id xdg_toplevel@(\d+)\)", log)
        self.assertIsNotNone(toplevel)
        self.assertIn("xdg_toplevel@%s.destroy()" % toplevel.group(2), log)

    @unittest.skipIf(atspi is None or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"),
                     "needs python3-pyatspi and a D-Bus session to press 工具")
    def test_the_notice_is_shown_over_the_main_window(self):
        launcher = atspi.start_bus()
        self.addCleanup(launcher.wait)
        self.addCleanup(launcher.terminate)
        self.reader = self.folder.start({"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": self.socket})
        app = atspi.application()
        self.assertIsNotNone(app, self.folder.output())
        tools = session.wait_for(lambda: atspi.find(app, "menu item", "工具"), 30)
        self.assertIsNotNone(tools, atspi.dump(app))
        self.assertTrue(tools.do_action(0))
        notice = session.wait_for(lambda: atspi.find(app, "dialog", "orvalin", limit=1), 20)
        self.assertIsNotNone(notice, atspi.dump(app, 2))
        # The compositor is told whose dialog it is: the main window's toplevel.
        log = self.compositor_said()
        main = re.search(r"xdg_toplevel@(\d+)\.set_title\(\"%s\"\)" % re.escape(session.CAPTION), log)
        self.assertIsNotNone(main, log[-3000:])
        self.assertTrue(session.wait_for(
            lambda: re.search(r"xdg_toplevel@\d+\.set_parent\(xdg_toplevel@%s\)" % main.group(1), self.compositor_said()), 10),
            "no set_parent naming the main window")
        self.assertEqual(session.stop(self.reader, signal.SIGTERM), 0, self.folder.output())


if __name__ == "__main__":
    unittest.main(verbosity=2)
