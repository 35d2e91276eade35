#!/usr/bin/env bash
# Suggestions while typing, in the real application on an X server (run it under xvfb-run):
#   - a private HOME whose shell history (the file the application's shells write) holds
#     "git checkout feature/login" among other commands;
#   - typing "git ch" shows the prediction panel with "git checkout" from that history; Tab
#     accepts it, a blank brings the next word, Tab accepts "git checkout feature/login";
#   - the shell's line holds the completed command and it has not run: it is printed by a
#     command put in front of it, and the history gains no new checkout line;
#   - the model trained from the history is saved as ngram_model.json, mode 0600;
#   - "# list files" shows the panel of found commands with ls among its rows; "# delete a
#     folder" offers rm marked with a warning sign, "# how much free disk space do i have" no
#     row that deletes;
#   - zsh-autosuggestions' grey text stays off while the panel shows;
#   - a quoted word typed up to a blank is continued, never repeated;
#   - with Tab acceptance off, Tab goes to zsh's completion and the panel leaves the screen to
#     the completion question.
#
# Usage: suggestions.sh PATH/TO/quillora
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

history=$XDG_DATA_HOME/Quillora/history/zsh_history
mkdir -p "$(dirname "$history")"
{
  t=1700000000
  for line in 'ls /usr/bin/env' 'git status' 'git checkout feature/login' 'ls -la' 'git checkout feature/login' \
    'make 2>&1 | tee build.log' 'git status' 'git checkout feature/login' 'git commit -m "fix the login"'; do
    t=$((t + 60))
    printf ': %d:0;%s\n' "$t" "$line"
  done
} >"$history"
checkouts() { grep -c ';git checkout feature/login$' "$history" || true; }
before=$(checkouts)

panel_shows() { write_state && grep -qF '"id" : "suggestion-panel"' "$state" && grep -qF -- "$1" "$state"; }
panel_hidden() { write_state && ! grep -qF '"id" : "suggestion-panel"' "$state"; }
# The text of a widget of the last window state.
widget_text() { jq -r --arg id "$1" 'first(.widgets[] | select(.id == $id)) | .text' "$state"; }
terminal_shows() { write_state && widget_text terminal-view | grep -qF -- "$1"; }

e2e_start_app
# The shell is ready once it has reported its first prompt line (an empty edit).
xdotool type --delay 60 'git ch'
wait_for 30 "the prediction panel with git checkout" panel_shows '"text" : "git checkout"'
settled_screenshot suggestions
# zsh-autosuggestions would write the rest of the newest "git ch..." line in grey after the
# caret; while the panel shows, it does not.
write_state
if widget_text terminal-view | grep -qF 'git checkout feature/login'; then
  fail "the shell's grey suggestion shows beside the panel"
fi
xdotool key Tab
wait_for 30 "the panel to close after accepting" panel_hidden
# The model learned from the history is kept for the next start, readable by the user alone.
model=$XDG_DATA_HOME/Quillora/ngram_model.json
wait_for 30 "the saved model" test -s "$model"
[ "$(stat -c %a "$model")" = 600 ] || fail "the saved model is not private: $(stat -c %a "$model")"
xdotool type --delay 60 ' '
wait_for 30 "the next word from the history" panel_shows 'git checkout feature/login'
xdotool key Tab
wait_for 30 "the panel to close after the second accept" panel_hidden

# Put a printing command in front of the line and run that: the shell's line comes back.
xdotool key ctrl+a
xdotool type --delay 40 'print -r -- '
xdotool key Return
wait_for 30 "the completed line printed by the shell" grep -qF ';print -r -- git checkout feature/login' "$history"
[ "$(checkouts)" = "$before" ] || fail "the accepted command ran"

# A "#" request.
xdotool type --delay 60 '# list files'
wait_for 30 "the search panel with ls" sh -c "'$app' --write-ui-state '$state' && grep -q '\"id\" : \"semantic-suggestion-panel\"' '$state' && grep -qE '\"text\" : \"(.*\\\\n)?ls — ' '$state'"
# The documentation of the last line (git checkout) closes 0.5 s after the "#" line began.
wait_for 30 "the documentation card to close" sh -c "'$app' --write-ui-state '$state' && ! grep -q man-page-popover '$state'"
settled_screenshot suggestions_search
xdotool key Escape
wait_for 30 "the search panel to close on Escape" sh -c "'$app' --write-ui-state '$state' && ! grep -q semantic-suggestion-panel '$state'"

# A request to delete offers rm with its warning mark; a harmless one offers nothing that deletes.
xdotool key ctrl+u
semantic_rows() { write_state && widget_text semantic-suggestion-panel; }
semantic_row_starts() { semantic_rows | grep -q -- "^$1"; }
xdotool type --delay 60 '# delete a folder'
wait_for 30 "rm marked as destructive" semantic_row_starts '⚠ rm '
settled_screenshot suggestions_destructive
xdotool key ctrl+u
xdotool type --delay 60 '# how much free disk space do i have'
wait_for 30 "the search panel with df" semantic_row_starts 'df '
if semantic_rows | grep -q '^⚠'; then
  fail "a harmless request was offered a destructive row: $(semantic_rows)"
fi
xdotool key Escape ctrl+u

# A quoted word typed up to a blank is continued inside its quotes; nothing of the line repeats.
xdotool type --delay 40 'print -r -- "hello world"'
xdotool key Return
wait_for 30 "the quoted command in the history" grep -qF ';print -r -- "hello world"' "$history"
xdotool type --delay 60 'print -r -- "hello '
wait_for 30 "the row that closes the quoted word" panel_shows '"text" : "print -r -- \"hello world\""'
if widget_text suggestion-panel | grep -qF '"hello "'; then
  fail "a row repeats the typed word: $(widget_text suggestion-panel)"
fi
xdotool key Escape ctrl+u
e2e_quit

# With Tab acceptance off, Tab reaches zsh's completion; the panel leaves its question alone.
python3 - "$XDG_CONFIG_HOME/Quillora/defaults.json" <<'PY'
import json, os, sys
path = sys.argv[1]
root = json.load(open(path)) if os.path.exists(path) else {"version": 1, "values": {}}
root.setdefault("values", {})["autocompleteAcceptsWithTab"] = {"type": "bool", "value": False}
json.dump(root, open(path, "w"))
os.chmod(path, 0o600)
PY
e2e_start_app
xdotool type --delay 60 'ls /usr/bin/'
wait_for 30 "the prediction panel for the folder" panel_shows '"text" : "ls /usr/bin/env'
xdotool key Tab
wait_for 30 "zsh's completion question" terminal_shows 'do you wish to see all'
wait_for 30 "the panel to leave the question alone" panel_hidden
settled_screenshot suggestions_completion_question
xdotool key n
xdotool key ctrl+u
e2e_quit
e2e_pass
