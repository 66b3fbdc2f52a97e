# SPDX-License-Identifier: MIT
"""Headless Chromium driven over its DevTools protocol on a pipe (--remote-debugging-pipe): the
browser reads commands on its file descriptor 3 and writes replies and events on 4, each a JSON
message ended by a NUL byte. No port is opened and nothing but the Python standard library is
needed."""

import fcntl
import json
import os
import select
import shutil
import subprocess
import tempfile
import time


class BrowserError(Exception):
    pass


def _moved_up(fd):
    """The descriptor as one numbered 10 or more (closed on exec), the old one closed."""
    high = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)
    os.close(fd)
    return high


class Browser:
    def __init__(self, executable="chromium"):
        self.profile = tempfile.mkdtemp(prefix="tarn-web-profile.")
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()
        # The browser's ends moved above 3 and 4 first, so that putting one in place cannot
        # close the other.
        to_browser_read = _moved_up(to_browser_read)
        from_browser_write = _moved_up(from_browser_write)

        def child_pipes():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        self.process = subprocess.Popen(
            [executable, "--headless=new", "--remote-debugging-pipe", "--no-sandbox", "--disable-gpu",
             "--no-first-run", "--no-default-browser-check", "--disable-extensions",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + self.profile, "about:blank"],
            pass_fds=(3, 4), preexec_fn=child_pipes,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._buffer = b""
        self._next_id = 0
        self.events = []  # every event seen, (session, method, params), in order

    def close(self):
        try:
            self.send("Browser.close", timeout=10)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)

    def _read_message(self, deadline):
        while b"\0" not in self._buffer:
            if time.monotonic() > deadline:
                raise BrowserError("the browser did not answer in time")
            ready, _, _ = select.select([self._from_browser], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                continue
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                raise BrowserError("the browser closed its pipe")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None, timeout=60):
        """Sends a command and returns its result; the events that come meanwhile are kept."""
        self._next_id += 1
        command = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            command["sessionId"] = session
        os.write(self._to_browser, json.dumps(command).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            message = self._read_message(deadline)
            if message.get("id") == self._next_id:
                if "error" in message:
                    raise BrowserError("%s: %s" % (method, message["error"].get("message")))
                return message.get("result", {})
            if "method" in message:
                self.events.append((message.get("sessionId"), message["method"], message.get("params", {})))

    def wait_event(self, method, predicate=lambda params: True, timeout=60, start=0):
        """The parameters of the first event `method` from index `start` on that satisfies predicate."""
        deadline = time.monotonic() + timeout
        seen = start
        while True:
            for index in range(seen, len(self.events)):
                _, name, params = self.events[index]
                if name == method and predicate(params):
                    return params
            seen = len(self.events)
            message = self._read_message(deadline)
            if "method" in message:
                self.events.append((message.get("sessionId"), message["method"], message.get("params", {})))

    def open_page(self):
        """A new tab and a session attached to it."""
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        return Page(self, self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"])


class Page:
    def __init__(self, browser, session):
        self.browser = browser
        self.session = session

    def send(self, method, params=None, timeout=60):
        return self.browser.send(method, params, session=self.session, timeout=timeout)

    def evaluate(self, expression, timeout=60, user_gesture=False):
        """The value of a JavaScript expression (awaited when it is a promise); with user_gesture
        it runs as a user's click would, which a browser asks of a download."""
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True, "userGesture": user_gesture},
                           timeout=timeout)
        if "exceptionDetails" in result:
            raise BrowserError("page script failed: %s" % json.dumps(result["exceptionDetails"])[:500])
        return result["result"].get("value")

    def frame(self):
        """The page's frame, as a page of its own: Chromium runs a sandboxed frame of another
        origin in a process of its own, a target attached to apart from its page. The frame's
        target as it is now (a frame that loads another document may get another one)."""
        mine = self.send("Page.getFrameTree")["frameTree"]["frame"]["id"]
        frames = [t["targetId"] for t in self.browser.send("Target.getTargets")["targetInfos"]
                  if t["type"] == "iframe" and t.get("parentFrameId") == mine]
        if not frames:
            raise BrowserError("the page has no frame of its own process")
        return Page(self.browser, self.browser.send("Target.attachToTarget",
                                                    {"targetId": frames[-1], "flatten": True})["sessionId"])

    def wait_for(self, expression, timeout=60, interval=0.02):
        """Waits until the expression is truthy and returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise BrowserError("timed out waiting for: " + expression)
            time.sleep(interval)
