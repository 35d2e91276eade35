"""Small helpers shared by the data modules of the command knowledge generator."""

COMMANDS = []   # every command description, in file order
RECIPES = []    # every recipe, in file order
MAIN = set()    # names of the documented commands (usage, options and examples)


def _options(text):
    result = []
    for line in text.strip().splitlines():
        line = line.strip()
        if not line:
            continue
        flag, sep, desc = line.partition(" :: ")
        assert sep, "option line without ' :: ': " + line
        result.append({"flag": flag.strip(), "description": desc.strip()})
    return result


def _lines(text):
    return [line.strip() for line in text.strip().splitlines() if line.strip()]


def doc(name, description, usage, options, examples):
    """A documented command: usage line, options ("flag :: text" lines) and example lines."""
    COMMANDS.append({
        "name": name,
        "description": description,
        "usage": usage,
        "options": _options(options),
        "examples": _lines(examples),
    })
    MAIN.add(name)


def brief(name, description, usage=None, examples=None):
    """A command known by its one-line description, sometimes with a usage line."""
    entry = {"name": name, "description": description}
    if usage:
        entry["usage"] = usage
    if examples:
        entry["examples"] = _lines(examples)
    COMMANDS.append(entry)


def recipe(command, title, intents, keywords=""):
    """A ready-made command line; intents one per line, keywords separated by commas."""
    RECIPES.append({
        "command": command,
        "title": title,
        "intents": _lines(intents),
        "keywords": [k.strip() for k in keywords.split(",") if k.strip()],
    })
