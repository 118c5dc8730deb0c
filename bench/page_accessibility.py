"""What turning on the page's accessibility costs at start-up, with and without a
screen reader on the accessibility bus: for each case, fresh readers on a virtual
display, the time from spawn until the window is mapped and until the opened
paper's front page (300 stories) has been served, and the CPU time of the reader and its web engine
processes until then. The reader reads QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY=0 as off and 1 as on,
whatever the bus says. Run from the checkout:

  dbus-run-session -- /usr/bin/python3 bench/page_accessibility.py build/bin [RUNS]
"""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "desktop"))
import atspi  # noqa: E402
import session  # noqa: E402

CLOCK = os.sysconf("SC_CLK_TCK")

# A front page as large as a paper's: 300 stories, each a heading, a link and a paragraph.
FRONT_PAGE = ("<!doctype html><html lang=zh><head><meta charset=utf-8><title>人民日报</title></head><body>" +
              "".join("<h2>第%d条要闻</h2><p><a href='/story/%d'>全文</a> 这是第%d条新闻的导语，讲述当天发生的事情。</p>"
                      % (i, i, i) for i in range(300)) + "</body></html>").encode()


def cpu_seconds(pid):
    """User and system time of `pid` and everything under it, still running."""
    total = 0
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append((int(entry), int(fields[11]) + int(fields[12])))
            except OSError:
                pass
    todo = [pid]
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
        total += int(fields[11]) + int(fields[12])
    while todo:
        for child, ticks in children.get(todo.pop(), []):
            total += ticks
            todo.append(child)
    return total / CLOCK


def one_run(bin_dir, display, extra):
    server = session.PageServer(FRONT_PAGE)
    folder = session.ReaderFolder(bin_dir, server)
    started = time.monotonic()
    reader = folder.start(dict(extra, DISPLAY=display.name))
    found = session.wait_for(lambda: display.xdotool("search", "--name", "^Orvalin V2"), 60, 0.02)
    if not found:
        session.stop(reader)
        said = folder.output()
        folder.remove()
        server.close()
        raise RuntimeError("no window; the reader said: " + said.strip().replace("\n", " | "))
    window = found.split()[0]
    mapped = time.monotonic() - started
    display.xdotool("windowfocus", "--sync", window)
    display.xdotool("type", "--delay", "50", "rmrb")
    display.xdotool("key", "Return")
    session.wait_for(lambda: "/rmrb" in server.paths, 30, 0.01)
    served = time.monotonic() - started
    time.sleep(3)  # the page laid out and, when asked for, its accessibility tree built
    cpu = cpu_seconds(reader.pid)
    session.stop(reader)
    folder.log.close()
    folder.remove()
    server.close()
    return mapped, served, cpu


def main():
    bin_dir = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    launcher = atspi.start_bus()
    display = session.Xvfb()
    cases = [
        ("no screen reader, page accessibility off", False, {"QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY": "0"}),
        ("no screen reader, page accessibility on", False, {"QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY": "1"}),
        ("screen reader, page accessibility off", True, {"QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY": "0"}),
        ("screen reader, page accessibility on", True, {"QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY": "1"}),
    ]
    print("%-42s %12s %12s %12s" % ("case (median of %d)" % runs, "mapped s", "served s", "cpu s"))
    for name, reader_on, extra in cases:
        atspi.set_screen_reader(reader_on)
        results = []
        while len(results) < runs:
            try:
                results.append(one_run(bin_dir, display, extra))
            except RuntimeError as error:  # now and then a fresh reader cannot reach the display
                print("run again: " + str(error).splitlines()[0], file=sys.stderr)
        print("%-42s %12.3f %12.3f %12.2f" % (name, *(statistics.median(r[i] for r in results) for i in range(3))))
    display.close()
    launcher.terminate()


if __name__ == "__main__":
    main()
