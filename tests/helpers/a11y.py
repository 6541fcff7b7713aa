# Reads the running program over AT-SPI, as a screen reader does, for the end-to-end tests.
#   a11y.py window FOLDER  checks the main window: a frame with its title; every control that
#                          takes the focus has a role and a name; the drive selector says what it
#                          chooses; the file list says that it takes several rows; the folder rows
#                          are named by their folders, FOLDER's last among them and selected; the
#                          limit fields' arrows are named and take no focus.
#   a11y.py focus          prints the role and the name of what has the focus now.
#   a11y.py progress       prints the progress box's bar value, its maximum, the box's title, the
#                          name of what has the focus in it, and whether its button is "enabled".
# Exits 1 with what is wrong, 2 when the program is not on the bus yet.
import os
import sys

import pyatspi

TITLE = "Изменение размера группы JPG рисунков"


def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return []


def walk(node, depth=0):
    """node and everything below it, rows of lists included."""
    if node is None or depth > 16:
        return
    yield node
    for child in children(node):
        yield from walk(child, depth + 1)


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def program():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app is not None and app.name == "jpgresize":
            return app
    sys.exit(2)


def frames(app):
    return [w for w in children(app) if w is not None]


def focused(app):
    """The control that has the focus: the innermost one marked so (a limit field and its edit
    both are), a list's row counting as its list (a list keeps its current row marked when the
    focus leaves)."""
    found = None
    for node in walk(app):
        if node.getRoleName() != "list item" and "focused" in states(node):
            found = node
    return found


def check_window(folder):
    app = program()
    wrong = []
    main = [w for w in frames(app) if w.name == TITLE]
    if not main:
        sys.exit(2)
    main = main[0]
    if main.getRoleName() != "frame":
        wrong.append(f"the main window is a {main.getRoleName()!r}, not a frame")
    named = {}
    arrows = []
    for node in walk(main):
        role = node.getRoleName()
        # A limit field's arrows take no focus, as a spin control's, and say which way they go.
        if role == "push button" and "focusable" not in states(node):
            arrows.append(node.name)
        if role == "list item" or node.parent is None or node.parent.getRoleName() == "combo box":
            continue
        if "focusable" not in states(node):
            continue
        if not role or role == "unknown":
            wrong.append(f"a control without a role: {node.name!r}")
        if not node.name:
            wrong.append(f"a {role} without a name")
        named.setdefault(role, []).append(node)
    if sorted(arrows) != sorted(["Больше", "Меньше"] * 2):
        wrong.append(f"the limit fields' arrows are {arrows}")
    combos = named.get("combo box", [])
    if len(combos) != 1:
        wrong.append(f"{len(combos)} drive selectors")
    elif combos[0].description != "Диск" and not any(
        r.getRelationType() == pyatspi.RELATION_LABELLED_BY for r in combos[0].getRelationSet()
    ):
        wrong.append(f"the drive selector says only {combos[0].name!r}")
    lists = {node.name: node for node in named.get("list", [])}
    files, folders = lists.get("Рисунки"), lists.get("Папки")
    if files is None or folders is None:
        wrong.append(f"the lists are {sorted(lists)}")
    else:
        if "multiselectable" not in states(files):
            wrong.append("the file list does not say that it takes several rows")
        rows = children(folders)
        names = [row.name for row in rows]
        if any(n != n.strip() for n in names):
            wrong.append(f"folder rows named with spaces: {names}")
        selected = [row.name for row in rows if "selected" in states(row)]
        if selected != [os.path.basename(folder.rstrip("/"))]:
            wrong.append(f"the selected folder row is {selected}, the folder {folder}")
    buttons = sorted(node.name for node in named.get("push button", []))
    if buttons != sorted(["Изменить размер", "Выделить все", "Снять отметку со всех"]):
        wrong.append(f"the buttons are {buttons}")
    fields = sorted(node.name for node in named.get("text", []))
    if fields != sorted(["Новая ширина:", "Новая высота:"]):
        wrong.append(f"the fields are {fields}")
    if wrong:
        print("\n".join(wrong))
        sys.exit(1)
    print("read as a screen reader reads it: " + ", ".join(sorted(named)))


def print_focus():
    node = focused(program())
    if node is None:
        sys.exit(2)
    print(f"{node.getRoleName()}\t{node.name}")


def print_progress():
    app = program()
    for box in frames(app):
        if not box.name.startswith("Изменено рисунков: "):
            continue
        nodes = list(walk(box))
        bars = [n for n in nodes if n.getRoleName() == "progress bar"]
        buttons = [n for n in nodes if n.getRoleName() == "push button"]
        if bars and buttons:
            value = bars[0].queryValue()
            button = focused(box)
            enabled = "enabled" if "enabled" in states(buttons[0]) else "disabled"
            print(
                f"{int(value.currentValue)}\t{int(value.maximumValue)}\t{box.name}\t"
                f"{button.name if button is not None else ''}\t{enabled}"
            )
            return
    sys.exit(2)


if __name__ == "__main__":
    what = sys.argv[1]
    if what == "window":
        check_window(sys.argv[2])
    elif what == "focus":
        print_focus()
    elif what == "progress":
        print_progress()
    else:
        sys.exit(f"unknown: {what}")
