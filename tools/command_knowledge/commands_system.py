"""Processes, disks, services, packages, users and system information."""
from model import doc, brief

doc("ps", "Show a snapshot of running processes",
    "ps [options]",
    r"""
    aux :: every process of every user, with CPU and memory use
    -ef :: every process in full format, with parent PIDs
    -u USER :: processes of USER
    -p PID :: the process with id PID
    --sort=-%cpu :: sort by CPU use, highest first
    --sort=-%mem :: sort by memory use, highest first
    -o FIELDS :: choose columns, such as pid,ppid,cmd,%mem
    --forest :: draw the parent and child tree
    """,
    r"""
    ps aux
    ps aux --sort=-%mem | head
    ps -ef --forest
    ps -o pid,etime,cmd -p 1234
    """)

doc("top", "Live view of processes and CPU and memory use",
    "top [options]",
    r"""
    -u USER :: show only processes of USER
    -p PID :: watch only the given process ids
    -d SECS :: delay between updates
    -b -n 1 :: print one update and exit (batch mode)
    -o FIELD :: sort by FIELD, such as %MEM
    """,
    r"""
    top
    top -o %MEM
    top -b -n 1 | head -20
    """)

doc("htop", "Interactive, colourful process viewer",
    "htop [options]",
    r"""
    -u USER :: show only processes of USER
    -p PID,... :: show only the given processes
    -t :: tree view
    -s COLUMN :: sort by COLUMN
    """,
    r"""
    htop
    htop -t
    htop -u www-data
    """)

doc("kill", "Send a signal to a process, by default asking it to stop",
    "kill [-signal] pid...",
    r"""
    -9 :: KILL: stop the process at once; it cannot refuse
    -15 :: TERM: ask the process to stop (default)
    -HUP :: hang-up; many daemons reload their configuration on it
    -STOP :: pause the process
    -CONT :: resume a paused process
    -l :: list signal names
    """,
    r"""
    kill 4242
    kill -9 4242
    kill -HUP $(pidof nginx)
    kill %1
    """,
    destructive="kill")

doc("killall", "Send a signal to all processes with a given name",
    "killall [options] name...",
    r"""
    -9 :: send KILL instead of TERM
    -i :: ask before each kill
    -u USER :: only processes of USER
    -w :: wait until the processes are gone
    -r :: interpret names as regular expressions
    """,
    r"""
    killall firefox
    killall -9 node
    """,
    destructive="kill")

doc("pkill", "Signal processes selected by name or other attributes",
    "pkill [options] pattern",
    r"""
    -f :: match against the whole command line, not just the name
    -9 :: send KILL
    -u USER :: only processes of USER
    -x :: the name must match exactly
    -n :: only the newest matching process
    """,
    r"""
    pkill firefox
    pkill -f 'python3 server.py'
    pkill -9 -u bob
    """,
    destructive="kill")

doc("pgrep", "Find the ids of processes by name or other attributes",
    "pgrep [options] pattern",
    r"""
    -a :: show the full command line with each id
    -l :: show the process name with each id
    -f :: match the whole command line
    -u USER :: only processes of USER
    -x :: the name must match exactly
    -c :: print the number of matches
    """,
    r"""
    pgrep -a nginx
    pgrep -f gunicorn
    pgrep -c chrome
    """)

doc("pidof", "Print the process ids of a running program",
    "pidof [options] program...",
    r"""
    -s :: print only one id
    -x :: also find scripts run by that name
    """,
    r"""
    pidof sshd
    kill $(pidof myapp)
    """)

doc("lsof", "List open files, and which processes hold files and network ports",
    "lsof [options] [file...]",
    r"""
    -i :PORT :: processes using network port PORT
    -i TCP -s TCP:LISTEN :: processes listening on TCP ports
    -p PID :: files opened by process PID
    -u USER :: files opened by USER
    -t :: print only process ids (handy for kill)
    -n :: do not resolve host names
    -P :: do not turn port numbers into names
    +D DIR :: open files under DIR
    """,
    r"""
    sudo lsof -i :8080
    lsof -p 1234
    sudo lsof -nP -iTCP -sTCP:LISTEN
    lsof +D /mnt/usb
    """)

doc("fuser", "Show or kill the processes that use a file, mount or port",
    "fuser [options] name...",
    r"""
    -v :: verbose, with user and command
    -k :: kill the processes found
    -m :: name is a mounted file system
    -n tcp :: name is a TCP port (or write PORT/tcp)
    -i :: ask before killing
    """,
    r"""
    sudo fuser -v 8080/tcp
    sudo fuser -k 8080/tcp
    sudo fuser -vm /mnt/usb
    """)

doc("nice", "Run a command with a lower (or higher) scheduling priority",
    "nice [-n adjustment] command [args...]",
    r"""
    -n N :: add N to the niceness; 19 is the lowest priority, negative needs root
    """,
    r"""
    nice -n 10 make -j8
    nice -n 19 tar -czf backup.tar.gz ~/
    """)

doc("renice", "Change the priority of running processes",
    "renice [-n] priority [-p pid...] [-u user...]",
    r"""
    -n N :: the new niceness
    -p PID :: the process to change
    -u USER :: all processes of USER
    """,
    r"""
    renice -n 10 -p 4242
    sudo renice -n -5 -p $(pidof game)
    """)

doc("nohup", "Run a command that keeps running after you log out",
    "nohup command [args...] &",
    r"""
    & :: put it in the background (shell syntax)
    > FILE 2>&1 :: send its output to FILE instead of nohup.out
    """,
    r"""
    nohup ./server.sh &
    nohup python3 train.py > train.log 2>&1 &
    """)

doc("jobs", "List the jobs started from this shell",
    "jobs [-l]",
    r"""
    -l :: include process ids
    -p :: print only process ids
    """,
    r"""
    jobs
    jobs -l
    """)

doc("fg", "Bring a background or stopped job to the foreground",
    "fg [%job]",
    r"""
    %N :: job number N as listed by jobs
    %- :: the previous job
    """,
    r"""
    fg
    fg %2
    """)

doc("bg", "Resume a stopped job in the background",
    "bg [%job]",
    r"""
    %N :: job number N as listed by jobs
    """,
    r"""
    bg
    bg %1
    """)

doc("free", "Show how much memory (RAM) and swap is used and free",
    "free [options]",
    r"""
    -h :: sizes in human-readable units
    -m :: sizes in megabytes
    -s N :: repeat every N seconds
    -t :: add a total line
    """,
    r"""
    free -h
    free -h -s 2
    """)

doc("uptime", "Show how long the system has been running and the load average",
    "uptime [options]",
    r"""
    -p :: pretty form, such as up 3 days, 2 hours
    -s :: the date and time the system started
    """,
    r"""
    uptime
    uptime -p
    """)

doc("vmstat", "Report memory, swap, I/O and CPU activity",
    "vmstat [options] [delay [count]]",
    r"""
    -s :: table of memory statistics
    -w :: wide output
    -S M :: show sizes in megabytes
    """,
    r"""
    vmstat 1 5
    vmstat -s
    """)

doc("strace", "Trace the system calls and signals of a program",
    "strace [options] command | strace -p pid",
    r"""
    -p PID :: attach to a running process
    -f :: follow child processes
    -e trace=SET :: only calls in SET, such as open,read or network
    -o FILE :: write the trace to FILE
    -c :: count calls and time, print a summary
    -tt :: time of day with microseconds
    """,
    r"""
    strace -f -e trace=openat ./app
    sudo strace -p 4242
    strace -c ls
    """)

doc("dmesg", "Show kernel messages (hardware, drivers, boot)",
    "dmesg [options]",
    r"""
    -w :: keep waiting for new messages
    -T :: human-readable timestamps
    -H :: human-friendly, paged and coloured
    -l LEVEL :: only messages of LEVEL, such as err,warn
    """,
    r"""
    sudo dmesg -T | tail -30
    sudo dmesg -w
    sudo dmesg -l err,warn
    """)

doc("lsblk", "List disks, partitions and other block devices as a tree",
    "lsblk [options] [device...]",
    r"""
    -f :: show file systems, labels, UUIDs and mount points
    -o COLUMNS :: choose columns, such as NAME,SIZE,TYPE,MOUNTPOINTS
    -d :: whole disks only, no partitions
    -p :: full device paths
    -b :: sizes in bytes
    """,
    r"""
    lsblk
    lsblk -f
    lsblk -o NAME,SIZE,MODEL,TRAN -d
    """)

doc("mount", "Attach a file system (disk, partition, image) to a folder",
    "mount [options] [device] [mountpoint]",
    r"""
    -t TYPE :: file system type, such as ext4, vfat or ntfs3
    -o OPTIONS :: options such as ro, rw, loop, uid=1000
    -a :: mount everything listed in /etc/fstab
    -l :: list mounts with labels
    --bind :: make a folder appear at another place
    """,
    r"""
    sudo mount /dev/sdb1 /mnt/usb
    sudo mount -o loop disk.iso /mnt/iso
    mount | column -t
    sudo mount -a
    """)

doc("umount", "Detach a mounted file system",
    "umount [options] mountpoint|device",
    r"""
    -l :: lazy: detach now and clean up when no longer busy
    -f :: force (network file systems)
    -R :: also unmount everything mounted below
    """,
    r"""
    sudo umount /mnt/usb
    sudo umount -l /mnt/share
    """)

doc("fdisk", "Create, delete and list disk partitions",
    "fdisk [options] device",
    r"""
    -l :: list the partition tables of devices
    n :: (interactive) new partition
    d :: (interactive) delete a partition
    p :: (interactive) print the table
    w :: (interactive) write changes and exit
    """,
    r"""
    sudo fdisk -l
    sudo fdisk /dev/sdb
    """)

doc("mkfs", "Create a file system (format a partition)",
    "mkfs [-t type] [options] device",
    r"""
    -t TYPE :: file system type, such as ext4, vfat, xfs
    -L LABEL :: set a volume label (ext4)
    mkfs.ext4 :: the ext4 formatter called directly
    mkfs.vfat -F 32 :: FAT32 for USB sticks readable everywhere
    """,
    r"""
    sudo mkfs -t ext4 /dev/sdb1
    sudo mkfs.vfat -F 32 -n USB /dev/sdb1
    """,
    destructive="delete")

doc("blkid", "Print the UUID, label and type of block devices",
    "blkid [options] [device...]",
    r"""
    -s TAG :: show only TAG, such as UUID
    -o value :: print values without names
    """,
    r"""
    sudo blkid
    sudo blkid -s UUID -o value /dev/sda2
    """)

doc("fsck", "Check and repair a file system",
    "fsck [options] device",
    r"""
    -y :: answer yes to every repair
    -n :: check only, change nothing
    -f :: check even when the file system looks clean
    -A :: check all file systems in /etc/fstab
    """,
    r"""
    sudo fsck -f /dev/sdb1
    sudo fsck -n /dev/sda2
    """)

doc("findmnt", "Show mounted file systems as a tree",
    "findmnt [options] [device|mountpoint]",
    r"""
    -t TYPE :: only file systems of TYPE
    -D :: output like df
    -T PATH :: the file system that holds PATH
    """,
    r"""
    findmnt
    findmnt -T ~/Downloads
    """)

doc("systemctl", "Control systemd services and the system state",
    "systemctl [options] command [unit...]",
    r"""
    status UNIT :: show whether a service runs, with its recent log
    start UNIT :: start a service now
    stop UNIT :: stop a service now
    restart UNIT :: stop and start a service
    reload UNIT :: ask a service to reload its configuration
    enable UNIT :: start a service at boot (--now also starts it)
    disable UNIT :: do not start a service at boot
    list-units --type=service :: list loaded services
    --failed :: list units that failed
    daemon-reload :: reread unit files after editing them
    --user :: act on the user's own services
    is-active UNIT :: print whether a unit runs
    """,
    r"""
    systemctl status nginx
    sudo systemctl restart ssh
    sudo systemctl enable --now docker
    systemctl --failed
    systemctl --user list-units
    """)

doc("systemctl status", "Show the state of a service with its latest log lines",
    "systemctl status [unit...]",
    r"""
    -l :: do not shorten long lines
    -n N :: show N log lines
    --no-pager :: print without a pager
    """,
    r"""
    systemctl status nginx
    systemctl status --no-pager -n 50 docker
    """)

doc("systemctl start", "Start one or more services now",
    "systemctl start unit...",
    r"""
    --user :: act on a service of your own user session
    --no-block :: do not wait for the start to finish
    """,
    r"""
    sudo systemctl start postgresql
    systemctl --user start syncthing
    """)

doc("systemctl stop", "Stop one or more running services",
    "systemctl stop unit...",
    r"""
    --user :: act on a service of your own user session
    """,
    r"""
    sudo systemctl stop apache2
    """)

doc("systemctl restart", "Restart one or more services",
    "systemctl restart unit...",
    r"""
    --user :: act on a service of your own user session
    """,
    r"""
    sudo systemctl restart nginx
    sudo systemctl restart NetworkManager
    """)

doc("systemctl enable", "Make a service start automatically at boot",
    "systemctl enable [--now] unit...",
    r"""
    --now :: also start it right away
    --user :: a service of your own user session
    """,
    r"""
    sudo systemctl enable --now ssh
    """)

doc("systemctl disable", "Stop a service from starting at boot",
    "systemctl disable [--now] unit...",
    r"""
    --now :: also stop it right away
    """,
    r"""
    sudo systemctl disable --now bluetooth
    """)

doc("journalctl", "Read the systemd journal: logs of services, the kernel and boots",
    "journalctl [options] [matches...]",
    r"""
    -u UNIT :: logs of one service
    -f :: follow new entries as they arrive
    -n N :: show the last N entries
    -b :: entries of the current boot (-b -1 for the previous one)
    -p err :: only entries of priority error or worse
    -k :: kernel messages only
    --since TIME :: entries since TIME, such as '1 hour ago' or today
    --until TIME :: entries up to TIME
    -r :: newest first
    -o cat :: only the message text
    --disk-usage :: how much space the journal takes
    --vacuum-time=7d :: delete entries older than 7 days
    """,
    r"""
    journalctl -u nginx -f
    journalctl -b -p err
    journalctl --since '1 hour ago'
    sudo journalctl --vacuum-size=500M
    """)

doc("apt", "Install, remove and update software packages on Debian and Ubuntu",
    "apt [options] command [package...]",
    r"""
    update :: refresh the list of available packages
    upgrade :: install newer versions of installed packages
    full-upgrade :: upgrade, removing packages when needed
    install PKG :: install a package (or a local ./file.deb)
    remove PKG :: uninstall a package, keeping its configuration
    purge PKG :: uninstall a package and its configuration
    autoremove :: remove dependencies nothing needs any more
    search TERM :: search package names and descriptions
    show PKG :: show details of a package
    list --installed :: list installed packages
    list --upgradable :: list packages with updates
    -y :: answer yes to prompts
    """,
    r"""
    sudo apt update && sudo apt upgrade
    sudo apt install htop
    apt search json
    sudo apt install ./package.deb
    """)

doc("apt install", "Install packages and their dependencies",
    "apt install [options] package...",
    r"""
    -y :: do not ask for confirmation
    --no-install-recommends :: skip recommended extras
    --reinstall :: install again an installed package
    ./FILE.deb :: install a downloaded package file
    PKG=VERSION :: install a specific version
    """,
    r"""
    sudo apt install git curl
    sudo apt install -y --no-install-recommends build-essential
    sudo apt install ./google-chrome.deb
    """)

doc("apt remove", "Uninstall packages, keeping their configuration files",
    "apt remove [options] package...",
    r"""
    -y :: do not ask for confirmation
    --purge :: also remove configuration files
    """,
    r"""
    sudo apt remove libreoffice*
    sudo apt remove --purge apache2
    """,
    destructive="delete")

doc("apt update", "Download fresh package lists from the repositories",
    "apt update",
    r"""
    -q :: quieter output
    """,
    r"""
    sudo apt update
    """)

doc("apt upgrade", "Upgrade installed packages to their newest versions",
    "apt upgrade [options]",
    r"""
    -y :: do not ask for confirmation
    --with-new-pkgs :: allow new dependencies to be installed
    """,
    r"""
    sudo apt upgrade
    sudo apt update && sudo apt upgrade -y
    """)

doc("apt search", "Search the package lists for a word",
    "apt search [--names-only] term...",
    r"""
    --names-only :: search only package names
    --full :: show full descriptions
    """,
    r"""
    apt search image viewer
    apt search --names-only python3-
    """)

doc("dpkg", "Low-level Debian package tool: install .deb files, query installed packages",
    "dpkg [options] action",
    r"""
    -i FILE.deb :: install a package file
    -r PKG :: remove a package
    -l [PATTERN] :: list installed packages
    -L PKG :: list the files a package installed
    -S PATH :: find which package owns a file
    -s PKG :: status of a package
    --configure -a :: finish configuring interrupted installs
    """,
    r"""
    sudo dpkg -i package.deb
    dpkg -l | grep nginx
    dpkg -S /usr/bin/curl
    dpkg -L openssh-client
    """)

doc("sudo", "Run a command as the administrator (root) or another user",
    "sudo [options] command",
    r"""
    -u USER :: run as USER instead of root
    -i :: start a login shell as the target user
    -s :: start a shell as the target user
    -E :: keep your environment variables
    -k :: forget the cached password
    -l :: list what you may run
    """,
    r"""
    sudo apt update
    sudo -u postgres psql
    sudo -i
    sudo !!
    """)

doc("su", "Switch to another user, by default root",
    "su [options] [user]",
    r"""
    - :: start a login shell with the user's environment
    -c CMD :: run one command as the user
    -s SHELL :: use SHELL
    """,
    r"""
    su -
    su - alice
    su -c 'whoami' bob
    """)

doc("passwd", "Change a user's password",
    "passwd [options] [user]",
    r"""
    -l USER :: lock the account
    -u USER :: unlock the account
    -e USER :: make the password expire now
    -S :: show the password status
    """,
    r"""
    passwd
    sudo passwd alice
    """)

doc("useradd", "Create a new user account",
    "useradd [options] login",
    r"""
    -m :: create the home directory
    -s SHELL :: login shell, such as /bin/bash
    -G GROUPS :: extra groups, comma separated
    -d DIR :: home directory path
    -r :: create a system account
    """,
    r"""
    sudo useradd -m -s /bin/bash alice
    sudo useradd -m -G sudo,docker bob
    """)

doc("usermod", "Change a user account: groups, shell, name, lock",
    "usermod [options] login",
    r"""
    -aG GROUP :: add the user to GROUP, keeping other groups
    -s SHELL :: change the login shell
    -l NEW :: rename the login
    -L :: lock the account
    -U :: unlock the account
    """,
    r"""
    sudo usermod -aG docker $USER
    sudo usermod -s /usr/bin/zsh alice
    """)

doc("id", "Print a user's ids and groups",
    "id [options] [user]",
    r"""
    -u :: only the user id
    -g :: only the main group id
    -G :: all group ids
    -n :: names instead of numbers
    """,
    r"""
    id
    id -nG alice
    """)

doc("uname", "Print the kernel name, version and machine architecture",
    "uname [options]",
    r"""
    -a :: everything
    -r :: kernel release
    -m :: machine hardware (x86_64, aarch64)
    -n :: host name
    """,
    r"""
    uname -a
    uname -r
    """)

doc("crontab", "Edit or list scheduled jobs for cron",
    "crontab [options] [file]",
    r"""
    -e :: edit your jobs in an editor
    -l :: list your jobs
    -r :: remove all your jobs
    -u USER :: act on USER's table
    m h dom mon dow CMD :: line format: minute, hour, day, month, weekday, command
    """,
    r"""
    crontab -e
    crontab -l
    crontab -u www-data -l
    """)

doc("xdg-open", "Open a file or URL with the desktop's default application",
    "xdg-open file|URL",
    r"""
    FILE :: a document, picture or folder to open
    URL :: a web address to open in the default browser
    """,
    r"""
    xdg-open report.pdf
    xdg-open .
    xdg-open https://example.com
    """)

doc("shutdown", "Power off, halt or reboot the machine, now or later",
    "shutdown [options] [time] [message]",
    r"""
    -h now :: power off now
    -r now :: reboot now
    +M :: act in M minutes
    -c :: cancel a scheduled shutdown
    """,
    r"""
    sudo shutdown -h now
    sudo shutdown -r +10 'Rebooting for updates'
    sudo shutdown -c
    """)

doc("tmux", "Terminal multiplexer: split panes and sessions that survive disconnects",
    "tmux [command [flags]]",
    r"""
    new -s NAME :: start a new session called NAME
    attach -t NAME :: attach to a session
    ls :: list sessions
    kill-session -t NAME :: end a session
    Ctrl-b d :: detach (key binding)
    Ctrl-b % :: split vertically (key binding)
    Ctrl-b " :: split horizontally (key binding)
    """,
    r"""
    tmux new -s work
    tmux attach -t work
    tmux ls
    """)

doc("man", "Show the manual page of a command",
    "man [section] name",
    r"""
    -k WORD :: search manual page names and summaries
    -f NAME :: one-line summary of NAME
    SECTION :: 1 commands, 5 file formats, 8 administration
    """,
    r"""
    man tar
    man 5 crontab
    man -k partition
    """)

doc("nproc", "Print the number of processing units (CPU cores) available",
    "nproc [options]",
    r"""
    --all :: all installed processors
    --ignore=N :: leave out N
    """,
    r"""
    nproc
    make -j$(nproc)
    """)

doc("lscpu", "Show CPU architecture, cores, threads and caches",
    "lscpu [options]",
    r"""
    -e :: one line per CPU
    -J :: JSON output
    """,
    r"""
    lscpu
    lscpu | grep 'Model name'
    """)
