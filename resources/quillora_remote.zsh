() {
emulate -L zsh
setopt no_aliases interactive_comments
typeset +x __qx_key __qx_boot 2>/dev/null
local __qx_body
IFS= read -r -d '' __qx_body <<'__QX_SCRIPT_END__'
# Quillora's remote shell integration for zsh.
#
# The loader line evaluates this file in the user's own interactive shell, after the payload
# has set __qx_key (the integration key, which names this shell level in every message) and
# __qx_boot (echoed once in the "ready" message). The few lines above read the rest of the
# file as one text and evaluate it with aliases off (a user's alias, global ones included,
# must not change a word of it) and comments on, inside a function so that those options end
# with it.
#
# It defines __qx_op, which the application types as hidden operation lines ("ls", "dl",
# "recv"), and hooks the prompt, directory changes and command starts through the hook arrays,
# next to the user's own hooks. Everything it reports is one OSC 1337 sequence:
#
#     ESC ] 1337;QuilloraR=<key>;<kind>;<name>=<value>;... BEL
#
# Rules kept throughout:
# - Every function starts with "emulate -LR zsh", so the user's options neither change our
#   code nor are changed by it (tracing, which would print the key, is off in there).
# - The key is never exported, never printed outside a message and never passed to another
#   program as an argument (other users can read argument lists).
# - Free texts are percent-encoded: every byte outside [A-Za-z0-9._~/-] becomes %XX.
# - Every OSC body stays below 8,192 bytes; content travels as base64 pieces.
# - Only POSIX tools and base64 run here.

typeset -g __qx_max_body=8000 __qx_piece=6144 __qx_max_entries=20000

# Percent-encodes $1 into REPLY.
__qx_enc() {
    emulate -LR zsh
    setopt no_multibyte
    local s=$1 out= safe
    while [[ -n $s ]]; do
        safe=${s%%[^A-Za-z0-9._~/-]*}
        out+=$safe
        s=${s[$(( ${#safe} + 1 )),-1]}
        [[ -n $s ]] || break
        out+=%${(l:2::0:)$(( [##16] #s ))}
        s=${s[2,-1]}
    done
    typeset -g REPLY=$out
}

# Prints the message of kind $1 with the fields $2...; fails, printing nothing, when the body
# would be too long.
__qx_send() {
    emulate -LR zsh
    setopt no_multibyte
    local body="1337;QuilloraR=${__qx_key};$1" field
    shift
    for field in "$@"; do
        body+=";$field"
    done
    (( ${#body} < __qx_max_body )) || return 1
    builtin print -rn -- $'\e]'"$body"$'\a'
}

# Reads standard input as bytes and prints them as base64 pieces, one message each, behind
# the message prefix $1 (ESC "]1337;QuilloraR=" key ";" kind ";op=" id ";d="). The prefix
# reaches awk through the pipe, not as an argument. Pieces are cut at multiples of four
# characters of one base64 text, so each piece decodes by itself.
__qx_pieces() {
    emulate -LR zsh
    {
        builtin print -r -- "$1"
        command base64 | command tr -d '\r\n' | command fold -w $__qx_piece
    } | command awk 'NR == 1 { p = $0; next } { printf "%s%s\007", p, $0 }'
}

# Decodes the base64 text $1 into REPLY; fails for anything but a non-empty result.
__qx_decode() {
    emulate -LR zsh
    typeset -g REPLY=
    local out
    [[ -n $1 && $1 != *[^A-Za-z0-9+/=]* ]] || return 1
    out=$(builtin print -rn -- "$1" | command base64 $__qx_b64d 2>/dev/null && builtin print -rn x) || return 1
    [[ $out == *x ]] || return 1
    REPLY=${out%x}
    [[ -n $REPLY ]]
}

# --- Prompt, directory and command reports ---------------------------------------------------

# Last in precmd_functions, right before the prompt is drawn.
__qx_precmd() {
    local exit_status=$?
    emulate -LR zsh
    if [[ $PWD != ${__qx_cwd-} ]]; then
        typeset -g __qx_cwd=$PWD
        __qx_enc "$PWD"
        __qx_send cwd "p=$REPLY"
    fi
    __qx_send prompt "st=$exit_status"
    return $exit_status
}

# Reports the command line that is about to run (not our own operation lines).
__qx_preexec() {
    emulate -LR zsh
    setopt no_multibyte
    local line=${1:-$3}
    [[ ${3## #} == __qx_op\ * ]] && return 0
    __qx_enc "${line[1,2600]}"
    __qx_send exec "c=$REPLY"
    return 0
}

# Keeps the operation lines out of the history.
__qx_addhistory() {
    emulate -LR zsh
    [[ $1 == ' __qx_op '* ]] && return 1
    return 0
}

# --- Operations ------------------------------------------------------------------------------

# __qx_op KIND ID ARGS...: runs one operation the application asked for. The user's last exit
# status is kept.
__qx_op() {
    local keep=$?
    emulate -LR zsh
    [[ -n ${2-} && $2 != *[^0-9a-f]* ]] || return $keep
    case $1:$# in
        (ls:3) __qx_list "$2" "$3" ;;
        (dl:3) __qx_download "$2" "$3" ;;
        (recv:4) __qx_receive "$2" "$3" "$4" ;;
    esac
    return $keep
}

# The listing records of folder $1: "kind/name" each followed by NUL, with a record
# "#/total=N" when the folder holds more entries than are listed.
__qx_records() {
    emulate -LR zsh
    local -a names pairs
    local entry kind
    names=( "$1"/*(ND) )
    # Unquoted, an empty folder gives no words (quoted, it would give one empty word).
    for entry in ${names[1,__qx_max_entries]}; do
        if [[ -L $entry ]]; then
            if [[ -d $entry ]]; then kind='L'; else kind='l'; fi
        elif [[ -d $entry ]]; then
            kind='d'
        elif [[ -f $entry ]]; then
            if [[ -x $entry ]]; then kind='x'; else kind='f'; fi
        else
            kind='o'
        fi
        pairs+=( "$kind" "${entry##*/}" )
    done
    (( ${#pairs} == 0 )) || builtin printf '%s/%s\0' "${pairs[@]}"
    (( ${#names} <= __qx_max_entries )) || builtin printf '#/total=%d\0' ${#names}
}

__qx_list() {
    emulate -LR zsh
    local id=$1 dir status_word='ok'
    if ! __qx_decode "$2"; then
        __qx_send ls "op=$id" "p=" "st=failed"
        __qx_send lse "op=$id"
        return
    fi
    dir=$REPLY
    if [[ ! -e $dir ]]; then
        status_word='missing'
    elif [[ ! -d $dir ]]; then
        status_word='notdir'
    elif [[ ! -r $dir || ! -x $dir ]]; then
        status_word='denied'
    fi
    __qx_enc "$dir"
    __qx_send ls "op=$id" "p=$REPLY" "st=$status_word" || return
    if [[ $status_word == ok ]]; then
        __qx_records "$dir" | __qx_pieces $'\e'"]1337;QuilloraR=${__qx_key};lsd;op=$id;d="
    fi
    __qx_send lse "op=$id"
    __qx_send done "op=$id"
}

__qx_download() {
    emulate -LR zsh
    local id=$1 file status_word='ok' size=
    if ! __qx_decode "$2"; then
        __qx_send dl "op=$id" "p=" "st=failed"
        return
    fi
    file=$REPLY
    if [[ ! -e $file ]]; then
        status_word='missing'
    elif [[ -d $file ]]; then
        status_word='isdir'
    elif [[ ! -f $file ]]; then
        status_word='notfile'
    elif [[ ! -r $file ]]; then
        status_word='denied'
    elif ! size=$(command wc -c < "$file" 2>/dev/null); then
        status_word='failed'
    fi
    __qx_enc "$file"
    if [[ $status_word != ok ]]; then
        __qx_send dl "op=$id" "p=$REPLY" "st=$status_word"
        return
    fi
    __qx_send dl "op=$id" "p=$REPLY" "st=ok" "size=$(( size ))" || return
    __qx_pieces $'\e'"]1337;QuilloraR=${__qx_key};dld;op=$id;d=" < "$file"
    __qx_send dle "op=$id"
    __qx_send done "op=$id"
}

# Receives an upload of exactly $3 bytes for the file at the base64 path $2. The data is
# decoded into a private temporary file; the target is written only when the byte count
# matches, so a cancelled or broken upload leaves it untouched. Writing into the existing file
# keeps its mode, owner and links.
__qx_receive() {
    emulate -LR zsh
    local id=$1 count=$3 target= folder status_word='ok' p=
    __qx_decode "$2" && target=$REPLY || status_word='failed'
    [[ -n $count && $count != *[^0-9]* && $count != 0?* ]] || status_word='failed'
    if [[ $target == */* ]]; then
        folder=${target%/*}
        folder=${folder:-/}
    else
        folder=.
    fi
    if [[ $status_word != ok ]]; then
        :
    elif [[ -d $target ]]; then
        status_word='isdir'
    elif [[ -L $target && ! -e $target ]]; then
        status_word='notfile'
    elif [[ -e $target && ! -f $target ]]; then
        status_word='notfile'
    elif [[ ! -e $folder ]]; then
        status_word='missing'
    elif [[ ! -d $folder ]]; then
        status_word='notdir'
    elif [[ -e $target ]]; then
        [[ -w $target ]] || status_word='denied'
    elif [[ ! -w $folder || ! -x $folder ]]; then
        status_word='denied'
    fi
    __qx_enc "$target"
    p=$REPLY

    local temp= attempt base
    if [[ $status_word == ok ]]; then
        base=${TMPDIR:-/tmp}
        [[ -w $folder && -x $folder ]] && base=$folder
        for attempt in 1 2 3 4 5 6 7 8; do
            temp="$base/.quillora-upload.$$.$RANDOM$RANDOM"
            (umask 077; setopt no_clobber; : > "$temp") 2>/dev/null && break
            temp=
        done
        [[ -n $temp ]] || status_word='failed'
    fi
    if [[ $status_word != ok ]]; then
        __qx_send rr "op=$id" "p=$p" "st=$status_word"
        __qx_send done "op=$id"
        return
    fi

    (
        local tty_mode decoded received
        tty_mode=$(command stty -g 2>/dev/null)
        trap 'command stty "$tty_mode" 2>/dev/null; command rm -f -- "$temp"; exit 130' INT TERM HUP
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
        command awk '$0 == "." { exit } { print }' | command base64 $__qx_b64d >| "$temp" 2>/dev/null
        decoded=$?
        command stty "$tty_mode" 2>/dev/null
        received=$(command wc -c < "$temp" 2>/dev/null)
        if (( decoded != 0 )) || [[ $(( received )) != $count ]]; then
            status_word='corrupt'
        elif ! command cat -- "$temp" >| "$target"; then
            status_word='failed'
        fi
        command rm -f -- "$temp"
        __qx_send ul "op=$id" "p=$p" "st=$status_word"
        __qx_send done "op=$id"
    )
}

# --- Installation ------------------------------------------------------------------------------

__qx_install() {
    emulate -LR zsh
    if builtin print -rn 'eA==' | command base64 -d >/dev/null 2>&1; then
        typeset -g __qx_b64d=-d
    else
        typeset -g __qx_b64d=-D
    fi
    typeset -ga precmd_functions preexec_functions zshaddhistory_functions
    precmd_functions=( ${precmd_functions:#__qx_precmd} __qx_precmd )
    preexec_functions=( ${preexec_functions:#__qx_preexec} __qx_preexec )
    zshaddhistory_functions=( __qx_addhistory ${zshaddhistory_functions:#__qx_addhistory} )

    local user host shown rows u h home cwd
    user=$(command id -un 2>/dev/null) || user=${USER-}
    host=${HOST:-$(command uname -n 2>/dev/null)}
    shown=${(%)PS1}
    shown=${shown//[^$'\n']/}
    rows=$(( ${#shown} + 1 ))
    __qx_enc "$user"; u=$REPLY
    __qx_enc "$host"; h=$REPLY
    __qx_enc "$HOME"; home=$REPLY
    __qx_enc "$PWD"; cwd=$REPLY
    typeset -g __qx_cwd=$PWD
    __qx_send ready "op=$__qx_boot" "sh=zsh" "ver=$ZSH_VERSION" "u=$u" "host=$h" "home=$home" "cwd=$cwd" "ph=$rows" ||
        __qx_send ready "op=$__qx_boot" "sh=zsh" "ver=$ZSH_VERSION" "u=$u" "host=$h" "home=" "ph=$rows"
}
__QX_SCRIPT_END__
eval "$__qx_body"
}
__qx_install
