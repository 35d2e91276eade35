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


# The kinds of harm a command or recipe can do, for the optional "destructive" field. The
# search offers such an entry only for a request that asks for that kind of action.
DESTRUCTIVE_KINDS = {"delete", "discard", "kill", "prune", "vacuum"}


def _mark(entry, destructive):
    if destructive:
        assert destructive in DESTRUCTIVE_KINDS, "unknown destructive kind %r" % destructive
        entry["destructive"] = destructive
    return entry


def doc(name, description, usage, options, examples, destructive=None):
    """A documented command: usage line, options ("flag :: text" lines) and example lines.
    `destructive` names the harm it does (delete, discard, kill, prune, vacuum)."""
    COMMANDS.append(_mark({
        "name": name,
        "description": description,
        "usage": usage,
        "options": _options(options),
        "examples": _lines(examples),
    }, destructive))
    MAIN.add(name)


def brief(name, description, usage=None, examples=None, destructive=None):
    """A command known by its one-line description, sometimes with a usage line."""
    entry = {"name": name, "description": description}
    if usage:
        entry["usage"] = usage
    if examples:
        entry["examples"] = _lines(examples)
    COMMANDS.append(_mark(entry, destructive))


def recipe(command, title, intents, keywords="", destructive=None):
    """A ready-made command line; intents one per line, keywords separated by commas.
    `destructive` names the harm the line does (delete, discard, kill, prune, vacuum)."""
    RECIPES.append(_mark({
        "command": command,
        "title": title,
        "intents": _lines(intents),
        "keywords": [k.strip() for k in keywords.split(",") if k.strip()],
    }, destructive))
