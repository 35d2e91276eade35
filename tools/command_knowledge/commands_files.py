"""Files, folders and text: coreutils, find, grep, sed, awk and friends."""
from model import doc, brief

doc("ls", "List the files and folders in a directory",
    "ls [options] [path...]",
    r"""
    -l :: long format: permissions, owner, size and modification time
    -a :: include hidden entries whose names start with a dot
    -A :: like -a but leave out . and ..
    -h :: with -l, print sizes as K, M, G
    -t :: sort by modification time, newest first
    -S :: sort by file size, largest first
    -r :: reverse the sort order
    -R :: list subdirectories recursively
    -1 :: one entry per line
    -d :: list a directory itself, not its contents
    --color=auto :: colour entries by type when writing to a terminal
    """,
    r"""
    ls -la
    ls -lhS ~/Downloads
    ls -lt | head
    ls -d */
    """)

doc("cd", "Change the shell's current working directory",
    "cd [directory]",
    r"""
    - :: go back to the previous directory
    ~ :: go to your home directory
    .. :: go up to the parent directory
    -P :: resolve symbolic links to the physical path
    """,
    r"""
    cd ~/projects
    cd ..
    cd -
    cd
    """)

doc("pwd", "Print the full path of the current working directory",
    "pwd [-L|-P]",
    r"""
    -L :: print the logical path, keeping symbolic links (default)
    -P :: print the physical path with symbolic links resolved
    """,
    r"""
    pwd
    pwd -P
    """)

doc("cp", "Copy files and directories",
    "cp [options] source... destination",
    r"""
    -r :: copy directories and everything inside them
    -a :: archive mode: recursive, keeping permissions, times, owners and links
    -i :: ask before overwriting an existing file
    -n :: never overwrite an existing file
    -u :: copy only when the source is newer than the destination
    -v :: print each file as it is copied
    -p :: keep mode, ownership and timestamps
    --parents :: recreate the source path under the destination folder
    """,
    r"""
    cp notes.txt notes.bak
    cp -r src/ backup/
    cp -av photos/ /mnt/usb/photos/
    cp -i *.conf /etc/myapp/
    """)

doc("mv", "Move or rename files and directories",
    "mv [options] source... destination",
    r"""
    -i :: ask before overwriting
    -n :: never overwrite an existing file
    -f :: overwrite without asking
    -v :: print each move
    -u :: move only when the source is newer
    -t DIR :: move all sources into DIR
    """,
    r"""
    mv draft.txt final.txt
    mv *.jpg ~/Pictures/
    mv -i report.pdf archive/
    """)

doc("rm", "Remove (delete) files and directories",
    "rm [options] file...",
    r"""
    -r :: remove directories and their contents recursively
    -f :: ignore missing files and never ask
    -i :: ask before every removal
    -I :: ask once before removing more than three files or recursing
    -v :: print each removed file
    -d :: remove empty directories
    --one-file-system :: stay on the file system of each argument when recursing
    """,
    r"""
    rm old.log
    rm -r build/
    rm -rf node_modules
    rm -i *.tmp
    """,
    destructive="delete")

doc("mkdir", "Create new directories (folders)",
    "mkdir [options] directory...",
    r"""
    -p :: create missing parent directories, no error if it exists
    -m MODE :: set the permissions of the new directory
    -v :: print each directory created
    """,
    r"""
    mkdir notes
    mkdir -p src/app/components
    mkdir -m 700 private
    """)

doc("rmdir", "Remove empty directories",
    "rmdir [options] directory...",
    r"""
    -p :: also remove each parent that becomes empty
    --ignore-fail-on-non-empty :: say nothing when a directory is not empty
    -v :: print each removed directory
    """,
    r"""
    rmdir emptydir
    rmdir -p a/b/c
    """,
    destructive="delete")

doc("touch", "Create an empty file or update a file's timestamps",
    "touch [options] file...",
    r"""
    -c :: do not create files that do not exist
    -a :: change only the access time
    -m :: change only the modification time
    -d TIME :: use TIME instead of now
    -r FILE :: copy the timestamps of FILE
    """,
    r"""
    touch README.md
    touch -d '2024-01-01 12:00' stamp
    touch -r original.txt copy.txt
    """)

doc("ln", "Create hard or symbolic links between files",
    "ln [options] target [link_name]",
    r"""
    -s :: make a symbolic (soft) link instead of a hard link
    -f :: replace an existing link
    -n :: treat a link to a directory as a normal file
    -r :: make the symbolic link relative to its location
    -v :: print each link made
    """,
    r"""
    ln -s /opt/tool/bin/tool ~/.local/bin/tool
    ln -sfn releases/v2 current
    ln data.csv data-hardlink.csv
    """)

doc("cat", "Print files to the terminal or join them together",
    "cat [options] [file...]",
    r"""
    -n :: number every output line
    -b :: number only non-blank lines
    -A :: show tabs, line ends and other invisible characters
    -s :: squeeze runs of blank lines into one
    """,
    r"""
    cat notes.txt
    cat part1 part2 > whole
    cat -A script.sh
    """)

doc("less", "Page through text one screen at a time, with search",
    "less [options] [file...]",
    r"""
    -N :: show line numbers
    -S :: chop long lines instead of wrapping
    -R :: show colour escape sequences as colours
    -i :: search without regard to case unless the pattern has capitals
    +F :: keep reading as the file grows, like tail -f
    """,
    r"""
    less /var/log/syslog
    less -R build.log
    journalctl | less -S
    """)

doc("head", "Print the first lines of files",
    "head [options] [file...]",
    r"""
    -n N :: print the first N lines (default 10)
    -n -N :: print all but the last N lines
    -c N :: print the first N bytes
    -q :: never print file name headers
    """,
    r"""
    head -n 20 data.csv
    head -c 512 image.bin | xxd
    ls -t | head -5
    """)

doc("tail", "Print the last lines of files, or follow them as they grow",
    "tail [options] [file...]",
    r"""
    -n N :: print the last N lines (default 10)
    -n +N :: print from line N onwards
    -f :: keep printing new lines as the file grows
    -F :: follow by name and retry when the file is rotated or recreated
    -c N :: print the last N bytes
    --pid=PID :: with -f, stop when process PID ends
    """,
    r"""
    tail -f /var/log/syslog
    tail -n 100 app.log
    tail -F logs/*.log
    tail -n +2 data.csv
    """)

doc("wc", "Count lines, words and bytes in files",
    "wc [options] [file...]",
    r"""
    -l :: count lines
    -w :: count words
    -c :: count bytes
    -m :: count characters
    -L :: print the length of the longest line
    """,
    r"""
    wc -l access.log
    find . -name '*.py' | wc -l
    wc -w essay.txt
    """)

doc("sort", "Sort lines of text",
    "sort [options] [file...]",
    r"""
    -n :: compare as numbers
    -h :: compare human-readable sizes such as 2K and 1G
    -r :: reverse the order
    -k N :: sort by field N
    -t SEP :: fields are separated by SEP
    -u :: output each distinct line only once
    -f :: ignore case
    -V :: natural sort of version numbers
    -o FILE :: write the result to FILE (may be the input)
    """,
    r"""
    sort names.txt
    sort -t, -k3 -n data.csv
    du -sh * | sort -h
    sort -u emails.txt -o emails.txt
    """)

doc("uniq", "Report or drop repeated adjacent lines",
    "uniq [options] [input [output]]",
    r"""
    -c :: prefix each line with the number of times it occurred
    -d :: print only lines that are repeated
    -u :: print only lines that are never repeated
    -i :: ignore case when comparing
    -f N :: skip the first N fields when comparing
    """,
    r"""
    sort access.log | uniq -c | sort -rn | head
    sort list.txt | uniq -d
    """)

doc("cut", "Cut out selected columns, fields or characters from each line",
    "cut [options] [file...]",
    r"""
    -d SEP :: use SEP as the field delimiter instead of tab
    -f LIST :: select fields, such as 1,3 or 2-4
    -c LIST :: select characters by position
    --complement :: keep everything except the selection
    -s :: skip lines without a delimiter
    """,
    r"""
    cut -d: -f1 /etc/passwd
    cut -d, -f2,4 data.csv
    cut -c1-8 hashes.txt
    """)

doc("tr", "Translate, squeeze or delete characters",
    "tr [options] set1 [set2]",
    r"""
    -d :: delete the characters in set1
    -s :: squeeze runs of the same character into one
    -c :: use the complement of set1
    """,
    r"""
    tr 'a-z' 'A-Z' < notes.txt
    tr -d '\r' < windows.txt > unix.txt
    echo "a  b   c" | tr -s ' '
    """)

doc("tee", "Copy standard input to files and to standard output",
    "tee [options] [file...]",
    r"""
    -a :: append to the files instead of overwriting
    -i :: ignore interrupt signals
    """,
    r"""
    make 2>&1 | tee build.log
    echo 'line' | sudo tee -a /etc/hosts
    """)

doc("chmod", "Change file permissions (mode)",
    "chmod [options] mode file...",
    r"""
    -R :: change files and directories recursively
    -v :: report every file processed
    -c :: report only files that really change
    +x :: make the file executable (symbolic mode)
    u=rw,go=r :: set owner read-write, group and others read-only
    755 :: numeric mode: rwx for owner, r-x for group and others
    """,
    r"""
    chmod +x deploy.sh
    chmod 600 ~/.ssh/id_ed25519
    chmod -R u+rwX,go-w project/
    chmod 755 /usr/local/bin/tool
    """)

doc("chown", "Change the owner and group of files",
    "chown [options] owner[:group] file...",
    r"""
    -R :: change recursively
    -v :: report every file processed
    -h :: change a symbolic link itself, not its target
    --reference=FILE :: copy the owner and group of FILE
    """,
    r"""
    sudo chown alice report.txt
    sudo chown -R www-data:www-data /var/www/site
    sudo chown $USER: ~/shared
    """)

doc("stat", "Show detailed status of a file: size, permissions, owner, timestamps",
    "stat [options] file...",
    r"""
    -c FORMAT :: print only the fields in FORMAT, such as %s for size
    -f :: show the file system instead of the file
    -L :: follow symbolic links
    -t :: terse one-line output
    """,
    r"""
    stat notes.txt
    stat -c '%a %U %n' *
    stat -f /
    """)

doc("file", "Determine the type of a file by looking at its contents",
    "file [options] file...",
    r"""
    -i :: print the MIME type and encoding
    -b :: leave out the file name
    -L :: follow symbolic links
    -z :: look inside compressed files
    """,
    r"""
    file download.bin
    file -i page.html
    file *
    """)

doc("find", "Search a directory tree for files by name, type, size, time and more",
    "find [path...] [tests] [actions]",
    r"""
    -name PATTERN :: match the file name with a shell pattern, such as '*.log'
    -iname PATTERN :: like -name, ignoring case
    -type f|d|l :: only regular files, directories or symbolic links
    -size +100M :: larger than 100 MB (use - for smaller, k/M/G for units)
    -mtime -7 :: modified within the last 7 days
    -mmin -30 :: modified within the last 30 minutes
    -maxdepth N :: descend at most N levels
    -empty :: empty files and directories
    -user NAME :: owned by user NAME
    -perm MODE :: with the given permission bits
    -not EXPR :: negate the following test
    -path PATTERN :: match the whole path
    -prune :: do not descend into a matched directory
    -delete :: delete every match
    -exec CMD {} + :: run a command on the matches
    -print0 :: separate results with NUL, for xargs -0
    """,
    r"""
    find . -name '*.log'
    find ~ -type f -size +500M
    find . -type f -mtime -1
    find /tmp -type f -name '*.tmp' -delete
    find . -type d -name node_modules -prune
    find . -name '*.sh' -exec chmod +x {} +
    """)

doc("xargs", "Build and run command lines from standard input",
    "xargs [options] [command [initial-arguments]]",
    r"""
    -0 :: items are separated by NUL characters (pair with find -print0)
    -n N :: use at most N arguments per command line
    -I {} :: replace {} in the command with each input item
    -P N :: run up to N commands in parallel
    -r :: do not run the command when the input is empty
    -t :: print each command before running it
    -d DELIM :: items are separated by DELIM
    """,
    r"""
    find . -name '*.o' -print0 | xargs -0 rm -f
    cat urls.txt | xargs -n 1 -P 4 curl -O
    ls *.png | xargs -I {} convert {} {}.jpg
    """)

doc("grep", "Search text for lines that match a pattern",
    "grep [options] pattern [file...]",
    r"""
    -i :: ignore case
    -r :: search directories recursively
    -n :: show line numbers
    -v :: show lines that do not match
    -l :: list only the names of matching files
    -c :: count matching lines
    -w :: match whole words only
    -E :: extended regular expressions (like egrep)
    -F :: treat the pattern as a fixed string
    -o :: print only the matched part
    -A N :: show N lines after each match
    -B N :: show N lines before each match
    -C N :: show N lines of context around each match
    --include=GLOB :: search only files matching GLOB
    --exclude-dir=DIR :: skip directories named DIR
    """,
    r"""
    grep -rn 'TODO' src/
    grep -i error /var/log/syslog
    grep -v '^#' config.ini
    grep -rl --include='*.py' 'import requests' .
    ps aux | grep nginx
    """)

doc("sed", "Stream editor: find and replace, delete or insert lines in text",
    "sed [options] script [file...]",
    r"""
    -i :: edit files in place
    -i.bak :: edit in place and keep a backup with the suffix .bak
    -n :: print nothing unless asked with p
    -E :: use extended regular expressions
    -e SCRIPT :: add a script; several may be given
    s/old/new/g :: replace every match of old with new
    /pattern/d :: delete lines that match
    """,
    r"""
    sed -i 's/foo/bar/g' config.txt
    sed -n '10,20p' big.log
    sed '/^$/d' notes.txt
    sed -i.bak 's/http:/https:/' links.txt
    """)

doc("awk", "Pattern scanning and processing language for columns of text",
    "awk [options] 'program' [file...]",
    r"""
    -F SEP :: use SEP as the field separator
    -v VAR=VALUE :: set a variable before the program starts
    -f FILE :: read the program from FILE
    {print $1} :: print the first field of every line
    NR :: the current line number, usable in patterns
    """,
    r"""
    awk '{print $1}' access.log
    awk -F: '{print $1, $7}' /etc/passwd
    awk '{sum += $3} END {print sum}' data.txt
    awk 'NR > 1 && $2 > 100' table.txt
    """)

doc("diff", "Compare files line by line and show the differences",
    "diff [options] file1 file2",
    r"""
    -u :: unified format, the usual format for patches
    -r :: compare directories recursively
    -q :: only say whether the files differ
    -i :: ignore case
    -w :: ignore all white space
    -y :: side-by-side output
    --color :: colour the output
    -N :: treat missing files as empty
    """,
    r"""
    diff -u old.conf new.conf
    diff -rq dir1 dir2
    diff -u a.txt b.txt > change.patch
    """)

doc("tree", "Show the contents of directories as an indented tree",
    "tree [options] [directory...]",
    r"""
    -L N :: descend at most N levels
    -a :: include hidden files
    -d :: list directories only
    -h :: show file sizes in human-readable form
    -I PATTERN :: leave out files matching PATTERN
    --gitignore :: leave out files ignored by git
    """,
    r"""
    tree -L 2
    tree -d src
    tree -I 'node_modules|.git'
    """)

doc("du", "Estimate disk space used by files and folders",
    "du [options] [path...]",
    r"""
    -s :: show only a total for each argument
    -h :: sizes in K, M, G
    -a :: list files as well as directories
    -c :: print a grand total
    -d N :: show totals only N levels deep (same as --max-depth=N)
    -x :: stay on one file system
    --exclude=PATTERN :: skip files matching PATTERN
    """,
    r"""
    du -sh ~/Downloads
    du -h -d 1 . | sort -h
    du -ah /var/log | sort -rh | head -20
    """)

doc("df", "Show free and used space on mounted file systems",
    "df [options] [path...]",
    r"""
    -h :: sizes in K, M, G
    -T :: show the file system type
    -i :: show inode usage instead of blocks
    -x TYPE :: leave out file systems of TYPE, such as tmpfs
    --total :: add a line with the totals
    """,
    r"""
    df -h
    df -h /home
    df -hT -x tmpfs -x devtmpfs
    """)

doc("basename", "Strip the directory and optionally a suffix from a path",
    "basename path [suffix]",
    r"""
    -s SUFFIX :: remove a trailing SUFFIX
    -a :: accept several paths
    """,
    r"""
    basename /usr/local/bin/tool
    basename -s .tar.gz release-1.2.tar.gz
    """)

doc("dirname", "Print the directory part of a path",
    "dirname path...",
    r"""
    -z :: end each output with NUL instead of newline
    """,
    r"""
    dirname /etc/nginx/nginx.conf
    cd "$(dirname "$0")"
    """)

doc("realpath", "Print the absolute path with symbolic links resolved",
    "realpath [options] path...",
    r"""
    -s :: do not resolve symbolic links
    -e :: every part of the path must exist
    --relative-to=DIR :: print the path relative to DIR
    """,
    r"""
    realpath ./build
    realpath --relative-to=$HOME /home/alice/projects/app
    """)

doc("readlink", "Print where a symbolic link points",
    "readlink [options] file...",
    r"""
    -f :: follow every link and print the final absolute path
    -e :: like -f, but every component must exist
    -n :: no trailing newline
    """,
    r"""
    readlink current
    readlink -f $(which python3)
    """)

doc("echo", "Print text to standard output",
    "echo [options] [text...]",
    r"""
    -n :: do not print the trailing newline
    -e :: interpret backslash escapes such as \n and \t
    """,
    r"""
    echo "Hello, world"
    echo $PATH
    echo 'export EDITOR=vim' >> ~/.zshrc
    """)

doc("printf", "Print text formatted with a format string",
    "printf format [arguments...]",
    r"""
    %s :: insert an argument as a string
    %d :: insert an argument as a whole number
    %.2f :: insert a number with two decimals
    %05d :: pad a number with zeros to five digits
    """,
    r"""
    printf '%s\n' one two three
    printf '%-10s %5d\n' apples 12
    printf '%05d\n' 42
    """)

doc("date", "Print or set the system date and time",
    "date [options] [+FORMAT]",
    r"""
    +FORMAT :: print in a format, such as +%Y-%m-%d
    -u :: use UTC
    -d STRING :: show the time described by STRING, such as 'yesterday' or '@1700000000'
    -I :: ISO 8601 date, -Iseconds for date and time
    -r FILE :: show the modification time of FILE
    +%s :: seconds since 1970 (Unix timestamp)
    """,
    r"""
    date
    date +%Y-%m-%d_%H%M%S
    date -d @1700000000
    date -u -Iseconds
    """)

doc("sleep", "Pause for a number of seconds",
    "sleep number[smhd]...",
    r"""
    s :: seconds (default unit)
    m :: minutes
    h :: hours
    """,
    r"""
    sleep 5
    sleep 1m && notify-send 'Tea is ready'
    """)

doc("env", "Run a command with a changed environment, or print the environment",
    "env [options] [NAME=VALUE...] [command [args...]]",
    r"""
    -i :: start with an empty environment
    -u NAME :: remove NAME from the environment
    -C DIR :: change to DIR first
    """,
    r"""
    env
    env LANG=C sort names.txt
    env -i bash --noprofile --norc
    """)

doc("export", "Set an environment variable for the shell and the programs it starts",
    "export NAME=value...",
    r"""
    -p :: list all exported variables
    -n NAME :: stop exporting NAME (bash)
    """,
    r"""
    export EDITOR=vim
    export PATH="$HOME/.local/bin:$PATH"
    """)

doc("alias", "Define or list shell aliases (short names for commands)",
    "alias [name[=value]...]",
    r"""
    name='command' :: define an alias
    -g :: global alias usable anywhere on the line (zsh)
    """,
    r"""
    alias
    alias ll='ls -lah'
    alias gs='git status'
    """)

doc("which", "Show the full path of the program a command name runs",
    "which [options] name...",
    r"""
    -a :: print every match on the PATH, not just the first
    """,
    r"""
    which python3
    which -a node
    """)

doc("history", "Show the shell's command history",
    "history [options] [first [last]]",
    r"""
    -c :: clear the history list (bash)
    -d N :: delete entry N (bash)
    -i :: show the time of each entry (zsh)
    !N :: run entry N again
    !! :: run the last command again
    """,
    r"""
    history | tail -20
    history | grep ssh
    history -i
    """)

doc("watch", "Run a command again and again, showing its output full screen",
    "watch [options] command",
    r"""
    -n SECS :: seconds between runs (default 2)
    -d :: highlight what changed between runs
    -t :: hide the header
    -e :: stop when the command fails
    -g :: exit when the output changes
    """,
    r"""
    watch -n 1 df -h
    watch -d 'ls -l'
    watch -n 5 'kubectl get pods'
    """)

doc("timeout", "Run a command and stop it if it runs too long",
    "timeout [options] duration command [args...]",
    r"""
    -s SIGNAL :: signal to send on timeout (default TERM)
    -k DURATION :: send KILL if it is still running DURATION later
    --preserve-status :: exit with the command's own status
    """,
    r"""
    timeout 10s curl https://example.com
    timeout -k 5 60 ./long-task.sh
    """)

doc("jq", "Query, filter and pretty-print JSON",
    "jq [options] filter [file...]",
    r"""
    . :: the whole input, pretty-printed
    .key :: the value of a field
    .[] :: every element of an array
    -r :: print strings without quotes
    -c :: compact, one JSON value per line
    -s :: read all inputs into one array
    --arg NAME VALUE :: pass a string variable into the filter
    -e :: set the exit status from the last output
    """,
    r"""
    jq . response.json
    curl -s https://api.github.com/repos/jqlang/jq | jq '.stargazers_count'
    jq -r '.items[].name' list.json
    jq 'select(.status == "failed")' events.json
    """)

doc("md5sum", "Compute or check MD5 checksums",
    "md5sum [options] [file...]",
    r"""
    -c FILE :: check files against the sums listed in FILE
    --quiet :: with -c, print only failures
    """,
    r"""
    md5sum image.iso
    md5sum -c checksums.md5
    """)

doc("sha256sum", "Compute or check SHA-256 checksums",
    "sha256sum [options] [file...]",
    r"""
    -c FILE :: check files against the sums listed in FILE
    --ignore-missing :: with -c, skip files that are not present
    --quiet :: with -c, print only failures
    """,
    r"""
    sha256sum debian.iso
    sha256sum -c SHA256SUMS --ignore-missing
    """)

doc("base64", "Encode data to base64 or decode it",
    "base64 [options] [file]",
    r"""
    -d :: decode
    -w 0 :: do not wrap the encoded output
    -i :: when decoding, ignore characters outside the alphabet
    """,
    r"""
    base64 -w 0 key.bin
    echo 'aGVsbG8=' | base64 -d
    """)

doc("ncdu", "Interactive disk usage browser for finding what uses space",
    "ncdu [options] [directory]",
    r"""
    -x :: stay on one file system
    --exclude PATTERN :: skip files matching PATTERN
    -o FILE :: export the scan to FILE
    -f FILE :: load a previous scan from FILE
    """,
    r"""
    ncdu ~
    sudo ncdu -x /
    """)

doc("rg", "ripgrep: fast recursive search of files for a pattern, respecting .gitignore",
    "rg [options] pattern [path...]",
    r"""
    -i :: ignore case
    -S :: smart case: ignore case unless the pattern has capitals
    -w :: whole words only
    -l :: list matching files only
    -t TYPE :: search only files of TYPE, such as py or js
    -g GLOB :: include or, with !, exclude paths matching GLOB
    --hidden :: search hidden files too
    -F :: fixed string, not a regular expression
    -C N :: N lines of context
    """,
    r"""
    rg TODO
    rg -t py 'def main'
    rg -l --hidden 'api_key'
    """)

doc("shred", "Overwrite a file to make its contents hard to recover",
    "shred [options] file...",
    r"""
    -u :: remove the file after overwriting
    -n N :: overwrite N times (default 3)
    -z :: finish with a pass of zeros
    -v :: show progress
    """,
    r"""
    shred -u secrets.txt
    shred -vzn 1 old-key.pem
    """,
    destructive="delete")

doc("split", "Split a file into pieces",
    "split [options] [file [prefix]]",
    r"""
    -b SIZE :: pieces of SIZE bytes, such as 100M
    -l N :: pieces of N lines
    -n N :: split into N pieces
    -d :: numeric suffixes instead of letters
    """,
    r"""
    split -b 100M backup.tar part_
    split -l 1000 -d big.csv chunk_
    cat part_* > backup.tar
    """)

doc("dd", "Copy and convert raw data, for example to write a disk image",
    "dd if=input of=output [operands]",
    r"""
    if=FILE :: read from FILE
    of=FILE :: write to FILE
    bs=SIZE :: block size, such as 4M
    count=N :: copy only N blocks
    status=progress :: show progress while copying
    conv=fsync :: flush data to disk before finishing
    """,
    r"""
    sudo dd if=debian.iso of=/dev/sdX bs=4M status=progress conv=fsync
    dd if=/dev/zero of=test.img bs=1M count=100
    """)

doc("truncate", "Shrink or extend a file to a given size",
    "truncate -s size file...",
    r"""
    -s SIZE :: set the size; 0 empties the file, +10M grows it
    -c :: do not create missing files
    """,
    r"""
    truncate -s 0 app.log
    truncate -s 1G disk.img
    """,
    destructive="delete")

doc("tar", "Create, list and extract tar archives (.tar, .tar.gz, .tar.xz, .tar.zst)",
    "tar [options] [archive] [files...]",
    r"""
    -c :: create an archive
    -x :: extract an archive
    -t :: list the contents
    -f FILE :: the archive file (give it last among the letters)
    -z :: gzip compression (.tar.gz, .tgz)
    -j :: bzip2 compression (.tar.bz2)
    -J :: xz compression (.tar.xz)
    --zstd :: zstd compression (.tar.zst)
    -a :: pick the compression from the archive's extension
    -v :: list files as they are processed
    -C DIR :: change to DIR first (extract into DIR)
    --exclude=PATTERN :: leave out files matching PATTERN
    --strip-components=N :: drop N leading path parts when extracting
    """,
    r"""
    tar -xzf archive.tar.gz
    tar -czf backup.tar.gz project/
    tar -tf archive.tar
    tar -xJf linux.tar.xz -C /tmp
    tar -caf site.tar.zst public/
    """)

doc("gzip", "Compress or decompress files with gzip (.gz)",
    "gzip [options] [file...]",
    r"""
    -d :: decompress
    -k :: keep the original file
    -r :: compress files in directories recursively
    -1..-9 :: faster (1) to smaller (9)
    -l :: list sizes and ratio
    -c :: write to standard output
    """,
    r"""
    gzip access.log
    gzip -dk dump.sql.gz
    gzip -9 -c data.json > data.json.gz
    """)

doc("gunzip", "Decompress .gz files",
    "gunzip [options] file.gz...",
    r"""
    -k :: keep the compressed file
    -c :: write to standard output
    -t :: test the compressed file's integrity
    """,
    r"""
    gunzip data.csv.gz
    gunzip -c dump.sql.gz | psql mydb
    """)

doc("xz", "Compress or decompress files with xz (.xz), high ratio",
    "xz [options] [file...]",
    r"""
    -d :: decompress
    -k :: keep the original file
    -T N :: use N threads (0 for all cores)
    -0..-9 :: compression level
    -l :: list information about .xz files
    -c :: write to standard output
    """,
    r"""
    xz -T0 big.tar
    xz -dk image.raw.xz
    """)

doc("zstd", "Compress or decompress files with Zstandard (.zst), fast",
    "zstd [options] [file...]",
    r"""
    -d :: decompress
    -k :: keep the source (default)
    --rm :: remove the source after success
    -T N :: use N threads (0 for all cores)
    -1..-19 :: compression level
    -o FILE :: output file
    """,
    r"""
    zstd -T0 backup.tar
    zstd -d logs.tar.zst
    """)

doc("zip", "Package and compress files into a .zip archive",
    "zip [options] archive.zip file...",
    r"""
    -r :: include directories recursively
    -q :: quiet
    -e :: encrypt with a password
    -9 :: best compression
    -x PATTERN :: exclude files matching PATTERN
    -u :: update changed files in an existing archive
    """,
    r"""
    zip -r project.zip project/
    zip -r site.zip public -x '*.map'
    zip -e secret.zip notes.txt
    """)

doc("unzip", "Extract, list or test .zip archives",
    "unzip [options] archive.zip [files...] [-d directory]",
    r"""
    -l :: list the contents
    -d DIR :: extract into DIR
    -o :: overwrite files without asking
    -n :: never overwrite existing files
    -q :: quiet
    -t :: test the archive
    -j :: ignore folders inside the archive
    """,
    r"""
    unzip archive.zip
    unzip -l archive.zip
    unzip photos.zip -d ~/Pictures/trip
    """)

doc("7z", "Pack and unpack 7-Zip and many other archive formats",
    "7z command [options] archive [files...]",
    r"""
    a :: add files to an archive
    x :: extract with full paths
    e :: extract without folders
    l :: list contents
    -o DIR :: output directory (no space: -o/tmp)
    -p :: ask for or set a password
    """,
    r"""
    7z x archive.7z
    7z a backup.7z documents/
    7z l archive.rar
    """)
