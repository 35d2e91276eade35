# Quillora's local shell integration, sourced at the end of the generated .zshrc.
#
# It reports to the terminal with OSC 1337 sequences whose value is the session's nonce (read
# from descriptor QUILLORA_OSC_NONCE_FD), a colon and the payload:
#   QuilloraPrompt=   the exit status of the last command, before each prompt
#   QuilloraCommand=  the submitted line, just before it runs (percent-encoded)
#   CurrentCommand=   the line being edited, whenever it changed (percent-encoded)
# and the working directory as OSC 7, written together with the prompt report: the terminal
# takes an OSC 7 only when the signed prompt report follows it directly, since any program
# can print one. It writes the history to QUILLORA_HISTORY_FILE in zsh's extended format,
# loads QUILLORA_AUTOSUGGESTIONS_FILE when set, and keeps that plugin's grey suggestion off
# while the file QUILLORA_SUGGESTION_PANEL_FLAG exists.
#
# It only adds to the user's set-up: hooks go through add-zsh-hook and add-zle-hook-widget,
# every function runs under `emulate -L zsh`, and the user's prompt is left alone.

[[ -o interactive ]] || return 0
(( ${+__quillora_integration_loaded} )) && return 0
typeset -g __quillora_integration_loaded=1

# Put back the ZDOTDIR that the user's own start-up files chose (the generated files kept
# ours only so that this script would load).
if (( ${+quillora_user_zdotdir} )); then
  if [[ -n "${quillora_user_zdotdir}" ]]; then
    export ZDOTDIR="${quillora_user_zdotdir}"
  else
    unset ZDOTDIR
  fi
  unset quillora_user_zdotdir
fi
unset quillora_startup_dir

# The nonce was read from descriptor QUILLORA_OSC_NONCE_FD by the generated .zshenv, before
# the user's files ran; a bootstrap sourced some other way reads it here. It is never taken
# from the environment. Only a sandboxed session's askpass helper gets it exported.
if [[ -z "${__quillora_nonce-}" && ${QUILLORA_OSC_NONCE_FD-} == [3-9] ]]; then
  typeset -g __quillora_nonce=
  IFS= read -r -t 1 -u ${QUILLORA_OSC_NONCE_FD} __quillora_nonce 2>/dev/null
  { exec {QUILLORA_OSC_NONCE_FD}<&- } 2>/dev/null
fi
typeset -g __quillora_nonce="${__quillora_nonce-}"
unset QUILLORA_OSC_NONCE_FD
if [[ -z "${SSH_ASKPASS_REQUIRE-}" || "${SSH_ASKPASS-}" != */quillora_askpass.zsh ]]; then
  unset QUILLORA_OSC_NONCE
elif [[ -n "${__quillora_nonce}" ]]; then
  export QUILLORA_OSC_NONCE="${__quillora_nonce}"
fi
# The other helpers stay readable by the generated start-up files but are no longer handed to
# the programs the session runs.
for __quillora_variable in QUILLORA_BOOTSTRAP QUILLORA_HISTORY_FILE QUILLORA_AUTOSUGGESTIONS_FILE \
    QUILLORA_ORIGINAL_ZDOTDIR QUILLORA_SUGGESTION_PANEL_FLAG; do
  (( ${+parameters[$__quillora_variable]} )) && typeset -g +x "$__quillora_variable"
done
unset __quillora_variable
typeset -g __quillora_last_reported_line
unset __quillora_last_reported_line

# Every byte outside [A-Za-z0-9._~/-] as %XX.
__quillora_percent_encode() {
  emulate -L zsh
  setopt extended_glob no_multibyte
  REPLY="${1//(#m)[^A-Za-z0-9._~\/-]/%${(l:2::0:)$(( [##16] #MATCH ))}}"
}

# One integration message: key and payload, signed with the nonce.
__quillora_report() {
  emulate -L zsh
  [[ -n "${__quillora_nonce}" ]] || return 0
  builtin printf '\033]1337;%s=%s:%s\007' "$1" "${__quillora_nonce}" "$2"
}

__quillora_precmd() {
  local exit_status=$?
  emulate -L zsh
  unset __quillora_last_reported_line
  [[ -n "${__quillora_nonce}" ]] || return 0
  local REPLY
  __quillora_percent_encode "${PWD}"
  # The directory and the prompt report in one write, so no other output comes between them.
  builtin printf '\033]7;file://%s%s\007\033]1337;QuilloraPrompt=%s:%s\007' \
    "${HOST}" "${REPLY}" "${__quillora_nonce}" "${exit_status}"
}

__quillora_preexec() {
  emulate -L zsh
  local line="${1:-$3}" REPLY
  __quillora_percent_encode "${line}"
  __quillora_report QuilloraCommand "${REPLY}"
}

# Runs before every redraw of the line, so at least once per key: it does the least it can.
# An unchanged line returns before anything else; a changed one is encoded and reported inline
# (what __quillora_percent_encode and __quillora_report do, without their two calls).
__quillora_line_changed() {
  [[ ${+__quillora_last_reported_line} == 1 && "${BUFFER}" == "${__quillora_last_reported_line}" ]] && return 0
  emulate -L zsh -o extended_glob -o no_multibyte
  typeset -g __quillora_last_reported_line="${BUFFER}"
  [[ -n "${__quillora_nonce}" ]] || return 0
  local line="${BUFFER//(#m)[^A-Za-z0-9._~\/-]/%${(l:2::0:)$(( [##16] #MATCH ))}}"
  builtin print -rn -- $'\e]1337;CurrentCommand='"${__quillora_nonce}:${line}"$'\a'
}

__quillora_install() {
  emulate -L zsh
  autoload -Uz add-zsh-hook add-zle-hook-widget
  add-zsh-hook precmd __quillora_precmd
  add-zsh-hook preexec __quillora_preexec
  add-zle-hook-widget zle-line-init __quillora_line_changed
  # The redraw hook is the line editor's widget itself while nobody else has one: the
  # dispatcher of add-zle-hook-widget costs more than the hook. A hook added later through
  # add-zle-hook-widget keeps this one, as the first of its list.
  if (( ${+widgets[zle-line-pre-redraw]} )); then
    add-zle-hook-widget zle-line-pre-redraw __quillora_line_changed
  else
    zle -N zle-line-pre-redraw __quillora_line_changed
  fi
}
__quillora_install
unfunction __quillora_install

# History: every shell of the application shares one file, in the extended format, each line
# appended as soon as it is entered.
if [[ -n "${QUILLORA_HISTORY_FILE-}" ]]; then
  HISTFILE="${QUILLORA_HISTORY_FILE}"
  (( HISTSIZE >= 10000 )) || HISTSIZE=10000
  (( SAVEHIST >= 10000 )) || SAVEHIST=10000
  setopt extended_history
  [[ -o share_history || -o inc_append_history_time ]] || setopt inc_append_history
fi

# The suggestions plugin we load ourselves gets settings that keep each key cheap (a user's own
# copy, loaded earlier, keeps the user's): no suggestion is looked for past
# ZSH_AUTOSUGGEST_BUFFER_MAX_SIZE characters (a pasted script would be matched against the whole
# history on every key), and its widgets are bound once rather than again at every prompt. A
# suggestion is looked for in the line editor itself, not in a subshell forked for every key
# (the plugin's asynchronous mode, which it turns on by itself): with a history of 10,000
# lines the fork costs more than the search, and the echo waits for the fork all the same.
if [[ -n "${QUILLORA_AUTOSUGGESTIONS_FILE-}" && -r "${QUILLORA_AUTOSUGGESTIONS_FILE}" ]] \
    && (( ! ${+functions[_zsh_autosuggest_start]} )); then
  (( ${+ZSH_AUTOSUGGEST_BUFFER_MAX_SIZE} )) || typeset -g ZSH_AUTOSUGGEST_BUFFER_MAX_SIZE=100
  (( ${+ZSH_AUTOSUGGEST_MANUAL_REBIND} )) || typeset -g ZSH_AUTOSUGGEST_MANUAL_REBIND=1
  typeset -g __quillora_user_async=${+ZSH_AUTOSUGGEST_USE_ASYNC}
  source "${QUILLORA_AUTOSUGGESTIONS_FILE}"
  (( __quillora_user_async )) || unset ZSH_AUTOSUGGEST_USE_ASYNC
  unset __quillora_user_async
fi

# The terminal's suggestion panel and zsh-autosuggestions' grey inline suggestion never show at
# once: while the panel is switched on (the application keeps the file named by
# QUILLORA_SUGGESTION_PANEL_FLAG), the grey suggestion is off through the plugin's own switch,
# and from the prompt after the panel is switched off it is back. One the user switched off
# stays off.
if [[ -n "${QUILLORA_SUGGESTION_PANEL_FLAG-}" ]]; then
  typeset -g __quillora_suggestion_panel_flag="${QUILLORA_SUGGESTION_PANEL_FLAG}"
  __quillora_follow_suggestion_panel() {
    emulate -L zsh
    if [[ -e "${__quillora_suggestion_panel_flag}" ]]; then
      (( ${+_ZSH_AUTOSUGGEST_DISABLED} )) || typeset -g _ZSH_AUTOSUGGEST_DISABLED __quillora_autosuggest_paused=1
    elif (( ${+__quillora_autosuggest_paused} )); then
      unset _ZSH_AUTOSUGGEST_DISABLED __quillora_autosuggest_paused
    fi
  }
  add-zsh-hook precmd __quillora_follow_suggestion_panel
  __quillora_follow_suggestion_panel
fi
