#!/usr/bin/python3
"""Prints the accessible tree of a running application, as a screen reader sees it over AT-SPI:
one line per object, indented by depth, with its role, its name in quotes, then "text=" and its
text where it has one, and "labelled-by=" the name of its label where a label names it.
  AccessibleTree.py APPLICATION_NAME"""
import sys

import pyatspi


def describe(accessible):
    line = f'{accessible.getRoleName()} "{accessible.name}"'
    try:
        text = accessible.queryText()
        line += " text=" + repr(text.getText(0, text.characterCount))
    except NotImplementedError:
        pass
    for relation in accessible.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                line += f' labelled-by="{relation.getTarget(i).name}"'
    return line


def dump(accessible, depth):
    print("  " * depth + describe(accessible))
    for child in accessible:
        if child is not None:
            dump(child, depth + 1)


for application in pyatspi.Registry.getDesktop(0):
    if application is not None and application.name == sys.argv[1]:
        dump(application, 0)
        sys.exit(0)
sys.exit(f"no application named {sys.argv[1]}")
