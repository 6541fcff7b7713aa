# Prints, a line each, the rows that the running program's file list shows, read over AT-SPI as
# a screen reader reads them, for the end-to-end test; exits 1 when no such list is found.
import sys

import pyatspi


def file_list(node, depth=0):
    """The list named "Рисунки" below node, or None."""
    if node is None or depth > 12:
        return None
    try:
        if node.getRoleName() == "list" and node.name == "Рисунки":
            return node
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return None
    for child in children:
        found = file_list(child, depth + 1)
        if found is not None:
            return found
    return None


desktop = pyatspi.Registry.getDesktop(0)
for i in range(desktop.childCount):
    app = desktop.getChildAtIndex(i)
    if app is not None and app.name == "jpgresize":
        rows = file_list(app)
        if rows is not None:
            for k in range(rows.childCount):
                print(rows.getChildAtIndex(k).name)
            sys.exit(0)
sys.exit(1)
