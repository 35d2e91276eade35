#!/usr/bin/env bash
# End-to-end run of the git history and the folder opener in the real application:
#   - a session in a real temporary repository shows the git button in its tree's header;
#   - the button opens the history popover with the repository's commits (a subject holding
#     "|" whole), and the footer "Last 50 commits";
#   - "quillora --open-folder A B" against the running copy opens two sessions in A and B, and
#     the same folder spelled twice opens once;
#   - a launch naming only a file answers "Quillora can only open folders." with status 1;
#   - "cmake --install" puts the executable, its resources and the desktop entries in place.
#
# Usage: git_history.sh PATH/TO/quillora BUILD-FOLDER
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
build=${2:-}

widget_count() { jq --arg id "$1" '[.widgets[] | select(.id == $id)] | length' "$state"; }
focus_terminal() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --window "$window" $((WIDTH - 200)) $((HEIGHT - 120)) click 1
}

repo="$work/Sample Repo"
mkdir -p "$repo"
(
  cd "$repo"
  git init -q .
  git config user.name "Ada Lovelace"
  git config user.email ada@example.org
  for i in 1 2 3; do git commit -q --allow-empty -m "Commit number $i"; done
  git commit -q --allow-empty -m "Parse a | b without splitting"
)

e2e_start_app
wait_for 30 "the codebase panel" state_has '"id" : "codebase-root-name"'
focus_terminal
xdotool type --delay 30 "cd '$repo'"
xdotool key Return
wait_for 30 "the repository's tree header" has_widget codebase-root-name "Sample Repo"
wait_for 30 "the git button" has_widget codebase-git-history-button

click_widget codebase-git-history-button
wait_for 30 "the commits in the popover" has_widget git-commit-message "Parse a | b without splitting"
[ "$(widget_count git-commit-row)" -eq 4 ] || fail "the popover does not list four commits"
# The state the last wait wrote.
in_state() { [ -n "$(widget_json "$@")" ]; }
in_state git-commit-author "Ada Lovelace" || fail "no author in the popover"
in_state git-history-footer "Last 50 commits" || fail "no footer"
in_state git-history-repo-name "Sample Repo" || fail "no repository name"
e2e_screenshot git_history
# A click elsewhere closes it.
focus_terminal
popover_gone() { write_state && [ -z "$(widget_json git-history-popover)" ]; }
wait_for 30 "the popover to close" popover_gone

# Folders opened from outside, against the running copy.
mkdir -p "$work/one" "$work/two"
"$app" --open-folder "$work/one" "$work/./two/" "$work/one/" || fail "the folder launch exited with status $?"
wait_for 30 "two new sessions" has_sessions 3
grep -qF "\"currentDirectoryPath\" : \"$work/one\"" "$sessions" || fail "no session in one"
grep -qF "\"currentDirectoryPath\" : \"$work/two\"" "$sessions" || fail "no session in two"

# A request that names only a file is refused by the launch itself.
touch "$work/plain.txt"
status=0
"$app" --open-folder "$work/plain.txt" 2>"$work/refused.txt" || status=$?
[ "$status" -eq 1 ] || fail "a file-only request exited with status $status"
grep -qF "Quillora can only open folders." "$work/refused.txt" || fail "no refusal text"

e2e_quit
has_sessions 3 || fail "sessions were lost on quit"

# The install tree.
if [ -n "$build" ] && [ -f "$build/CMakeCache.txt" ]; then
  prefix="$work/prefix"
  cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
  [ -x "$prefix/bin/quillora" ] || fail "no installed executable"
  [ -f "$prefix/share/quillora/quillora_bootstrap.zsh" ] || fail "no installed resources"
  [ -f "$prefix/share/quillora/commands.json" ] || fail "no installed command descriptions"
  entry="$prefix/share/applications/quillora.desktop"
  grep -q '^Exec=quillora --open-folder %F$' "$entry" || fail "the desktop entry does not open folders"
  grep -q '^MimeType=inode/directory;$' "$entry" || fail "the desktop entry does not take folders"
  action="$prefix/share/kio/servicemenus/quillora-open-folder.desktop"
  grep -q '^Name=Open in Quillora$' "$action" || fail "no file-manager action"
  if ls "$prefix/share/quillora/"*.desktop >/dev/null 2>&1; then fail "desktop entries among the resources"; fi
fi
e2e_pass
