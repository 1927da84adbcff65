#!/usr/bin/python3
"""Prints the names of the items selected in a running application's views (table cells and
list items), one a line, as a screen reader sees them over AT-SPI.
  SelectedItems.py APPLICATION_NAME"""
import sys

import pyatspi

ITEMS = (pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_LIST_ITEM)


def selected(accessible, depth=0):
    if accessible is None or depth > 40:
        return
    try:
        state = accessible.getState()
        if accessible.getRole() in ITEMS and state.contains(pyatspi.STATE_SELECTED):
            yield accessible.name
        children = list(accessible)
    except Exception:  # an object that went away meanwhile
        return
    for child in children:
        yield from selected(child, depth + 1)


for application in pyatspi.Registry.getDesktop(0):
    if application is not None and application.name == sys.argv[1]:
        for name in selected(application):
            print(name)
        sys.exit(0)
sys.exit(f"no application named {sys.argv[1]}")
