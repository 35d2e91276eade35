#!/bin/zsh
# Quillora's SSH_ASKPASS program for sandboxed sessions.
#
# ssh runs it with the question as its argument when it needs a password, a passphrase or a
# confirmation. It asks the Quillora window that hosts the session through the terminal: it
# makes a FIFO "qx-askpass." plus eight letters or digits in TMPDIR, prints
#
#     ESC ] 1337 ; QuilloraAskpass=<nonce>:<kind>;<FIFO name>;<question in base64> BEL
#
# on the terminal (kind "secret", "text" or "confirm"), and reads one line from the FIFO:
# "1<answer>" hands the answer to ssh on standard output, "0" (cancelled or denied) fails.
# The FIFO is removed in every case.
#
# QUILLORA_OSC_NONCE  the launch nonce the application expects (required)
# TMPDIR              a folder of this user that nobody else may enter (required)
# QUILLORA_ASKPASS_TIMEOUT  seconds to wait for the answer, 600 when unset

emulate -R zsh
setopt no_unset pipe_fail
zmodload -F zsh/stat b:zstat || exit 1

local nonce=${QUILLORA_OSC_NONCE-}
local folder=${TMPDIR-}
local timeout=${QUILLORA_ASKPASS_TIMEOUT:-600}
local question=${1-}
# Nothing this script starts needs them.
unset QUILLORA_OSC_NONCE QUILLORA_ASKPASS_TIMEOUT

[[ -n $nonce ]] || { print -ru2 -- "quillora_askpass: no Quillora session to ask"; exit 1 }
[[ $timeout == <1-> ]] || timeout=600

# The FIFO goes only into a private folder of ours.
while [[ $folder == ?*/ ]]; do folder=${folder%/}; done
local -a folder_mode folder_owner
if [[ -z $folder || ! -d $folder || -L $folder ]] \
    || ! zstat -L -A folder_mode +mode -- $folder \
    || ! zstat -L -A folder_owner +uid -- $folder \
    || (( folder_owner[1] != EUID || (folder_mode[1] & 8#077) != 0 )); then
  print -ru2 -- "quillora_askpass: TMPDIR is not a private folder"
  exit 1
fi

# What is asked. ssh marks confirmations and notices; a question it wants typed out (the
# host-key question) ends in "(yes/no...)"; anything else is a secret.
local kind=secret
case ${SSH_ASKPASS_PROMPT-} in
  confirm) kind=confirm ;;
  none)
    # A notice ("Confirm user presence for key ..."): show it and let ssh go on.
    print -r -- "$question" > /dev/tty 2>/dev/null || print -ru2 -- "$question"
    exit 0 ;;
  *) [[ $question == *'(yes/no'* ]] && kind=text ;;
esac

local alphabet=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789
local name fifo=
local -i attempt byte
for attempt in 1 2 3 4 5; do
  name=qx-askpass.
  for byte in $(od -An -N8 -tu1 /dev/urandom); do
    name+=${alphabet[byte % 62 + 1]}
  done
  if command mkfifo -m 600 -- $folder/$name 2>/dev/null; then
    fifo=$folder/$name
    break
  fi
done
[[ -n $fifo ]] || { print -ru2 -- "quillora_askpass: could not make a reply pipe"; exit 1 }

cleanup() { command rm -f -- $fifo }
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

# Opened for reading and writing, so the open does not wait for the application, and the
# application's non-blocking open finds a reader while we wait.
local -i reply_fd
exec {reply_fd}<>$fifo

local encoded
encoded=$(print -rn -- "$question" | command base64 -w0)
local request=$'\e]1337;QuilloraAskpass='"$nonce:$kind;$name;$encoded"$'\a'
if ! { print -rn -- "$request" > /dev/tty } 2>/dev/null; then
  print -rn -- "$request" >&2
fi

local line
IFS= read -r -t $timeout -u $reply_fd line || exit 1
exec {reply_fd}<&-

[[ $line == 1* ]] || exit 1
print -r -- "${line#1}"
