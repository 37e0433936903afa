"""The running orvalo's accessibility tree over AT-SPI, as a screen reader reads
it: the waits for the program and its windows, and the walks over what they hold.
Every wait has a deadline and ends the check with a line saying what was missing."""

import sys
import time

import pyatspi

TIMEOUT_S = 20


def fail(faults):
    for fault in faults:
        print("FAIL: " + fault, file=sys.stderr)
    sys.exit(1)


def application():
    deadline = time.time() + TIMEOUT_S
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "orvalo":
                return app
        time.sleep(0.2)
    fail(["orvalo never showed on the accessibility bus"])


def nodes(root):
    """Every accessible below root, depth first."""
    stack = [root]
    while stack:
        node = stack.pop()
        yield node
        stack.extend(node[i] for i in reversed(range(node.childCount)))


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def window(title):
    """The top-level accessible titled `title`, once it is there."""
    deadline = time.time() + TIMEOUT_S
    while time.time() < deadline:
        app = application()
        for i in range(app.childCount):
            if app[i].name == title and showing(app[i]):
                return app[i]
        time.sleep(0.2)
    fail(["no window %r on the accessibility bus" % title])


def by_role(root, role):
    # By the role itself: its name is no fixed text (libatspi 2.56 calls a push
    # button "button").
    return [n for n in nodes(root) if n.getRole() == role]


def centre(node):
    """The middle of node on the screen, as "X Y"."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return "%d %d" % (box.x + box.width // 2, box.y + box.height // 2)
