"""Recipes: families of everyday requests that the other modules left thin (recent commits,
accounts and groups, uptime and boots, swap, installed packages of language tools, lines two
files share, reloading the shell's configuration, graphics cards)."""
from model import recipe

# recent commits
recipe("git log --oneline -n 20",
       "The latest commits, one line each",
       """
       see the last commits
       show recent commits
       list the last 10 commits
       latest commits
       what was committed recently
       short commit history
       last few commits on this branch
       """,
       "log, commits, commit, recent, recently, latest, last, history, oneline, list, previous")

recipe("git show",
       "The last commit with its changes",
       """
       what changed in the last commit
       show the last commit
       details of the latest commit
       diff of the previous commit
       """,
       "show, last, commit, latest, previous, changes, changed, diff, head")

recipe("git log --stat -n 5",
       "The last commits with the files each one changed",
       """
       what changed in the last commits
       which files changed in recent commits
       files touched by the latest commits
       """,
       "log, stat, files, changed, commits, recent, last, latest, touched")

recipe("git log --since='<when>'",
       "Commits made since a date",
       """
       commits since yesterday
       commits from last week
       what was committed today
       """,
       "since, yesterday, today, week, month, date, commits, log, period")

recipe("git shortlog -sn",
       "Number of commits per author",
       """
       who committed the most
       number of commits per author
       list contributors
       """,
       "authors, author, contributors, count, commits, shortlog, statistics")

recipe("git log @{u}..",
       "Commits not pushed yet",
       """
       unpushed commits
       what have i not pushed
       commits ahead of the remote
       """,
       "unpushed, ahead, pushed, push, commits, remote, local")

# the working tree and the remote
recipe("git status",
       "Which files changed, are staged or are new",
       """
       what files did i change
       which files are modified
       list changed files
       what is not committed yet
       """,
       "status, modified, changed, change, files, uncommitted, new, untracked, staged, dirty")

recipe("git push",
       "Send your commits to the remote",
       """
       push my commits
       upload my commits
       send changes to github
       publish my work
       """,
       "push, upload, send, publish, commits, remote, github, gitlab, origin, share")

recipe("git pull",
       "Bring the branch up to date with the remote",
       """
       get the latest changes
       update my branch from the remote
       download new commits
       sync with github
       """,
       "pull, update, latest, download, fetch, get, sync, remote, github, gitlab, origin, upstream, changes")

# accounts and groups
recipe("getent passwd",
       "Every user account of the system",
       """
       list all users
       list users on the system
       show user accounts
       which accounts exist
       who has an account on this machine
       all local users
       """,
       "users, user, accounts, account, passwd, logins, system, list, all, exist, everyone")

recipe("getent passwd | cut -d: -f1",
       "The names of all user accounts",
       """
       list user names
       only the usernames
       names of all accounts
       """,
       "usernames, username, names, users, accounts, list")

recipe("getent group",
       "Every group of the system",
       """
       list all groups
       list groups on the system
       show groups
       which groups exist
       """,
       "groups, group, list, all, system, exist")

recipe("getent group <group>",
       "The members of a group",
       """
       who is in a group
       members of a group
       list users in a group
       """,
       "members, member, group, users, in, belong")

recipe("groups <user>",
       "The groups a user belongs to",
       """
       which groups is a user in
       groups of another user
       what groups does a user belong to
       """,
       "groups, user, belongs, belong, member, membership")

recipe("w",
       "Who is logged in and what each one runs",
       """
       who is using this machine
       what are logged in users doing
       """,
       "logged, users, doing, using, sessions, idle")

# uptime and boots
recipe("uptime -p",
       "How long the machine has been running, in words",
       """
       how long has the system been up
       how long since the last reboot
       how long has this computer been on
       time since boot
       how long has the server been running
       """,
       "uptime, up, running, since, boot, booted, reboot, restarted, started, long")

recipe("who -b",
       "When the system last booted",
       """
       when did the system boot
       last boot time
       when was the last reboot
       when was the machine started
       """,
       "boot, booted, reboot, rebooted, last, when, time, started, date")

recipe("last reboot",
       "Past reboots and shutdowns",
       """
       reboot history
       when was the machine restarted
       list past reboots
       how often was the system rebooted
       """,
       "reboot, reboots, rebooted, restart, restarted, shutdown, history, past, last")

recipe("systemd-analyze",
       "How long the last boot took",
       """
       how long did the boot take
       boot time
       slow startup
       """,
       "boot, startup, time, took, slow, duration, analyze")

# memory and swap
recipe("swapon --show --bytes",
       "Each swap area with its size and how much of it is used",
       """
       how much swap is used
       is swap enabled
       swap size
       which swap file is active
       swap partitions
       """,
       "swap, swapfile, partition, used, enabled, active, size, areas")

recipe("cat /proc/sys/vm/swappiness",
       "How eagerly the kernel moves memory to swap",
       """
       swappiness
       check swappiness
       how aggressive is swapping
       """,
       "swappiness, swapping, swap, kernel, aggressive, vm")

recipe("sudo swapoff -a && sudo swapon -a",
       "Move everything in swap back into memory",
       """
       flush swap
       move swap back into ram
       empty swap
       """,
       "swap, flush, ram, memory, back, reset")

recipe("vmstat -s",
       "Memory, swap and paging counters",
       """
       memory statistics
       detailed memory usage
       swap activity
       """,
       "memory, swap, paging, statistics, counters, vmstat")

# installed packages of language tools
recipe("pip list",
       "Installed Python packages with their versions",
       """
       list installed python packages
       which python packages are installed
       show pip packages
       installed python modules
       what python libraries do i have
       """,
       "pip, python, packages, package, installed, modules, module, libraries, library, list, versions")

recipe("pip show <package>",
       "Version and location of an installed Python package",
       """
       version of a python package
       show details of a pip package
       where is a python package installed
       is a python package installed
       """,
       "pip, version, package, module, details, python, installed, location, where")

recipe("pip list --outdated",
       "Python packages with a newer version available",
       """
       outdated python packages
       which pip packages can be upgraded
       python packages with updates
       """,
       "pip, outdated, upgrade, upgradable, newer, updates, python, packages")

recipe("pip uninstall <package>",
       "Remove a Python package",
       """
       uninstall a python package
       remove a pip package
       """,
       "pip, uninstall, remove, package, python, module",
       destructive="delete")

recipe("python3 -c 'import sys; print(sys.path)'",
       "Folders Python looks in for modules",
       """
       where does python look for modules
       python module search path
       """,
       "python, path, modules, sys, search, folders, import")

recipe("npm ls --depth=0",
       "Node.js packages installed in this project",
       """
       list installed node packages
       which npm packages does this project use
       show node modules of the project
       """,
       "npm, node, packages, installed, project, modules, dependencies, list")

recipe("cargo install --list",
       "Rust programs installed with cargo",
       """
       list installed cargo packages
       which rust tools are installed
       """,
       "cargo, rust, installed, crates, tools, list")

recipe("dpkg -l",
       "Every installed Debian package with its version",
       """
       list installed debian packages with versions
       which version of a package is installed
       """,
       "dpkg, installed, packages, versions, debian, list")

recipe("snap list",
       "Installed snap packages",
       """
       list snap packages
       which snaps are installed
       """,
       "snap, snaps, installed, packages, list")

recipe("flatpak list",
       "Installed Flatpak applications",
       """
       list flatpak apps
       which flatpaks are installed
       """,
       "flatpak, flatpaks, apps, installed, applications, list")

# lines that files share or not
recipe("comm -12 <(sort <file1>) <(sort <file2>)",
       "Lines that are in both files",
       """
       lines common to two files
       lines that appear in both files
       intersection of two files
       what do two files have in common
       shared lines of two lists
       """,
       "common, both, intersection, intersect, shared, same, lines, files, lists, comm, compare")

recipe("comm -23 <(sort <file1>) <(sort <file2>)",
       "Lines only in the first file",
       """
       lines only in the first file
       lines in one file but not in the other
       what is missing from the second file
       subtract one list from another
       """,
       "only, first, missing, not, other, difference, subtract, lines, files, lists, comm, unique")

recipe("grep -Fxf <file1> <file2>",
       "Lines of the second file that also appear in the first, in their order",
       """
       lines of a file that appear in another file
       filter a file by a list of lines
       """,
       "lines, appear, both, filter, list, match, whole, files, grep")

recipe("sort <file> | uniq -d",
       "Lines that occur more than once",
       """
       find duplicate lines
       show repeated lines
       lines that appear twice
       """,
       "duplicate, duplicates, repeated, twice, lines, more, than, once")

# the shell's own configuration
recipe("source ~/.zshrc",
       "Reload the zsh configuration in this shell",
       """
       reload zsh config
       reload my zshrc
       apply changes to zshrc without restarting
       reload shell configuration
       refresh the shell after editing its config
       reload aliases
       """,
       "reload, reloading, reread, read, zshrc, zsh, shell, config, configuration, rc, source, apply, aliases, refresh, dotfiles, settings, changes, effect, new")

recipe("exec zsh",
       "Replace this shell with a fresh one",
       """
       restart the shell
       restart zsh
       start a fresh shell
       reload the shell completely
       """,
       "restart, shell, zsh, fresh, exec, reload, new, clean")

recipe("source ~/.bashrc",
       "Reload the bash configuration in this shell",
       """
       reload bashrc
       reload bash config
       apply changes to bashrc
       """,
       "reload, bashrc, bash, config, configuration, source, apply, profile, rc")

recipe("rehash",
       "Make zsh find programs installed since it started",
       """
       command not found after installing
       refresh the list of commands
       shell does not see a new program
       """,
       "rehash, hash, refresh, path, command, found, installed, new, program")

recipe("alias",
       "Every alias defined in this shell",
       """
       list my aliases
       show aliases
       what aliases do i have
       """,
       "alias, aliases, list, shortcuts, defined")

recipe("echo $SHELL",
       "Which shell you log in with",
       """
       which shell am i using
       what is my default shell
       """,
       "shell, default, login, current, which, using")

# graphics cards
recipe("nvidia-smi",
       "NVIDIA graphics cards: load, memory, temperature, driver and processes",
       """
       show gpu usage
       gpu memory usage
       check the nvidia gpu
       nvidia driver version
       which processes use the gpu
       gpu temperature
       cuda version
       """,
       "gpu, gpus, nvidia, graphics, card, vram, cuda, driver, usage, utilization, video, memory, temperature, load")

recipe("watch -n 1 nvidia-smi",
       "Follow the load of NVIDIA graphics cards every second",
       """
       monitor gpu load
       watch gpu usage live
       keep an eye on the gpu
       """,
       "gpu, monitor, watch, live, load, nvidia, utilization, realtime, usage")

recipe("nvtop",
       "Live view of graphics card load and the processes on it",
       """
       gpu top
       live gpu monitor
       which process uses the graphics card
       """,
       "gpu, top, monitor, processes, load, live, graphics, amd, intel, nvidia")

recipe("lspci -k | grep -EA3 'VGA|3D|Display'",
       "The graphics card and the driver it uses",
       """
       what graphics card do i have
       which gpu is installed
       which graphics driver is in use
       show the video card
       gpu model
       """,
       "gpu, graphics, card, video, vga, driver, model, display, hardware, which")

recipe("glxinfo -B",
       "The OpenGL renderer: which graphics card draws, or whether it runs in software",
       """
       which gpu renders opengl
       is hardware acceleration working
       opengl version
       is the gpu used for graphics
       """,
       "opengl, renderer, acceleration, accelerated, hardware, gpu, mesa, graphics, 3d, software")

recipe("vulkaninfo --summary",
       "Vulkan devices and driver versions",
       """
       is vulkan working
       vulkan driver version
       """,
       "vulkan, gpu, driver, devices, graphics")

recipe("sudo intel_gpu_top",
       "Live load of an Intel graphics chip",
       """
       intel gpu usage
       monitor intel graphics
       """,
       "intel, gpu, igpu, graphics, usage, monitor, load")

recipe("radeontop",
       "Live load of an AMD Radeon graphics card",
       """
       amd gpu usage
       radeon gpu load
       """,
       "amd, radeon, gpu, graphics, usage, monitor, load")
