#!/usr/bin/env bash
# Suggestions while typing, in the real application on an X server (run it under xvfb-run):
#   - a private HOME whose shell history (the file the application's shells write) holds
#     "git checkout feature/login" among other commands;
#   - typing "git ch" shows the prediction panel with "git checkout" from that history; Tab
#     accepts it, a blank brings the next word, Tab accepts "git checkout feature/login";
#   - the shell's line holds the completed command and it has not run: it is printed by a
#     command put in front of it, and the history gains no new checkout line;
#   - the model trained from the history is saved as ngram_model.json, mode 0600;
#   - "# list files" shows the panel of found commands with ls among its rows.
#
# Usage: suggestions.sh PATH/TO/quillora
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

history=$XDG_DATA_HOME/Quillora/history/zsh_history
mkdir -p "$(dirname "$history")"
{
  t=1700000000
  for line in 'git status' 'git checkout feature/login' 'ls -la' 'git checkout feature/login' \
    'make 2>&1 | tee build.log' 'git status' 'git checkout feature/login' 'git commit -m "fix the login"'; do
    t=$((t + 60))
    printf ': %d:0;%s\n' "$t" "$line"
  done
} >"$history"
checkouts() { grep -c ';git checkout feature/login$' "$history" || true; }
before=$(checkouts)

panel_shows() { write_state && grep -qF '"id" : "suggestion-panel"' "$state" && grep -qF -- "$1" "$state"; }
panel_hidden() { write_state && ! grep -qF '"id" : "suggestion-panel"' "$state"; }

e2e_start_app
# The shell is ready once it has reported its first prompt line (an empty edit).
xdotool type --delay 60 'git ch'
wait_for 30 "the prediction panel with git checkout" panel_shows '"text" : "git checkout"'
settled_screenshot suggestions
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

e2e_quit
e2e_pass
