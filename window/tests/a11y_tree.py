#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads the running Tintora window's accessibility tree over AT-SPI and checks it.

    a11y_tree.py FORUM_AT_START FORUM_AFTER_TYPING TYPE_COMMAND

Every control has its role and its name (the caption of its label); both memos give
their text through the text interface, the forum code box exactly the renderer's
forum code (FORUM_AT_START); after TYPE_COMMAND (a shell command that types "Z" at
the end of the input box) the forum code box gives FORUM_AFTER_TYPING.
"""
import subprocess
import sys
import time

import pyatspi

# (role, name) of every control a reader must find.
EXPECTED = [
    ("frame", "Tintora"),
    ("text", "文字"),
    ("color chooser", "起始色"),
    ("color chooser", "结束色"),
    ("text", "论坛代码"),
    ("push button", "复制"),
    ("link", "Norvale"),
    ("label", "出品"),
    ("progress bar", ""),
]
PANE_NAME = "预览"


def find_app(deadline):
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == "tintora" and app.childCount > 0:
                return app
        time.sleep(0.5)
    return None


def walk(node, depth=0):
    yield node
    if depth > 40:
        return
    for child in node:
        if child is not None:
            yield from walk(child, depth + 1)


def text_of(node):
    try:
        t = node.queryText()
    except NotImplementedError:
        return None
    return t.getText(0, t.characterCount)


def named(app, role, name):
    return [n for n in walk(app) if n.getRoleName() == role and n.name == name]


def main():
    forum_start = open(sys.argv[1], "rb").read().decode("utf-8")
    forum_typed = open(sys.argv[2], "rb").read().decode("utf-8")
    type_command = sys.argv[3]

    app = find_app(time.time() + 60)
    if app is None:
        print("a11y: no application named tintora on the accessibility bus", file=sys.stderr)
        return 1
    nodes = list(walk(app))
    print("a11y: %d accessible objects" % len(nodes))
    failures = []
    for role, name in EXPECTED:
        if not named(app, role, name):
            failures.append("no %s named %r" % (role, name))
    if not [n for n in nodes if n.name == PANE_NAME]:
        failures.append("nothing named %r (the preview pane)" % PANE_NAME)

    memo1 = named(app, "text", "文字")
    if memo1:
        got = text_of(memo1[0])
        if got is None or got.replace("\r\n", "\n") != "Tintora\nTest\n":
            failures.append("文字 gives %r" % got)

    def forum_code():
        found = named(app, "text", "论坛代码")
        return text_of(found[0]) if found else None

    def forum_code_once(expected):
        """The forum code box's text once it equals expected, or as it is after 20 s."""
        deadline = time.time() + 20
        got = forum_code()
        while got != expected and time.time() < deadline:
            time.sleep(0.2)
            got = forum_code()
        return got

    got = forum_code_once(forum_start)
    if got != forum_start:
        failures.append("论坛代码 gives %r..., not the renderer's %r..." % (
            (got or "")[:80], forum_start[:80]))
    else:
        print("a11y: the forum code box gives the renderer's forum code (%d characters)" % len(got))

    subprocess.run(["bash", "-c", type_command], check=True)
    got = forum_code_once(forum_typed)
    if got != forum_typed:
        failures.append("after typing, 论坛代码 gives %r..." % (got or "")[-80:])
    else:
        print("a11y: after typing, the forum code box follows (%d characters)" % len(got))

    for n in nodes:
        print("  %s %r" % (n.getRoleName(), n.name), file=sys.stderr if failures else sys.stdout)
    if failures:
        for f in failures:
            print("a11y: " + f, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
