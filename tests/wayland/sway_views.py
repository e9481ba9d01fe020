"""Reads sway's tree (swaymsg -t get_tree -r) on standard input and prints one
line a view: type, app id, the client area's x, y, width and height in the
layout, whether it is full screen, its border (normal: with a title bar) and
the title, separated by tabs."""
import json
import sys


def views(node):
    if node.get("pid") is not None and node["type"] in ("con", "floating_con"):
        yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from views(child)


for view in views(json.load(sys.stdin)):
    rect, window = view["rect"], view["window_rect"]
    print("\t".join(str(value) for value in (
        view["type"], view.get("app_id") or "", rect["x"] + window["x"], rect["y"] + window["y"],
        window["width"], window["height"], int(view.get("fullscreen_mode", 0) != 0),
        view.get("border") or "", view.get("name") or "")))
