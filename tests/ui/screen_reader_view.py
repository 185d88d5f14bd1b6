#!/usr/bin/env python3
"""What a screen reader learns of the running window, through AT-SPI.

Usage: screen_reader_view.py start|after-batch|hear-undo-enabled FILE
Finds the application whose frame is "Marvolettiskand" on the accessibility
bus, walks its tree and checks that each control is named for what it is,
with its role and its states (focus at start-up, disabled items). Prints
what it found and exits 1 on the first thing that is wrong.
"""
import sys
import time

import pyatspi


def fail(text):
    print("FAIL (screen reader): " + text, file=sys.stderr)
    sys.exit(1)


def main_frame():
    for _ in range(150):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None:
                continue
            for child in app:
                if child is not None and child.getRoleName() == "frame" and child.name == "Marvolettiskand":
                    return child
        time.sleep(0.1)
    fail("no application with a frame named Marvolettiskand on the accessibility bus")


def walk(node, depth=0):
    yield node
    if depth > 12:
        return
    # Rows of the lists are not needed; their tables can be long.
    if node.getRoleName() in ("list", "list box", "table", "tree", "tree table") and depth > 2:
        return
    for child in node:
        if child is not None:
            yield from walk(child, depth + 1)


def has(node, state):
    return node.getState().contains(state)


def only(nodes, role, name):
    found = [n for n in nodes if n.getRoleName() == role and n.name == name]
    if len(found) != 1:
        seen = sorted({"%s %r" % (n.getRoleName(), n.name) for n in nodes if n.getRoleName() == role})
        fail("%d %s named %r; the %s seen: %s" % (len(found), role, name, role, ", ".join(seen)))
    return found[0]


def check(phase):
    frame = main_frame()
    nodes = list(walk(frame))

    drive = only(nodes, "combo box", "Drive selector")
    rows = [n for n in drive] if drive.childCount else []
    if not rows:
        fail("the drive selector has no list of rows")
    for role, name in (("text", "Search for"), ("text", "Replace with"), ("text", "Filter"),
                       ("check box", "Convert to lowercase"), ("list", "File list"), ("list", "Folder list")):
        only(nodes, role, name)
    button = only(nodes, "push button", "Search and Replace")
    undo = only(nodes, "menu item", "Undo Rename")
    preview = only(nodes, "menu item", "Preview...")
    if not has(preview, pyatspi.STATE_ENABLED):
        fail("Preview... is not enabled")

    if phase == "start":
        if not has(drive, pyatspi.STATE_FOCUSED):
            fail("the drive selector has not the focus at start-up")
        for node, what in ((button, "the button"), (undo, "Undo Rename")):
            if has(node, pyatspi.STATE_ENABLED) or has(node, pyatspi.STATE_SENSITIVE):
                fail(what + " is not disabled at start-up")
    elif phase == "after-batch":
        for node, what in ((button, "the button"), (undo, "Undo Rename")):
            if not has(node, pyatspi.STATE_ENABLED):
                fail(what + " is not enabled after a batch")
    else:
        fail("unknown phase " + phase)
    print("screen reader (%s): %d nodes, the drive selector named %r" % (phase, len(nodes), drive.name))


def hear_undo_enabled(report):
    """Listens for the state change a screen reader is told when Undo Rename
    becomes enabled; writes "listening" to `report` once it listens, and
    "heard" once the change came (or "not heard" after 60 seconds)."""
    from gi.repository import GLib

    def on_change(event):
        if event.source is not None and event.source.name == "Undo Rename" and event.detail1 == 1:
            with open(report, "a") as out:
                out.write("heard\n")
            pyatspi.Registry.stop()

    def give_up():
        with open(report, "a") as out:
            out.write("not heard\n")
        pyatspi.Registry.stop()
        return False

    main_frame()
    pyatspi.Registry.registerEventListener(on_change, "object:state-changed:enabled")
    with open(report, "a") as out:
        out.write("listening\n")
    GLib.timeout_add_seconds(60, give_up)
    pyatspi.Registry.start()


if __name__ == "__main__":
    phase = sys.argv[1] if len(sys.argv) > 1 else "start"
    if phase == "hear-undo-enabled":
        hear_undo_enabled(sys.argv[2])
    else:
        check(phase)
