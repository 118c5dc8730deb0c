"""The reader as a screen reader sees it, through AT-SPI: a D-Bus session of the
test's own with the accessibility bus (run.sh), the reader on a virtual X display,
keys typed with xdotool. The cases run in order on one reader, as one reader's
visit goes: the window, typing a paper's initials, its page, find, the menu."""

import os
import signal
import sys
import time
import unittest

import session
import atspi
from atspi import Atspi, GLib

BIN_DIR = sys.argv.pop(1)
# Qt 6.4 gives its tree items AT-SPI's table cell role, whatever the tree.
ITEM = "table cell"


def pump(seconds):
    """Lets AT-SPI events arrive for `seconds`."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.02)


def wait_for(done, timeout):
    end = time.monotonic() + timeout
    while True:
        pump(0.05)
        value = done()
        if value or time.monotonic() > end:
            return value


class ScreenReader(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.launcher = atspi.start_bus()
        cls.display = session.Xvfb()
        cls.server = session.PageServer()
        cls.folder = session.ReaderFolder(BIN_DIR, cls.server)
        cls.focus_events = []
        cls.listener = Atspi.EventListener.new(lambda event: cls.focus_events.append((event.source, event.detail1)))
        cls.listener.register("object:state-changed:focused")
        started = time.monotonic()
        cls.reader = cls.folder.start({"DISPLAY": cls.display.name})
        cls.app = atspi.application()
        if cls.app is None:
            raise RuntimeError("the reader never joined the accessibility bus:\n" + cls.folder.output())
        cls.window = wait_for(lambda: atspi.find(cls.app, "frame", session.CAPTION, limit=1), 30)
        cls.tree = wait_for(lambda: atspi.find(cls.window, "tree"), 30)
        print("window in AT-SPI %.2f s after the start" % (time.monotonic() - started), file=sys.stderr)
        x_window = cls.display.xdotool("search", "--sync", "--name", "^Orvalin V2")
        cls.x_window = x_window.split()[0]

    @classmethod
    def tearDownClass(cls):
        if cls.reader.poll() is None:
            cls.reader.kill()
            cls.reader.wait()
        cls.listener.deregister("object:state-changed:focused")
        cls.display.close()
        cls.server.close()
        cls.folder.log.close()
        cls.folder.remove()
        cls.launcher.terminate()
        cls.launcher.wait()

    def key(self, *keys):
        self.display.xdotool("windowfocus", "--sync", self.x_window)
        self.display.xdotool("key", "--delay", "80", *keys)
        pump(0.3)

    def assertNamed(self, role, name, within=None):
        node = wait_for(lambda: atspi.find(within or self.window, role, name), 10)
        self.assertIsNotNone(node, "no %s named %r in\n%s" % (role, name, atspi.dump(self.window)))
        return node

    def assertReachable(self, node):
        """A screen reader walks down from the window: the node's parent lists it."""
        parent = node.get_parent()
        index = node.get_index_in_parent()
        self.assertGreaterEqual(index, 0, atspi.describe(node))
        self.assertEqual(parent.get_child_at_index(index), node)

    def test_1_every_part_of_the_window_has_a_name(self):
        self.assertEqual(self.tree.get_name(), "报刊目录")
        self.assertNamed("panel", "报刊目录栏")
        self.assertNamed("panel", "阅读栏")
        self.assertNamed("separator", "目录与阅读栏的分隔条")
        self.assertNamed("menu bar", "菜单栏")
        status = self.assertNamed("status bar", "状态栏")
        self.assertNamed("label", "Orvalin 读报：双击左侧报刊即可阅读", status)
        self.assertNamed("text", "查找报刊")
        self.assertNamed("list", "查找结果")
        self.assertNamed("push button", "清除")
        for name in ("在页面中查找", "上一个", "下一个", "关闭查找"):
            self.assertIsNotNone(atspi.find(self.window, None, name), name)

    def test_2_tree_items_say_their_level_place_and_whether_they_are_open(self):
        self.key("Home")
        root = self.assertNamed(ITEM, "中央媒体", self.tree)
        self.assertReachable(root)
        self.assertEqual(root.get_description(), "第 1 级，第 1 项，共 2 项")
        state = root.get_state_set()
        self.assertTrue(state.contains(Atspi.StateType.EXPANDABLE))
        self.assertTrue(state.contains(Atspi.StateType.COLLAPSED))
        self.assertFalse(state.contains(Atspi.StateType.EXPANDED))
        self.assertEqual(atspi.action_names(root), ["expand or collapse"])

        # Expanded through AT-SPI: the call returns, then the branch opens.
        self.assertTrue(root.do_action(0))
        self.assertTrue(wait_for(lambda: root.get_state_set().contains(Atspi.StateType.EXPANDED), 5))
        self.assertFalse(root.get_state_set().contains(Atspi.StateType.COLLAPSED))
        self.key("Down", "Right")
        parent = self.assertNamed(ITEM, "综合日报", self.tree)
        self.assertEqual(parent.get_description(), "第 2 级，第 1 项，共 1 项")
        son = self.assertNamed(ITEM, "人民周刊", self.tree)
        self.assertReachable(son)
        self.assertEqual(son.get_description(), "第 3 级，第 2 项，共 2 项")
        self.assertFalse(son.get_state_set().contains(Atspi.StateType.EXPANDABLE))
        self.assertEqual(atspi.action_names(son), ["activate"])
        # Moving down the tree, the reader's focus follows the row the keyboard is on.
        self.focus_events.clear()
        self.key("Down", "Down")
        pump(1)
        gained = [source for source, focused in self.focus_events if focused]
        self.assertTrue(gained)
        self.assertEqual(gained[-1], son, [atspi.describe(g) for g in gained])
        self.assertTrue(son.get_state_set().contains(Atspi.StateType.FOCUSED))

    def test_3_typing_a_papers_initials_keeps_focus_in_the_search_field(self):
        self.key("Escape", "Home")
        pump(1)
        self.focus_events.clear()
        self.display.xdotool("type", "--delay", "120", "rmrb")
        pump(1)
        field = self.assertNamed("text", "查找报刊")
        self.assertTrue(field.get_state_set().contains(Atspi.StateType.FOCUSED), atspi.dump(self.window))
        gained = [source for source, focused in self.focus_events if focused]
        self.assertTrue(gained, "no focus event while typing")
        self.assertEqual({atspi.describe(e) for e in gained}, {atspi.describe(field)})
        # The current result is told, with where it sits, on the field itself.
        self.assertIn("人民日报", field.get_description())
        self.assertIn("中央媒体 › 综合日报", field.get_description())

    def test_4_the_opened_papers_page_can_be_read(self):
        self.key("Return")
        document = self.assertNamed("document web", "人民日报")
        heading = wait_for(lambda: atspi.find(document, "heading", "今日要闻"), 30)
        self.assertIsNotNone(heading, atspi.dump(document))
        self.assertIsNotNone(atspi.find(document, None, "第一版的第一段。"))

    def test_5_the_find_bar_is_where_the_keyboard_goes(self):
        self.key("Escape", "Tab")  # from the tree to the page, as the reader's keyboard goes
        self.key("ctrl+f")
        field = self.assertNamed("text", "在页面中查找")
        self.assertTrue(wait_for(lambda: field.get_state_set().contains(Atspi.StateType.FOCUSED), 5))
        bar = field.get_parent()
        self.assertReachable(bar)
        self.assertEqual(bar.get_name(), "页面查找")
        self.key("Escape")

    def test_6_tools_pressed_through_at_spi_returns_then_the_notice_opens(self):
        tools = self.assertNamed("menu item", "工具")
        started = time.monotonic()
        self.assertTrue(tools.do_action(0))
        self.assertLess(time.monotonic() - started, 5, "the press waited for the notice")
        notice = wait_for(lambda: atspi.find(self.app, "dialog", "orvalin", limit=1), 10)
        self.assertIsNotNone(notice, atspi.dump(self.app, 2))
        ok = atspi.find(notice, "push button", "OK")
        self.assertTrue(ok.do_action(0))
        self.assertTrue(wait_for(lambda: atspi.find(self.app, "dialog", "orvalin", limit=1) is None, 10))

    def test_7_ctrl_c_in_a_terminal_ends_with_status_0(self):
        self.assertEqual(session.stop(self.reader, signal.SIGINT), 0, self.folder.output())


if __name__ == "__main__":
    unittest.main(verbosity=2)
