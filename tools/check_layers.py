#!/usr/bin/env python3
"""Fails when a lower layer reaches up: the kit into a screen, the non-UI code into the UI or the app,
or a layer below the UI into one above it. Run by the build; prints each offending line."""
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
src = os.path.join(root, "src")
ui = os.path.join(src, "ui")
problems = []


def files(folder, exts):
    for base, _, names in os.walk(folder):
        for n in names:
            if n.endswith(exts):
                yield os.path.join(base, n)


# Every header and QML type of the UI, by the folder that owns it.
owner = {}
for path in files(ui, (".h", ".qml")):
    rel = os.path.relpath(path, ui)
    folder = rel.split(os.sep)[0]
    name = os.path.basename(path)
    owner[name] = folder
    if name.endswith(".qml"):
        owner[name[:-4]] = folder
    if name.endswith(".h"):
        for m in re.finditer(r"QML_(?:NAMED_)?ELEMENT(?:\((\w+)\))?", open(path, encoding="utf-8").read()):
            cls = re.search(r"class\s+(\w+)\s*:\s*public", open(path, encoding="utf-8").read())
            owner[m.group(1) or (cls.group(1) if cls else "")] = folder

include = re.compile(r'#include\s+"([^"]+)"')
for path in files(os.path.join(ui, "kit"), (".h", ".cpp", ".qml")):
    text = open(path, encoding="utf-8").read()
    rel = os.path.relpath(path, root)
    if path.endswith(".qml"):
        for word in set(re.findall(r"\b([A-Z]\w+)\s*\{", text)):
            if owner.get(word, "kit") != "kit":
                problems.append(f"{rel}: uses {word} of ui/{owner[word]}")
    else:
        for inc in include.findall(text):
            if owner.get(os.path.basename(inc), "kit") != "kit":
                problems.append(f"{rel}: includes {inc} of ui/{owner[os.path.basename(inc)]}")

ui_headers = {n for n, f in owner.items() if n.endswith(".h")}
# What each layer below the UI may include, besides itself.
below = {"model": (), "platform": (), "api": ("model", "platform"), "service": ("api", "model", "platform"),
         "state": ("service", "api", "model", "platform")}
for layer, allowed in below.items():
    for path in files(os.path.join(src, layer), (".h", ".cpp")):
        rel = os.path.relpath(path, root)
        for inc in include.findall(open(path, encoding="utf-8").read()):
            top = inc.split("/")[0] if "/" in inc else None
            if inc.startswith(("ui/", "app/")) or os.path.basename(inc) in ui_headers:
                problems.append(f"{rel}: includes {inc} above its layer")
            elif top in below and top != layer and top not in allowed:
                problems.append(f"{rel}: includes {inc} of {top}, which {layer} may not use")

for p in problems:
    print(p)
print(f"layers: {len(problems)} problem(s)")
sys.exit(1 if problems else 0)
