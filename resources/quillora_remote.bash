__qx_saved_shopt=$(builtin shopt -p expand_aliases interactive_comments 2>/dev/null)
builtin shopt -u expand_aliases
builtin shopt -s interactive_comments
# Quillora's remote shell integration for bash.
#
# The loader line evaluates this text in the user's own interactive shell, after the payload
# has set __qx_key (the integration key, which names this shell level in every message) and
# __qx_boot (echoed once in the "ready" message). It defines __qx_op, which the application
# types as hidden operation lines ("ls", "dl", "recv"), and hooks the prompt, directory changes
# and command starts. Everything it reports is one OSC 1337 sequence:
#
#     ESC ] 1337;QuilloraR=<key>;<kind>;<name>=<value>;... BEL
#
# Rules kept throughout:
# - The user's shell stays theirs: their PROMPT_COMMAND, DEBUG trap, options and exit status
#   are kept; options are changed only inside functions (local -) or subshells.
# - The key is never exported, never printed outside a message and never passed to another
#   program as an argument (other users can read argument lists).
# - Free texts are percent-encoded: every byte outside [A-Za-z0-9._~/-] becomes %XX.
# - Every OSC body stays below 8,192 bytes; content travels as base64 pieces.
# - Only POSIX tools and base64 run here.
# The first three lines above switch alias expansion off while the rest is read (an alias for
# a word used here must not change it) and comments on; the user's settings come back at the
# end.

builtin export -n __qx_key __qx_boot 2>/dev/null

__qx_esc=$'\033'
__qx_bel=$'\007'
__qx_max_body=8000
__qx_piece=6144
__qx_max_entries=20000
__qx_trap='[ -z "${__qx_armed-}" ] || { __qx_armed=; __qx_debug; }'
__qx_pre_entry='${__qx_key:+__qx_pre}'
__qx_post_entry='${__qx_key:+__qx_post}'

# Options that our functions switch off for their own duration: tracing would print the key,
# errexit and nounset would end the user's shell on our tests. "local -" needs bash 4.4.
if (( BASH_VERSINFO[0] > 4 || (BASH_VERSINFO[0] == 4 && BASH_VERSINFO[1] >= 4) )); then
    __qx_localopts='builtin local -; builtin set +euxf +o pipefail'
else
    __qx_localopts=':'
fi

# Percent-encodes $1 into REPLY.
__qx_enc() {
    local LC_ALL=C s=$1 out= safe h
    while [ -n "$s" ]; do
        safe=${s%%[!A-Za-z0-9._~/-]*}
        out+=$safe
        s=${s:${#safe}}
        [ -n "$s" ] || break
        builtin printf -v h '%%%02X' "'${s:0:1}"
        out+=$h
        s=${s:1}
    done
    REPLY=$out
}

# Prints the message of kind $1 with the fields $2...; fails, printing nothing, when the body
# would be too long.
__qx_send() {
    local body="1337;QuilloraR=${__qx_key};$1" field
    shift
    for field in "$@"; do
        body+=";$field"
    done
    local LC_ALL=C
    [ "${#body}" -lt "$__qx_max_body" ] || return 1
    builtin printf '%s]%s%s' "$__qx_esc" "$body" "$__qx_bel"
}

# Reads standard input as bytes and prints them as base64 pieces, one message each, behind
# the message prefix $1 (ESC "]1337;QuilloraR=" key ";" kind ";op=" id ";d="). The prefix
# reaches awk through the pipe, not as an argument. Pieces are cut at multiples of four
# characters of one base64 text, so each piece decodes by itself.
__qx_pieces() {
    {
        builtin printf '%s\n' "$1"
        command base64 | command tr -d '\r\n' | command fold -w "$__qx_piece"
    } | command awk 'NR == 1 { p = $0; next } { printf "%s%s\007", p, $0 }'
}

# Decodes the base64 text $1 into REPLY; fails for anything but a non-empty result.
__qx_decode() {
    REPLY=
    local LC_ALL=C out
    case $1 in '' | *[!A-Za-z0-9+/=]*) return 1 ;; esac
    out=$(builtin printf '%s' "$1" | command base64 "$__qx_b64d" 2>/dev/null && builtin printf x) || return 1
    case $out in *x) ;; *) return 1 ;; esac
    REPLY=${out%x}
    [ -n "$REPLY" ]
}

# Removes the newest history entry when it matches the pattern $1, so that the lines the
# application types stay out of the user's history.
__qx_forget() {
    local line number
    line=$(unset HISTTIMEFORMAT; builtin history 1 2>/dev/null)
    case $line in *$1*) ;; *) return 0 ;; esac
    line=${line#"${line%%[! ]*}"}
    number=${line%%[!0-9]*}
    [ -z "$number" ] || builtin history -d "$number" 2>/dev/null
    return 0
}

# --- Prompt, directory and command reports ---------------------------------------------------

# First in PROMPT_COMMAND: keeps the exit status of the user's command (and passes it on).
__qx_pre() {
    __qx_status=$?
    return "$__qx_status"
}

# Last in PROMPT_COMMAND, right before the prompt is drawn.
__qx_post() {
    local status=${__qx_status:-0}
    builtin eval "$__qx_localopts"
    if [ "$PWD" != "${__qx_cwd-}" ]; then
        __qx_cwd=$PWD
        __qx_enc "$PWD"
        __qx_send cwd "p=$REPLY"
    fi
    __qx_send prompt "st=$status"
    __qx_hist=$HISTCMD
    __qx_armed=1
    return "$status"
}

# True when $1 is one of the commands that PROMPT_COMMAND runs.
__qx_is_prompt_command() {
    local entry
    for entry in "${PROMPT_COMMAND[@]}"; do
        entry=" ${entry//[;$'\n']/ } "
        case $entry in *" $1 "*) return 0 ;; esac
    done
    return 1
}

# From the DEBUG trap, before the first command after a prompt: reports the command line. A
# line that went into the history is reported whole; one that did not (ignorespace) as the
# command bash is about to run.
__qx_debug() {
    builtin eval "$__qx_localopts"
    local command=$BASH_COMMAND line
    case $command in *__qx_*) return 0 ;; esac
    __qx_is_prompt_command "$command" && return 0
    if [ "$HISTCMD" = "${__qx_hist-}" ]; then
        line=$(unset HISTTIMEFORMAT; builtin history 1 2>/dev/null)
        line=${line#"${line%%[! ]*}"}
        line=${line#"${line%%[!0-9]*}"}
        line=${line#\*}
        command=${line#  }
    fi
    local LC_ALL=C
    command=${command:0:2600}
    __qx_enc "$command"
    __qx_send exec "c=$REPLY"
    return 0
}

# --- Operations ------------------------------------------------------------------------------

# __qx_op KIND ID ARGS...: runs one operation the application asked for. The user's last exit
# status is kept.
__qx_op() {
    local __qx_keep=$?
    builtin eval "$__qx_localopts"
    __qx_forget '__qx_op '
    case ${2-} in '' | *[!0-9a-f]*) return "$__qx_keep" ;; esac
    case $1:$# in
        ls:3) __qx_list "$2" "$3" ;;
        dl:3) __qx_download "$2" "$3" ;;
        recv:4) __qx_receive "$2" "$3" "$4" ;;
    esac
    return "$__qx_keep"
}

# The listing records of folder $1: "kind/name" each followed by NUL, with a record
# "#/total=N" when the folder holds more entries than are listed. Runs in a pipeline's
# subshell, so its option changes end with it.
__qx_records() {
    # GLOBIGNORE goes first: unsetting it switches dotglob off.
    unset GLOBIGNORE
    set +f
    builtin shopt -s nullglob dotglob
    builtin shopt -u failglob nocaseglob 2>/dev/null
    local -a names=("$1"/*) pairs=()
    local entry kind
    for entry in "${names[@]:0:$__qx_max_entries}"; do
        if [ -L "$entry" ]; then
            if [ -d "$entry" ]; then kind=L; else kind=l; fi
        elif [ -d "$entry" ]; then
            kind=d
        elif [ -f "$entry" ]; then
            if [ -x "$entry" ]; then kind=x; else kind=f; fi
        else
            kind=o
        fi
        pairs+=("$kind" "${entry##*/}")
    done
    [ "${#pairs[@]}" -eq 0 ] || builtin printf '%s/%s\0' "${pairs[@]}"
    [ "${#names[@]}" -le "$__qx_max_entries" ] || builtin printf '#/total=%d\0' "${#names[@]}"
}

__qx_list() {
    local id=$1 dir status=ok
    if ! __qx_decode "$2"; then
        __qx_send ls "op=$id" "p=" "st=failed"
        __qx_send lse "op=$id"
        return
    fi
    dir=$REPLY
    if [ ! -e "$dir" ]; then
        status=missing
    elif [ ! -d "$dir" ]; then
        status=notdir
    elif [ ! -r "$dir" ] || [ ! -x "$dir" ]; then
        status=denied
    fi
    __qx_enc "$dir"
    __qx_send ls "op=$id" "p=$REPLY" "st=$status" || return
    if [ "$status" = ok ]; then
        __qx_records "$dir" | __qx_pieces "${__qx_esc}]1337;QuilloraR=${__qx_key};lsd;op=$id;d="
    fi
    __qx_send lse "op=$id"
    __qx_send done "op=$id"
}

__qx_download() {
    local id=$1 file status=ok size=
    if ! __qx_decode "$2"; then
        __qx_send dl "op=$id" "p=" "st=failed"
        return
    fi
    file=$REPLY
    if [ ! -e "$file" ]; then
        status=missing
    elif [ -d "$file" ]; then
        status=isdir
    elif [ ! -f "$file" ]; then
        status=notfile
    elif [ ! -r "$file" ]; then
        status=denied
    elif ! size=$(command wc -c < "$file" 2>/dev/null); then
        status=failed
    fi
    __qx_enc "$file"
    if [ "$status" != ok ]; then
        __qx_send dl "op=$id" "p=$REPLY" "st=$status"
        return
    fi
    __qx_send dl "op=$id" "p=$REPLY" "st=ok" "size=$((size))" || return
    __qx_pieces "${__qx_esc}]1337;QuilloraR=${__qx_key};dld;op=$id;d=" < "$file"
    __qx_send dle "op=$id"
    __qx_send done "op=$id"
}

# Receives an upload of exactly $3 bytes for the file at the base64 path $2. The data is
# decoded into a private temporary file; the target is written only when the byte count
# matches, so a cancelled or broken upload leaves it untouched. Writing into the existing file
# keeps its mode, owner and links.
__qx_receive() {
    local id=$1 count=$3 target= folder status=ok p=
    __qx_decode "$2" && target=$REPLY || status=failed
    case $count in '' | *[!0-9]* | 0?*) status=failed ;; esac
    case $target in
        */*) folder=${target%/*}; folder=${folder:-/} ;;
        *) folder=. ;;
    esac
    if [ "$status" != ok ]; then
        :
    elif [ -d "$target" ]; then
        status=isdir
    elif [ -L "$target" ] && [ ! -e "$target" ]; then
        status=notfile
    elif [ -e "$target" ] && [ ! -f "$target" ]; then
        status=notfile
    elif [ ! -e "$folder" ]; then
        status=missing
    elif [ ! -d "$folder" ]; then
        status=notdir
    elif [ -e "$target" ]; then
        [ -w "$target" ] || status=denied
    elif [ ! -w "$folder" ] || [ ! -x "$folder" ]; then
        status=denied
    fi
    __qx_enc "$target"
    p=$REPLY

    local temp= attempt
    if [ "$status" = ok ]; then
        local base=${TMPDIR:-/tmp}
        [ -w "$folder" ] && [ -x "$folder" ] && base=$folder
        for attempt in 1 2 3 4 5 6 7 8; do
            temp="$base/.quillora-upload.$$.$RANDOM$RANDOM"
            (umask 077; set -C; : > "$temp") 2>/dev/null && break
            temp=
        done
        [ -n "$temp" ] || status=failed
    fi
    if [ "$status" != ok ]; then
        __qx_send rr "op=$id" "p=$p" "st=$status"
        __qx_send done "op=$id"
        return
    fi

    (
        tty_mode=$(command stty -g 2>/dev/null)
        builtin trap 'command stty "$tty_mode" 2>/dev/null; command rm -f -- "$temp"; exit 130' INT TERM HUP
        # Byte by byte, not line by line: while a terminal reads lines with echo off (as at a
        # password prompt), sshd answers every write into it with a message of the same size
        # to mask the typing, and a write of more than 256 KiB makes a message that the ssh
        # client refuses, which ends the connection. Uploads also run at half the speed then.
        command stty -echo -icanon min 1 time 0 2>/dev/null
        if ! __qx_send rr "op=$id" "p=$p" "st=ready"; then
            # Too long to report: the application sends nothing, so nothing is read.
            command stty "$tty_mode" 2>/dev/null
            command rm -f -- "$temp"
            exit
        fi
        command awk '$0 == "." { exit } { print }' | command base64 "$__qx_b64d" >| "$temp" 2>/dev/null
        decoded=$?
        command stty "$tty_mode" 2>/dev/null
        received=$(command wc -c < "$temp" 2>/dev/null)
        if [ "$decoded" -ne 0 ] || [ "$((received))" != "$count" ]; then
            status=corrupt
        elif ! command cat -- "$temp" >| "$target"; then
            status=failed
        fi
        command rm -f -- "$temp"
        __qx_send ul "op=$id" "p=$p" "st=$status"
        __qx_send done "op=$id"
    )
}

# --- Installation ------------------------------------------------------------------------------

# Puts __qx_pre first and __qx_post last in PROMPT_COMMAND, keeping the user's own commands
# (a string or, from bash 5.1, an array) and dropping ours from an earlier install. The entries
# expand to nothing where the integration is not loaded: a PROMPT_COMMAND that the user
# exported reaches shells started from this one, which have no __qx_ functions. (A test such
# as [ -n "$__qx_key" ] would change $? before __qx_pre could keep it.)
__qx_hook_prompt() {
    local entry pre=$__qx_pre_entry post=$__qx_post_entry
    local -a kept=()
    if [[ $(builtin declare -p PROMPT_COMMAND 2>/dev/null) == "declare -a"* ]]; then
        for entry in "${PROMPT_COMMAND[@]}"; do
            [ "$entry" = "$pre" ] || [ "$entry" = "$post" ] || kept+=("$entry")
        done
        PROMPT_COMMAND=("$pre" "${kept[@]}" "$post")
    else
        entry=${PROMPT_COMMAND-}
        entry=${entry#"$pre"$'\n'}
        entry=${entry%$'\n'"$post"}
        PROMPT_COMMAND=$pre$'\n'$entry$'\n'$post
    fi
}

# Runs __qx_debug before the first command after a prompt, ahead of the user's own DEBUG trap
# ($1, as "trap -p" printed it; functions cannot read it themselves).
__qx_hook_debug() {
    local prior=$1
    if [ -n "$prior" ]; then
        prior=${prior#trap -- }
        prior=${prior% DEBUG}
        builtin eval "prior=$prior"
        prior=${prior#"$__qx_trap"}
        prior=${prior#; }
    fi
    builtin trap -- "$__qx_trap${prior:+; $prior}" DEBUG
}

__qx_install() {
    local prior_debug=$1
    builtin eval "$__qx_localopts"
    if builtin printf 'eA==' | command base64 -d >/dev/null 2>&1; then
        __qx_b64d=-d
    else
        __qx_b64d=-D
    fi
    __qx_hook_prompt
    __qx_hook_debug "$prior_debug"
    __qx_forget 'QuilloraRL='

    local user host rows=1 shown u h home cwd
    user=$(command id -un 2>/dev/null) || user=${USER-}
    host=${HOSTNAME:-$(command uname -n 2>/dev/null)}
    if (( BASH_VERSINFO[0] > 4 || (BASH_VERSINFO[0] == 4 && BASH_VERSINFO[1] >= 4) )); then
        shown=${PS1@P}
    else
        shown=${PS1//\\n/$'\n'}
    fi 2>/dev/null
    shown=${shown//[!$'\n']/}
    rows=$(( ${#shown} + 1 ))
    __qx_enc "$user"; u=$REPLY
    __qx_enc "$host"; h=$REPLY
    __qx_enc "$HOME"; home=$REPLY
    __qx_enc "$PWD"; cwd=$REPLY
    __qx_cwd=$PWD
    __qx_send ready "op=$__qx_boot" "sh=bash" "ver=$BASH_VERSION" "u=$u" "host=$h" "home=$home" "cwd=$cwd" "ph=$rows" ||
        __qx_send ready "op=$__qx_boot" "sh=bash" "ver=$BASH_VERSION" "u=$u" "host=$h" "home=" "ph=$rows"
}

__qx_install "$(builtin trap -p DEBUG)"
builtin eval "$__qx_saved_shopt"
unset __qx_saved_shopt
