#!/usr/bin/env python3
"""Writes the shipped command knowledge: commands.json, command_recipes.json and
semantic_vocabulary.json in resources/.

The data lives in the modules beside this script. Run it after changing them:
    python3 tools/command_knowledge/generate.py
It refuses to write files that break the formats the application reads."""

import ast
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import model  # noqa: E402
import commands_files, commands_system, commands_network, commands_git, commands_dev, commands_more  # noqa: E402,F401
import recipes_files, recipes_system, recipes_dev, recipes_more  # noqa: E402,F401
from vocabulary import VOCABULARY  # noqa: E402

RESOURCES = os.path.join(HERE, "..", "..", "resources")


def fail(message):
    sys.exit("generate.py: " + message)


def check_commands():
    seen = {}
    for entry in model.COMMANDS:
        name = entry["name"]
        if not name or name != name.strip() or "  " in name or len(name.split(" ")) > 4:
            fail("bad command name %r" % name)
        if name.lower() in seen:
            fail("duplicate command name %r" % name)
        seen[name.lower()] = entry
        if not entry["description"].strip():
            fail("empty description for %r" % name)
        if entry.get("destructive", "delete") not in model.DESTRUCTIVE_KINDS:
            fail("command %r has an unknown destructive kind" % name)
        if name in model.MAIN:
            if not entry["usage"] or not entry["options"] or not entry["examples"]:
                fail("documented command %r lacks usage, options or examples" % name)


def check_recipes():
    seen = set()
    for r in model.RECIPES:
        if r["command"] in seen:
            fail("duplicate recipe %r" % r["command"])
        seen.add(r["command"])
        if not r["title"] or not r["intents"] or not r["keywords"]:
            fail("recipe %r lacks title, intents or keywords" % r["command"])
        if r.get("destructive", "delete") not in model.DESTRUCTIVE_KINDS:
            fail("recipe %r has an unknown destructive kind" % r["command"])


def check_vocabulary():
    source = open(os.path.join(HERE, "vocabulary.py"), encoding="utf-8").read()
    tree = ast.parse(source)
    keys = [k.value for node in ast.walk(tree) if isinstance(node, ast.Dict) for k in node.keys]
    repeated = sorted({k for k in keys if keys.count(k) > 1})
    if repeated:
        fail("vocabulary keys given twice: %s" % ", ".join(repeated))
    for key, related in VOCABULARY.items():
        if key != key.lower() or key != key.strip() or "  " in key:
            fail("vocabulary key %r must be lowercase words separated by single spaces" % key)
        if re.search(r"[^a-z0-9 ]", key):
            fail("vocabulary key %r holds characters the request cleaning removes" % key)
        if not related or any(not t or t != t.lower() for t in related):
            fail("vocabulary entry %r needs lowercase related terms" % key)


def write(name, value):
    path = os.path.normpath(os.path.join(RESOURCES, name))
    with open(path, "w", encoding="utf-8") as f:
        json.dump(value, f, ensure_ascii=False, indent=2)
        f.write("\n")
    return path


def main():
    check_commands()
    check_recipes()
    check_vocabulary()
    os.makedirs(RESOURCES, exist_ok=True)
    write("commands.json", {"commands": model.COMMANDS})
    write("command_recipes.json", {"version": 1, "recipes": model.RECIPES})
    write("semantic_vocabulary.json", {"version": 1, "vocabulary": VOCABULARY})
    print("%d commands (%d documented), %d recipes, %d vocabulary keys"
          % (len(model.COMMANDS), len(model.MAIN), len(model.RECIPES), len(VOCABULARY)))


if __name__ == "__main__":
    main()
