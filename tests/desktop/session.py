"""The real program in a desktop session of the test's own: a fixture catalogue,
a page server on 127.0.0.1, and the environment the reader is started in."""

import http.server
import os
import random
import shutil
import signal
import subprocess
import tempfile
import threading
import time

CAPTION = "Orvalin V2.0 预览版 build 20101022 永久免费的读报软件"

PAGE = ("<!doctype html><html lang=zh><head><meta charset=utf-8><title>人民日报</title></head>"
        "<body><h1>今日要闻</h1><p>第一版的第一段。</p></body></html>").encode()


def wait_for(done, timeout, step=0.1):
    end = time.monotonic() + timeout
    while True:
        value = done()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


class PageServer:
    """Answers every GET with PAGE and remembers the paths asked for."""

    def __init__(self, page=PAGE):
        self.paths = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.paths.append(self.path)
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.httpd.server_port, path)

    def close(self):
        self.httpd.shutdown()


class ReaderFolder:
    """A working folder with database/data.mdb built by orvalin-catalogue, an empty
    HOME and runtime folder; the settings are the build's, beside the programs."""

    def __init__(self, bin_dir, server):
        self.bin_dir = bin_dir
        self.root = tempfile.mkdtemp(prefix="orvalin-desktop-")
        self.work = os.path.join(self.root, "work")
        self.home = os.path.join(self.root, "home")
        self.runtime = os.path.join(self.root, "runtime")
        text = os.path.join(self.root, "catalogue")
        for d in (os.path.join(self.work, "database"), self.home, self.runtime, text):
            os.makedirs(d)
        os.chmod(self.runtime, 0o700)
        tables = {
            "rootdata": "rootname\trootsort:long\n中央媒体\t1\n地方报纸\t2\n",
            "parentdata": "rootname\tparentname\n中央媒体\t综合日报\n地方报纸\t北京\n",
            "sondata": "rootname\tparentname\tsonname\tsonurl\n"
                       "中央媒体\t综合日报\t人民日报\t%s\n"
                       "中央媒体\t综合日报\t人民周刊\t%s\n"
                       "地方报纸\t北京\t北京日报\t%s\n" % (server.url("/rmrb"), server.url("/rmzk"), server.url("/bjrb")),
        }
        for name, content in tables.items():
            with open(os.path.join(text, name + ".tsv"), "w", encoding="utf-8") as f:
                f.write(content)
        subprocess.run([os.path.join(bin_dir, "orvalin-catalogue"), "build", text, "-o",
                        os.path.join(self.work, "database", "data.mdb")],
                       env=self.environment({}), check=True, capture_output=True)

    def environment(self, extra):
        env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "WAYLAND_DISPLAY",
                     "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"):
            env.pop(name, None)
        env.update({"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.root, "no-settings"),
                    "XDG_CONFIG_DIRS": "/nonexistent", "XDG_RUNTIME_DIR": self.runtime})
        if os.geteuid() == 0:  # Chromium's sandbox cannot run as root
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        env.update(extra)
        return env

    def start(self, extra):
        self.log = open(os.path.join(self.root, "reader.log"), "w+")
        return subprocess.Popen([os.path.join(self.bin_dir, "orvalin")], cwd=self.work, env=self.environment(extra),
                                stdout=self.log, stderr=subprocess.STDOUT)

    def output(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def stop(process, sig=signal.SIGTERM, timeout=20):
    """Sends `sig` and returns the exit status, or None when it did not end in time."""
    if process.poll() is None:
        process.send_signal(sig)
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None


class Xvfb:
    """A virtual X display on a number nobody else holds."""

    def __init__(self):
        while True:
            n = random.randint(1000, 30000)
            if os.path.exists("/tmp/.X%d-lock" % n):
                continue
            self.name = ":%d" % n
            self.process = subprocess.Popen(["Xvfb", self.name, "-ac", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if wait_for(lambda: os.path.exists("/tmp/.X11-unix/X%d" % n), 5) and self.process.poll() is None:
                return
            self.process.kill()
            self.process.wait()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.name), capture_output=True,
                              text=True, timeout=20).stdout.strip()

    def close(self):
        self.process.terminate()
        self.process.wait()
