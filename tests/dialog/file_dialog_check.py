"""Reads the file dialog "Open" of the running orvalo over AT-SPI, as a screen
reader does.

    file_dialog_check.py lists FILTER NAME...
    file_dialog_check.py where NAME...

"lists" waits until the dialog shows the filter FILTER, the first of its
filters, and its folder's list holds exactly the entries NAME... (in any
order); it fails naming what is shown instead. "where" prints a line for each
NAME, the middle of that entry of the list on the screen, "X Y" (or of the
push button NAME where the list has no such entry), for a pointer to click."""

import sys
import time

import pyatspi

from atspi_tree import TIMEOUT_S, by_role, centre, fail, nodes, showing, window


def file_view(dialog):
    """The view of the folder shown: a list or a tree (details), both named "Files"."""
    for node in nodes(dialog):
        if (node.name == "Files" and showing(node)
                and node.getRole() in (pyatspi.ROLE_LIST, pyatspi.ROLE_TREE)):
            return node
    return None


def entries(view):
    """The entries of the view by name: the cells of its first column (a tree's
    other columns hold sizes, kinds and dates), or its items."""
    try:
        table = view.queryTable()
    except NotImplementedError:
        return {view[i].name: view[i] for i in range(view.childCount)}
    cells = (table.getAccessibleAt(row, 0) for row in range(table.nRows))
    return {cell.name: cell for cell in cells if cell is not None}


def filters(dialog):
    """The filter shown and every filter offered; (None, []) while none is. Of
    the dialog's two combo boxes, the other one offers folders, by their paths."""
    for combo in by_role(dialog, pyatspi.ROLE_COMBO_BOX):
        offered = [item.name for item in by_role(combo, pyatspi.ROLE_LIST_ITEM)]
        if not combo.name.startswith("/"):
            return combo.name, offered
    return None, []


def check_lists(wanted_filter, names):
    wanted = sorted(names)
    deadline = time.time() + TIMEOUT_S
    while True:
        dialog = window("Open")
        shown, offered = filters(dialog)
        view = file_view(dialog)
        listed = sorted(entries(view)) if view is not None else None
        if shown == wanted_filter and offered[:1] == [wanted_filter] and listed == wanted:
            return []
        if time.time() >= deadline:
            return ["the dialog shows the filter %r of %r and lists %r; expected %r first "
                    "and %r" % (shown, offered, listed, wanted_filter, wanted)]
        time.sleep(0.2)


def where(names):
    dialog = window("Open")
    view = file_view(dialog)
    listed = entries(view) if view is not None else {}
    buttons = {b.name: b for b in by_role(dialog, pyatspi.ROLE_PUSH_BUTTON)}
    faults = []
    for name in names:
        node = listed.get(name) or buttons.get(name)
        if node is None:
            faults.append("no entry or button %r among %r" % (name, sorted(listed)))
        else:
            print(centre(node))
    return faults


def main():
    if sys.argv[1:2] == ["lists"] and len(sys.argv) > 2:
        faults = check_lists(sys.argv[2], sys.argv[3:])
    elif sys.argv[1:2] == ["where"]:
        faults = where(sys.argv[2:])
    else:
        fail(["usage: file_dialog_check.py lists FILTER NAME... | where NAME..."])
    if faults:
        fail(faults)


main()
