#!/usr/bin/python3
"""Prints the items in a running application's views and menus (table cells, list items, menu
items), one a line, as a screen reader sees them over AT-SPI: "selected" or "-", a blank, the
item's name.
  ViewItems.py APPLICATION_NAME"""
import sys

import pyatspi

ITEMS = (pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_MENU_ITEM)


def items(accessible, depth=0):
    if accessible is None or depth > 40:
        return
    try:
        state = accessible.getState()
        if accessible.getRole() in ITEMS:
            yield state.contains(pyatspi.STATE_SELECTED), accessible.name
        children = list(accessible)
    except Exception:  # an object that went away meanwhile
        return
    for child in children:
        yield from items(child, depth + 1)


for application in pyatspi.Registry.getDesktop(0):
    if application is not None and application.name == sys.argv[1]:
        for selected, name in items(application):
            print("selected" if selected else "-", name)
        sys.exit(0)
sys.exit(f"no application named {sys.argv[1]}")
