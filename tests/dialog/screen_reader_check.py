"""Reads the settings run's accessibility tree over AT-SPI, as a screen reader
does, and checks that every control can be told apart there.

    screen_reader_check.py settings WIDTH HEIGHT
    screen_reader_check.py more-software

"settings" checks the settings window (its bars standing at WIDTH and HEIGHT),
"more-software" the More Software window. Exits 1 with a line per fault."""

import sys

import pyatspi

from atspi_tree import by_role, fail, window


def value(node):
    try:
        return node.queryValue().currentValue
    except NotImplementedError:
        return None


def label_targets(node):
    targets = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABEL_FOR:
            targets += [relation.getTarget(i) for i in range(relation.getNTargets())]
    return targets


def check_settings(width, height):
    faults = []
    dialog = window("Orvalo Screensaver Settings")
    if dialog.getRole() != pyatspi.ROLE_DIALOG:
        faults.append("the settings window is a %r, not a dialog" % dialog.getRoleName())

    lists = sorted(n.name for n in by_role(dialog, pyatspi.ROLE_LIST))
    want = sorted(["Listed below is your pictures.", "Listed below is your sound files."])
    if lists != want:
        faults.append("lists named %r, expected %r" % (lists, want))

    bars = {n.name: n for n in by_role(dialog, pyatspi.ROLE_SCROLL_BAR)}
    for name, position in (("Picture Width", width), ("Picture Height", height)):
        if name not in bars:
            faults.append("no scroll bar named %r among %r" % (name, sorted(bars)))
        elif value(bars[name]) != position:
            faults.append("%r tells %r, expected %r" % (name, value(bars[name]), position))

    # Each bar's caption and number label point at it.
    labels = by_role(dialog, pyatspi.ROLE_LABEL)
    for text, bar in (("Picture Width", "Picture Width"), (str(width), "Picture Width"),
                      ("Picture Height", "Picture Height"), (str(height), "Picture Height")):
        matching = [l for l in labels if l.name == text]
        if not matching:
            faults.append("no label %r" % text)
            continue
        targets = [t.name for l in matching for t in label_targets(l)]
        if bar not in targets:
            faults.append("label %r labels %r, not the bar %r" % (text, targets, bar))

    panels = [n.name for n in by_role(dialog, pyatspi.ROLE_PANEL)]
    if "Customize Your Picture Size" not in panels:
        faults.append("the custom size's group is not named: panels %r" % panels)

    for role, kind in ((pyatspi.ROLE_PUSH_BUTTON, "push button"),
                       (pyatspi.ROLE_RADIO_BUTTON, "radio button"),
                       (pyatspi.ROLE_SCROLL_BAR, "scroll bar"), (pyatspi.ROLE_LIST, "list")):
        names = [n.name for n in by_role(dialog, role)]
        if not names:
            faults.append("no %s at all" % kind)
        twins = sorted({n for n in names if names.count(n) > 1 or not n})
        if twins:
            faults.append("%ss named alike or not at all: %r" % (kind, twins))
    return faults


def check_more_software():
    faults = []
    more = window("More Software")
    titles = [n.name for n in by_role(more, pyatspi.ROLE_LABEL)]
    downloads = [n.name for n in by_role(more, pyatspi.ROLE_PUSH_BUTTON) if n.name != "OK"]
    if len(downloads) != 7 or len(set(downloads)) != 7:
        faults.append("download buttons named %r" % downloads)
    for name in downloads:
        title = name[len("Download Here: "):]
        if not name.startswith("Download Here: ") or title not in titles:
            faults.append("download button %r is not named by a program's title" % name)
    boxes = [n.name for n in by_role(more, pyatspi.ROLE_TEXT)]
    if len(boxes) != 7 or len(set(boxes)) != 7 or not all(boxes):
        faults.append("description boxes named %r" % boxes)
    return faults


def main():
    if sys.argv[1:2] == ["settings"]:
        faults = check_settings(int(sys.argv[2]), int(sys.argv[3]))
    elif sys.argv[1:2] == ["more-software"]:
        faults = check_more_software()
    else:
        fail(["usage: screen_reader_check.py settings WIDTH HEIGHT | more-software"])
    if faults:
        fail(faults)
    print("ok")


main()
