#!/usr/bin/python3
"""Uses the real window as a person would, under an X server and a window
manager, and measures whether it stays alive during a slow run.

    xvfb-run -a -s "-screen 0 1024x768x24" window/tools/LiveCheck.py build/gleanwright OUTDIR

A local server (the program's http_proxy) answers one listing page every
500 ms. The check types a blog name and 20 pages, presses Enter, then:
moves the mouse between the count panel and the Credits panel every 50 ms
during the run and times how soon the window shows the other cursor (busy or
pointing hand: the window must handle the move to change it); minimises and restores it and takes a screenshot;
clicks Stop in the middle of a download and times the end; starts a second
run and closes the window mid-run, timing the process's exit; then does the
same with Escape and the close button while a server hangs on page 3. After each run
it checks that the result file holds whole pages only and that no page folder
is left. Screenshots go to OUTDIR. Needs xdotool, imagemagick (import),
python3-xlib; starts openbox when it is installed.
"""
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from Xlib import X, display, protocol
from Xlib.ext import xtest

PAGE_DELAY = 0.5
PAGES = 20
LINKS_PER_PAGE = 5
BUTTON1 = (368, 44)  # centre of Button1 in the window
EDT1 = (112, 45)
EDT2 = (244, 45)
COUNT_PANEL = (160, 306)
CREDIT_PANEL = (345, 306)


def link(page, i):
    return f"http://64.media.tumblr.com/p{page}/tumblr_slow{page}x{i}_1280.jpg"


class SlowBlog(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        match = re.search(r"/page/(\d+)$", self.path)
        page = int(match.group(1)) if match else 0
        # "stallblog" never answers page 3 (for a minute): a server that hangs.
        time.sleep(60 if "stallblog" in self.path and page == 3 else PAGE_DELAY)
        body = "".join(f'<img src="{link(page, i)}">\n' for i in range(LINKS_PER_PAGE)).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Window:
    def __init__(self, xid):
        self.d = display.Display()
        self.root = self.d.screen().root
        self.win = self.d.create_resource_object("window", xid)
        self.xid = xid
        self.d.xfixes_query_version()
        self.a = {n: self.d.intern_atom(n) for n in ("_NET_WM_NAME", "UTF8_STRING", "_NET_CLOSE_WINDOW")}

    def title(self):
        prop = self.win.get_full_property(self.a["_NET_WM_NAME"], self.a["UTF8_STRING"])
        return prop.value.decode() if prop else ""

    def cursor_serial(self):
        return self.d.xfixes_get_cursor_image(self.root).cursor_serial

    def hover_answer(self, timeout=5.0):
        """Moves the pointer to the other status panel; seconds until the
        window has changed the cursor, None if it never does."""
        self.on_credit = not getattr(self, "on_credit", False)
        x, y = CREDIT_PANEL if self.on_credit else COUNT_PANEL
        at = self.root.translate_coords(self.win, x, y)
        before = self.cursor_serial()
        start = time.monotonic()
        xtest.fake_input(self.d, X.MotionNotify, x=at.x, y=at.y)
        self.d.flush()
        while time.monotonic() - start < timeout:
            if self.cursor_serial() != before:
                return time.monotonic() - start
            time.sleep(0.0005)
        return None

    def close(self):
        """What the title bar's close button does: ask the window manager."""
        event = protocol.event.ClientMessage(window=self.win, client_type=self.a["_NET_CLOSE_WINDOW"],
                                             data=(32, [int(time.time()) & 0xffffffff, 2, 0, 0, 0]))
        self.root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.d.flush()


def xdo(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True, text=True).stdout.strip()


def click(xid, at):
    xdo("mousemove", "--window", xid, *at, "click", "1")


def shot(outdir, name):
    path = os.path.join(outdir, name + ".png")
    subprocess.run(["import", "-window", "root", path], check=True)
    return path


def wait_title(win, pattern, timeout):
    start = time.monotonic()
    while time.monotonic() - start < timeout:
        if re.search(pattern, win.title()):
            return time.monotonic() - start
        time.sleep(0.005)
    return None


def check_result(work, tmp):
    """Pages in the result file, if it holds whole pages in order; page folders left."""
    with open(os.path.join(work, "VeriZezu-result.txt"), "rb") as f:
        data = f.read()
    lines = data.split(b"\r\n")
    assert lines[-1] == b"", "the file ends inside a line"
    lines = lines[:-1]
    assert len(lines) % LINKS_PER_PAGE == 0, f"{len(lines)} lines: a page cut short"
    pages = len(lines) // LINKS_PER_PAGE
    expected = [link(p, i).encode() for p in range(1, pages + 1) for i in range(LINKS_PER_PAGE)]
    assert lines == expected, "lines differ from the pages served"
    left = [n for n in os.listdir(tmp) if n.startswith("gleanwright-")]
    return pages, left


def start_run(win, blog, pages):
    click(win.xid, EDT1)
    xdo("key", "--clearmodifiers", "ctrl+a")
    xdo("type", "--delay", "10", blog)
    click(win.xid, EDT2)
    xdo("key", "--clearmodifiers", "ctrl+a")
    xdo("type", "--delay", "10", str(pages))
    xdo("key", "Return")  # Enter in the page count runs Get Links


def answers_during_run(win, until_page):
    """Hovers every 50 ms until the title shows until_page; the answer times."""
    times = []
    while (page := re.search(r"page (\d+) of", win.title())) and int(page.group(1)) < until_page:
        answer = win.hover_answer()
        times.append(answer if answer is not None else float("inf"))
        time.sleep(0.05)
    return times


def main():
    program, outdir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(outdir, exist_ok=True)
    place = tempfile.mkdtemp(prefix="livecheck-")
    work, tmp, config = (os.path.join(place, n) for n in ("work", "tmp", "config"))
    for d in (work, tmp, config):
        os.makedirs(d)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), SlowBlog)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    env = dict(os.environ, http_proxy=f"http://127.0.0.1:{server.server_port}", TMPDIR=tmp,
               XDG_CONFIG_HOME=config, QT_QPA_PLATFORM="xcb")
    env.pop("no_proxy", None)
    env.pop("NO_PROXY", None)
    wm = None
    if shutil.which("openbox"):  # without its iconify animation, so a restored window is seen at once
        rc = os.path.join(place, "openbox.xml")
        with open(rc, "w") as f:
            f.write('<openbox_config xmlns="http://openbox.org/3.4/rc">'
                    '<theme><animateIconify>no</animateIconify></theme></openbox_config>')
        wm = subprocess.Popen(["openbox", "--config-file", rc], stderr=subprocess.DEVNULL)
    time.sleep(0.5)

    app = subprocess.Popen([program], cwd=work, env=env)
    xid = int(xdo("search", "--sync", "--onlyvisible", "--name", "^Gleanwright / Version"))
    win = Window(xid)
    xdo("windowactivate", "--sync", xid)

    idle = [win.hover_answer() for _ in range(10)]
    print(f"idle: cursor changed in max {max(idle) * 1000:.1f} ms")
    start_run(win, "slowblog", PAGES)
    t0 = time.monotonic()
    wait_title(win, r"page 1 of 20", 5)
    answers = answers_during_run(win, 4)
    shot(outdir, "run-page4")
    xdo("windowminimize", "--sync", xid)
    time.sleep(0.5)
    xdo("windowactivate", xid)
    while win.win.get_attributes().map_state != X.IsViewable:
        time.sleep(0.002)
    time.sleep(0.1)
    shot(outdir, "run-restored-100ms")
    answers += answers_during_run(win, 8)
    # Stop in the middle of page 8's download.
    time.sleep(PAGE_DELAY / 2)
    title_at_stop = win.title()
    click(xid, BUTTON1)
    clicked = time.monotonic()
    stop_took = wait_title(win, r"^Gleanwright / Version", 5)
    print(f"run 1: {len(answers)} mouse moves during {clicked - t0:.1f} s of run, answered in "
          f"median {sorted(answers)[len(answers) // 2] * 1000:.1f} ms, max {max(answers) * 1000:.1f} ms")
    print(f"run 1: Stop clicked at '{title_at_stop}', run ended {stop_took * 1000:.0f} ms later")
    time.sleep(0.2)
    shot(outdir, "stopped")
    pages, left = check_result(work, tmp)
    print(f"run 1: result file holds {pages} whole pages ({pages * LINKS_PER_PAGE} lines); "
          f"page folders left: {left or 'none'}")

    # A second run, closed from the title bar in the middle of a download.
    click(xid, BUTTON1)
    wait_title(win, r"page 5 of 20", 10)
    time.sleep(PAGE_DELAY / 2)
    title_at_close = win.title()
    closed = time.monotonic()
    win.close()
    code = app.wait(timeout=10)
    exit_took = time.monotonic() - closed
    pages, left = check_result(work, tmp)
    print(f"run 2: window closed at '{title_at_close}', process exited (code {code}) "
          f"{exit_took * 1000:.0f} ms later; result file holds {pages} whole pages; "
          f"page folders left: {left or 'none'}")

    # A server that hangs: Escape, then the close button, while page 3 waits.
    app = subprocess.Popen([program], cwd=work, env=env)
    xid = int(xdo("search", "--sync", "--onlyvisible", "--name", "^Gleanwright / Version"))
    win = Window(xid)
    xdo("windowactivate", "--sync", xid)
    start_run(win, "stallblog", 5)
    wait_title(win, r"page 3 of 5", 10)
    time.sleep(1.0)
    xdo("key", "Escape")
    stop_took = wait_title(win, r"^Gleanwright / Version", 5)
    print(f"hung server: Escape after 1 s on page 3, run ended {stop_took * 1000:.0f} ms later; "
          f"result file holds {check_result(work, tmp)[0]} whole pages")
    click(xid, BUTTON1)
    wait_title(win, r"page 3 of 5", 10)
    time.sleep(1.0)
    closed = time.monotonic()
    win.close()
    code = app.wait(timeout=10)
    pages, left = check_result(work, tmp)
    print(f"hung server: closed after 1 s on page 3, process exited (code {code}) "
          f"{(time.monotonic() - closed) * 1000:.0f} ms later; {pages} whole pages; page folders left: {left or 'none'}")

    server.shutdown()
    if wm:
        wm.terminate()
    shutil.rmtree(place)


if __name__ == "__main__":
    main()
