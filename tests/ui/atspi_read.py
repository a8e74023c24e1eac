#!/usr/bin/python3
"""Reads the running window through AT-SPI, as a screen reader does.

Run inside an X server and a session bus of its own (run-atspi-read.sh):
starts pemtar, finds it on the accessibility bus, checks that every control
has a name and that Tab reaches each radio group, then ends it.
"""
import os
import subprocess
import sys
import time

import pyatspi

NAMED_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_TEXT, pyatspi.ROLE_LIST, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_ENTRY,
}


def wait_for(what, find, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
    sys.exit("not found: " + what)


def frames(app_name):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == app_name:
            return list(app)
    return []


def frame_named(app_name, title):
    for frame in frames(app_name):
        if frame is not None and frame.name == title:
            return frame
    return None


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def focused(frame):
    for node in walk(frame):
        if node.getState().contains(pyatspi.STATE_FOCUSED) and node.getRole() != pyatspi.ROLE_FRAME \
                and node.getRole() != pyatspi.ROLE_DIALOG:
            return node
    return None


def key(keys, window_title=None):
    """Keys to the window that has the focus, or first gives it to one: with
    no window manager nothing else does."""
    focus = ["search", "--sync", "--onlyvisible", "--name", window_title, "windowfocus", "--sync"] \
        if window_title else []
    # A window just closed can still be found for a moment, and focusing it
    # then fails with BadWindow: try again once it is gone.
    for attempt in range(3):
        try:
            if subprocess.run(["xdotool"] + focus + ["key", "--clearmodifiers"] + keys,
                              timeout=10).returncode == 0:
                break
        except subprocess.TimeoutExpired:
            pass
        time.sleep(0.5)
    else:
        sys.exit("xdotool could not send %r" % keys)
    time.sleep(0.5)


def unnamed(frame):
    return ["%s in %s" % (node.getRoleName(), node.parent.name) for node in walk(frame)
            if node.getRole() in NAMED_ROLES and not node.name.strip()
            and node.getState().contains(pyatspi.STATE_SHOWING)]


def tab_cycle(title, frame):
    names = []
    for _ in range(40):
        node = wait_for("focus in " + title, lambda: focused(frame), 5)
        entry = (node.getRoleName(), node.name)
        if names and entry == names[0]:
            break
        names.append(entry)
        key(["Tab"])
    return names


def main():
    pemtar = sys.argv[1]
    sample = sys.argv[2]
    failures = []
    app = subprocess.Popen([pemtar, sample])
    try:
        main_title = "Quorvane Ver1.1"
        main_frame = wait_for("the main window", lambda: frame_named("pemtar", main_title))
        failures += ["main window: unnamed " + u for u in unnamed(main_frame)]
        lists = [n for n in walk(main_frame) if n.getRole() == pyatspi.ROLE_LIST]
        if [n.name for n in lists] != ["ファイル一覧"] or not lists[0].description.endswith("件"):
            failures.append("the file list reads as %r" % [(n.name, n.description) for n in lists])

        key(["alt+c"], main_title)
        settings = wait_for("the settings dialog", lambda: frame_named("pemtar", "HTML設定"))
        failures += ["settings dialog: unnamed " + u for u in unnamed(settings)]
        cycle = tab_cycle("HTML設定", settings)
        for radio in ("相対", "名前だけ"):
            if ("radio button", radio) not in cycle:
                failures.append("Tab does not reach %s: %r" % (radio, cycle))
        key(["Escape"])
        # What is read is all read; the program is ended as a session's end
        # would end it.
        app.terminate()
        app.wait(timeout=20)
    finally:
        if app.poll() is None:
            app.kill()
    for failure in failures:
        print(failure)
    print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
