"""Recipes: processes, disks, services, packages, network, ssh and the system."""
from model import recipe

# processes and ports
recipe("kill $(lsof -t -i :<port>)",
       "Stop the process that listens on a port",
       """
       kill process on port
       kill process on port 8080
       kill whatever is using port 3000
       free up a port
       stop the process using a port
       port already in use
       address already in use
       """,
       "kill, port, ports, process, free, busy, 8080, 3000, 5000, 8000",
       destructive="kill")

recipe("sudo lsof -i :<port>",
       "Which process uses a port",
       """
       which process uses port
       what is using port 8080
       who is listening on port
       find process using port
       what process is on a port
       check if port is in use
       """,
       "port, ports, process, using, listening, who, which, 8080, 3000, 80, 443")

recipe("sudo ss -ltnp",
       "Listening TCP ports with the programs behind them",
       """
       show listening ports
       list open ports
       which ports are open
       what ports are listening
       open ports on this machine
       listening sockets
       netstat listening ports
       """,
       "listening, listen, ports, open, sockets, netstat, services")

recipe("ss -tunp state established",
       "Open network connections with their programs",
       """
       show active connections
       list network connections
       established connections
       who is connected to this machine
       """,
       "connections, established, active, network, sockets")

recipe("pkill -f <name>",
       "Stop processes whose command line matches a name",
       """
       kill process by name
       kill all processes named
       stop a program by name
       kill an app
       """,
       "kill, stop, end, close, terminate, every, all, name, process, processes, program, app",
       destructive="kill")

recipe("kill -9 <pid>",
       "Force a process to stop at once",
       """
       force kill a process
       kill a frozen process
       process will not die
       kill process by pid
       kill hung program
       """,
       "force, kill, end, terminate, frozen, stuck, hung, pid, sigkill, process",
       destructive="kill")

recipe("pgrep -a <name>",
       "Find running processes by name",
       """
       find process by name
       is a program running
       get the pid of a process
       check if process is running
       """,
       "find, pid, running, process, name")

recipe("ps aux",
       "Every running process",
       """
       list all processes
       list running processes
       show all running programs
       what is running
       """,
       "processes, running, list, all, programs, tasks")

recipe("ps aux --sort=-%cpu | head -n 15",
       "Processes using the most CPU",
       """
       top cpu processes
       which process uses the most cpu
       what is using cpu
       high cpu usage
       cpu hog
       """,
       "cpu, processor, usage, high, hog, busy, load")

recipe("ps aux --sort=-%mem | head -n 15",
       "Processes using the most memory",
       """
       top memory processes
       which process uses the most memory
       what is using ram
       high memory usage
       memory hog
       """,
       "memory, ram, usage, high, hog, mem")

recipe("htop",
       "Interactive process monitor",
       """
       task manager
       system monitor
       monitor processes
       activity monitor
       """,
       "monitor, task, manager, activity, processes")

recipe("free -h",
       "Memory and swap in use",
       """
       memory usage
       how much ram is free
       check memory
       free memory
       available ram
       """,
       "memory, ram, free, swap, available, usage")

recipe("nohup <command> > <logfile> 2>&1 &",
       "Keep a command running after you log out",
       """
       run command in background
       keep running after logout
       run a command after closing terminal
       background process that survives logout
       """,
       "background, nohup, logout, detach, daemon, survive")

recipe("nice -n 10 <command>",
       "Run a command with a lower priority",
       """
       run with low priority
       lower the priority of a command
       """,
       "priority, nice, low, lower")

recipe("renice -n 10 -p <pid>",
       "Lower the priority of a running process",
       """
       change priority of a running process
       renice a process
       """,
       "priority, renice, running")

recipe("pstree -p",
       "Processes as a tree with their ids",
       """
       process tree
       parent and child processes
       """,
       "tree, parent, child, hierarchy")

recipe("lsof -p <pid>",
       "Files a process has open",
       """
       files opened by a process
       what files does a process use
       """,
       "files, opened, open, handles")

recipe("sudo fuser -vm <mountpoint>",
       "Processes keeping a mounted drive busy",
       """
       device is busy
       what is keeping the drive busy
       cannot unmount target is busy
       """,
       "busy, unmount, mount, device, drive")

recipe("sudo strace -f -p <pid>",
       "Trace the system calls of a running process",
       """
       trace system calls
       debug a hanging process
       what is a process doing
       """,
       "trace, syscalls, debug, hanging, strace")

recipe("timeout 30s <command>",
       "Stop a command if it runs longer than 30 seconds",
       """
       run command with a time limit
       kill a command after some seconds
       timeout a command
       """,
       "timeout, limit, seconds, duration")

recipe("watch -n 2 <command>",
       "Run a command every two seconds and show its output",
       """
       repeat a command every few seconds
       run a command periodically
       watch the output of a command
       refresh a command
       run a command over and over
       """,
       "repeat, repeatedly, again, periodically, interval, every, refresh, watch, loop")

recipe("uptime",
       "How long the machine has been up, and its load",
       """
       how long has the system been running
       system uptime
       load average
       """,
       "uptime, load, average, running, boot")

# disks
recipe("lsblk -f",
       "Disks and partitions with file systems and mount points",
       """
       list disks
       list drives
       show partitions
       what disks are connected
       list usb drives
       """,
       "disks, drives, partitions, usb, block, devices")

recipe("sudo mount <device> <mountpoint>",
       "Mount a disk partition on a folder",
       """
       mount a drive
       mount a usb stick
       mount a partition
       mount a disk
       """,
       "mount, drive, usb, partition, disk, attach")

recipe("sudo umount <mountpoint>",
       "Unmount a drive",
       """
       unmount a drive
       eject usb
       safely remove a usb drive
       unmount a disk
       """,
       "unmount, umount, eject, remove, detach, safely")

recipe("sudo mount -o loop <image.iso> <mountpoint>",
       "Mount an ISO image",
       """
       mount an iso
       open an iso file
       mount a disk image
       """,
       "iso, image, loop, mount")

recipe("sudo fdisk -l",
       "Partition tables of all disks",
       """
       list partitions
       partition table
       disk partitions
       """,
       "partitions, partition, table, fdisk")

recipe("sudo mkfs.ext4 <partition>",
       "Format a partition as ext4",
       """
       format a drive
       format a partition as ext4
       create a filesystem
       """,
       "format, filesystem, ext4, mkfs, partition",
       destructive="delete")

recipe("sudo mkfs.vfat -F 32 <partition>",
       "Format a USB stick as FAT32",
       """
       format usb as fat32
       format a usb stick
       format a usb drive
       format a memory card
       """,
       "format, fat32, vfat, usb, stick, drive, card, flash, sd",
       destructive="delete")

recipe("sudo blkid",
       "UUIDs and labels of partitions",
       """
       partition uuid
       disk uuid
       find uuid of a drive
       """,
       "uuid, label, blkid, fstab")

recipe("sudo fsck -f <partition>",
       "Check and repair a file system",
       """
       check filesystem
       repair a disk
       fix a corrupted drive
       """,
       "check, repair, fix, corrupt, corrupted, filesystem")

recipe("sudo dd if=<image.iso> of=<device> bs=4M status=progress conv=fsync",
       "Write a disk image to a USB stick",
       """
       write iso to usb
       make a bootable usb
       flash an image to a usb stick
       burn iso to usb drive
       """,
       "bootable, flash, burn, iso, usb, write, image")

recipe("swapon --show",
       "Swap space in use",
       """
       show swap
       swap usage
       """,
       "swap, swapfile")

# services and logs
recipe("sudo systemctl restart <service>",
       "Restart a service",
       """
       restart a service
       restart nginx
       restart a daemon
       """,
       "restart, service, daemon, systemd, reload")

recipe("systemctl status <service>",
       "Whether a service runs, with its recent log",
       """
       service status
       is a service running
       check status of a service
       """,
       "status, service, running, daemon, check")

recipe("sudo systemctl start <service>",
       "Start a service",
       """
       start a service
       launch a daemon
       """,
       "start, service, daemon, launch")

recipe("sudo systemctl stop <service>",
       "Stop a service",
       """
       stop a service
       stop a daemon
       """,
       "stop, service, daemon, halt")

recipe("sudo systemctl enable --now <service>",
       "Start a service now and at every boot",
       """
       start service at boot
       enable a service
       run on startup
       autostart a service
       """,
       "enable, boot, startup, autostart, service")

recipe("sudo systemctl disable --now <service>",
       "Stop a service and keep it from starting at boot",
       """
       disable a service
       stop service from starting at boot
       """,
       "disable, boot, startup, service")

recipe("journalctl -u <service> -f",
       "Follow the log of a service",
       """
       follow a service log
       service logs
       watch logs of a service
       tail service log
       logs of a systemd unit
       """,
       "logs, log, journal, service, follow, tail, unit")

recipe("journalctl -b -p err",
       "Errors logged since the last boot",
       """
       show system errors
       error logs
       errors since boot
       system log errors
       """,
       "errors, error, log, logs, boot, journal, system")

recipe("journalctl -f",
       "Follow the system log",
       """
       system log
       follow system logs
       watch syslog
       """,
       "system, log, logs, journal, syslog, follow")

recipe("journalctl --since '1 hour ago'",
       "Everything logged in the last hour",
       """
       logs from the last hour
       recent logs
       """,
       "recent, hour, logs, since")

recipe("sudo journalctl --vacuum-time=7d",
       "Delete journal entries older than a week",
       """
       clear old logs
       journal taking too much space
       clean up system logs
       """,
       "vacuum, clean, logs, journal, space",
       destructive="vacuum")

recipe("systemctl list-units --type=service --state=running",
       "Services that are running",
       """
       list running services
       list services
       what services are running
       """,
       "services, running, list, daemons, units")

recipe("systemctl --failed",
       "Units that failed",
       """
       failed services
       which services failed
       """,
       "failed, broken, services, units")

recipe("sudo systemctl daemon-reload",
       "Reload systemd after editing a unit file",
       """
       reload systemd
       reload unit files
       """,
       "reload, daemon, systemd, unit")

recipe("systemd-analyze blame",
       "Which services slowed down the boot",
       """
       slow boot
       boot time
       what slows down startup
       """,
       "boot, slow, startup, time")

recipe("sudo dmesg -T | tail -n 50",
       "Latest kernel messages",
       """
       kernel messages
       kernel log
       hardware errors
       """,
       "kernel, dmesg, hardware, driver, messages")

recipe("sudo timedatectl set-timezone <zone>",
       "Change the time zone",
       """
       change timezone
       set time zone
       """,
       "timezone, zone, time, clock")

recipe("sudo hostnamectl set-hostname <name>",
       "Rename this machine",
       """
       change hostname
       rename computer
       set host name
       """,
       "hostname, rename, computer, machine")

# packages
recipe("sudo apt install <package>",
       "Install a package",
       """
       install a package
       install software
       install a program
       apt install
       """,
       "install, package, software, program, apt, add")

recipe("sudo apt update && sudo apt upgrade",
       "Update the package lists and upgrade everything",
       """
       update the system
       upgrade all packages
       update packages
       install updates
       upgrade system
       """,
       "update, upgrade, system, packages, updates, latest, lists, index, refresh, repositories, sources")

recipe("sudo apt remove <package>",
       "Uninstall a package",
       """
       uninstall a package
       remove a package
       uninstall software
       remove a program
       """,
       "uninstall, remove, package, software, delete",
       destructive="delete")

recipe("sudo apt purge <package>",
       "Uninstall a package and its configuration",
       """
       purge a package
       completely remove a package
       """,
       "purge, completely, uninstall, config",
       destructive="delete")

recipe("sudo apt autoremove",
       "Remove packages nothing needs any more",
       """
       remove unused packages
       clean up packages
       remove orphaned dependencies
       """,
       "unused, autoremove, orphaned, cleanup, dependencies",
       destructive="delete")

recipe("apt search <term>",
       "Search for a package",
       """
       search for a package
       find a package
       which package provides
       """,
       "search, find, package, available")

recipe("apt list --installed",
       "Installed packages",
       """
       list installed packages
       what is installed
       installed software
       """,
       "installed, list, packages, software")

recipe("apt list --upgradable",
       "Packages that have updates",
       """
       list available updates
       which packages can be upgraded
       """,
       "upgradable, updates, available")

recipe("sudo apt install ./<file.deb>",
       "Install a downloaded .deb file",
       """
       install a deb file
       install deb package
       install downloaded package
       """,
       "deb, install, downloaded, dpkg, file")

recipe("dpkg -S <path>",
       "Which package installed a file",
       """
       which package owns a file
       what package provides this file
       """,
       "owns, provides, package, file, belongs")

recipe("dpkg -L <package>",
       "Files installed by a package",
       """
       list files of a package
       where did a package install files
       """,
       "files, package, installed, location")

recipe("apt show <package>",
       "Details of a package",
       """
       package info
       package version
       show package details
       """,
       "info, details, version, package, description")

# network
recipe("ip -br addr",
       "IP addresses of this machine",
       """
       my ip address
       what is my ip
       show ip address
       local ip
       ip address of this computer
       network interfaces
       """,
       "ip, address, local, interface, interfaces, ifconfig")

recipe("curl -s https://ifconfig.me",
       "Public IP address seen from the internet",
       """
       public ip
       external ip address
       what is my public ip
       """,
       "public, external, internet, wan, ip")

recipe("ip route",
       "Routing table and default gateway",
       """
       default gateway
       routing table
       show routes
       router address
       """,
       "gateway, route, routes, routing, router")

recipe("ping -c 4 <host>",
       "Check whether a host answers",
       """
       ping a host
       check internet connection
       is a server reachable
       test network connectivity
       is the internet working
       """,
       "ping, reachable, connectivity, internet, network, test, up")

recipe("dig +short <domain>",
       "IP address a domain name resolves to",
       """
       dns lookup
       resolve a domain
       ip of a domain
       check dns records
       """,
       "dns, lookup, resolve, domain, records, nslookup")

recipe("dig <domain> MX +short",
       "Mail servers of a domain",
       """
       mx records
       mail server of a domain
       """,
       "mx, mail, email, dns")

recipe("traceroute <host>",
       "Network hops on the way to a host",
       """
       trace route to a host
       traceroute
       network path to a server
       """,
       "trace, route, hops, path, traceroute")

recipe("curl -LO <url>",
       "Download a file under its own name",
       """
       download a file
       download from url
       fetch a file from the web
       save a file from a url
       """,
       "download, fetch, url, web, save, http")

recipe("wget -c <url>",
       "Download a file, resuming if interrupted",
       """
       resume a download
       continue a download
       wget a file
       """,
       "resume, continue, download, wget")

recipe("curl -I <url>",
       "HTTP response headers of a URL",
       """
       http headers
       check response headers
       http status code of a url
       """,
       "headers, http, status, response, url")

recipe("curl -X POST -H 'Content-Type: application/json' -d '<json>' <url>",
       "Send a JSON POST request",
       """
       post json
       send a post request
       http post with curl
       call an api
       """,
       "post, json, api, request, http, rest")

recipe("nc -zv <host> <port>",
       "Whether a port on a host accepts connections",
       """
       check if a port is open
       test a port
       is a remote port open
       port reachable
       """,
       "port, open, test, check, reachable, remote")

recipe("nmap -sn 192.168.1.0/24",
       "Devices that answer on the local network",
       """
       scan the local network
       find devices on my network
       list hosts on the network
       """,
       "scan, devices, network, hosts, lan")

recipe("nmap -p- <host>",
       "Scan every port of a host",
       """
       scan ports
       port scan a host
       """,
       "scan, ports, nmap")

recipe("nmcli device wifi list",
       "Nearby Wi-Fi networks",
       """
       list wifi networks
       scan wifi
       available wireless networks
       """,
       "wifi, wireless, networks, ssid, scan")

recipe("nmcli device wifi connect <ssid> --ask",
       "Join a Wi-Fi network",
       """
       connect to wifi
       join a wireless network
       """,
       "wifi, connect, wireless, join")

recipe("sudo ufw allow <port>/tcp",
       "Open a port in the firewall",
       """
       open a port in the firewall
       allow a port
       firewall allow
       """,
       "firewall, allow, open, port, ufw")

recipe("sudo ufw status verbose",
       "Firewall state and rules",
       """
       firewall status
       firewall rules
       """,
       "firewall, status, rules, ufw")

recipe("openssl s_client -connect <host>:443 -servername <host> </dev/null | openssl x509 -noout -dates",
       "When a site's TLS certificate expires",
       """
       check ssl certificate
       certificate expiry date
       when does a certificate expire
       """,
       "ssl, tls, certificate, expiry, expire, https")

recipe("sudo tcpdump -i any port <port>",
       "Capture the packets of one port",
       """
       capture network traffic
       sniff packets
       watch traffic on a port
       """,
       "capture, packets, traffic, sniff, tcpdump")

recipe("resolvectl flush-caches",
       "Flush the DNS cache",
       """
       flush dns cache
       clear dns cache
       """,
       "flush, dns, cache, clear")

# ssh and transfers
recipe("ssh-keygen -t ed25519 -C '<email>'",
       "Create a new ssh key",
       """
       generate ssh key
       create an ssh key
       new ssh key pair
       make a key for github
       """,
       "ssh, key, keys, generate, keygen, ed25519, github")

recipe("ssh-copy-id <user>@<host>",
       "Install your key on a server for password-less login",
       """
       copy ssh key to server
       passwordless ssh
       login without password
       add my key to a server
       """,
       "passwordless, key, authorized, copy, login")

recipe("ssh <user>@<host>",
       "Log in to a remote machine",
       """
       connect to a server
       ssh into a server
       log in to a remote machine
       remote login
       """,
       "connect, remote, server, login, ssh")

recipe("ssh -p <port> <user>@<host>",
       "Log in over ssh on another port",
       """
       ssh with a different port
       ssh on custom port
       """,
       "port, custom, different, ssh")

recipe("ssh -i <keyfile> <user>@<host>",
       "Log in over ssh with a specific key",
       """
       ssh with a specific key
       ssh using a key file
       ssh with pem file
       """,
       "key, identity, pem, specific")

recipe("scp <file> <user>@<host>:<path>",
       "Copy a file to a remote machine",
       """
       copy file to server
       upload a file over ssh
       send a file to a remote machine
       scp to server
       """,
       "upload, send, remote, scp, copy, server")

recipe("scp <user>@<host>:<path> .",
       "Copy a file from a remote machine to here",
       """
       copy file from server
       download a file over ssh
       get a file from a remote machine
       """,
       "download, get, remote, scp, copy, server")

recipe("rsync -avh --progress <source>/ <destination>/",
       "Synchronise two folders, copying only what changed",
       """
       sync folders
       sync two directories
       backup a folder
       mirror a directory
       copy with progress
       """,
       "sync, synchronise, synchronize, backup, mirror, rsync, progress")

recipe("rsync -avz <source>/ <user>@<host>:<path>/",
       "Copy a folder to a remote machine, sending only changes",
       """
       sync folder to server
       rsync to remote
       upload a folder to a server
       """,
       "rsync, remote, upload, server, sync")

recipe("ssh -L <local_port>:localhost:<remote_port> <user>@<host>",
       "Forward a local port to a port on a server",
       """
       ssh tunnel
       port forwarding over ssh
       forward a port
       access a remote port locally
       """,
       "tunnel, forward, forwarding, port, local")

recipe("ssh-keygen -R <host>",
       "Forget a host's key after it changed",
       """
       remote host identification has changed
       remove host from known hosts
       host key verification failed
       """,
       "known_hosts, host, key, changed, verification")

recipe("eval \"$(ssh-agent -s)\" && ssh-add",
       "Start the ssh agent and load your key",
       """
       add ssh key to agent
       start ssh agent
       stop asking for passphrase
       """,
       "agent, passphrase, ssh, key, add")

# system information and everyday tasks
recipe("uname -r",
       "Kernel version",
       """
       kernel version
       which kernel am i running
       """,
       "kernel, version, linux")

recipe("cat /etc/os-release",
       "Name and version of the Linux distribution",
       """
       os version
       which linux distribution
       debian version
       ubuntu version
       what distro
       """,
       "os, distro, distribution, version, release, debian, ubuntu")

recipe("lscpu",
       "CPU model, cores and threads",
       """
       cpu info
       how many cores
       processor model
       """,
       "cpu, cores, processor, threads, model")

recipe("nproc",
       "Number of CPU cores",
       """
       number of cpus
       count cores
       """,
       "cores, cpus, count, number")

recipe("lsusb",
       "Connected USB devices",
       """
       list usb devices
       what usb devices are connected
       """,
       "usb, devices, connected")

recipe("lspci -k",
       "PCI devices with their drivers",
       """
       list pci devices
       graphics card
       which driver is used
       """,
       "pci, graphics, gpu, driver, card")

recipe("sensors",
       "CPU temperature and fan speed",
       """
       cpu temperature
       check temperature
       fan speed
       """,
       "temperature, heat, fan, thermal, sensors")

recipe("printenv",
       "Every environment variable",
       """
       list environment variables
       show env vars
       print environment
       """,
       "environment, variables, env, vars")

recipe("export <NAME>=<value>",
       "Set an environment variable",
       """
       set an environment variable
       define env var
       """,
       "environment, variable, set, export")

recipe("export PATH=\"$HOME/.local/bin:$PATH\"",
       "Add a folder to the PATH",
       """
       add to path
       add a directory to path
       command not found after install
       """,
       "path, add, directory, bin")

recipe("date +%s",
       "Current Unix timestamp",
       """
       unix timestamp
       current epoch time
       seconds since 1970
       """,
       "timestamp, epoch, unix, seconds")

recipe("date -d @<timestamp>",
       "Turn a Unix timestamp into a date",
       """
       convert timestamp to date
       epoch to date
       """,
       "timestamp, epoch, convert, date")

recipe("sudo reboot",
       "Restart the computer",
       """
       reboot
       restart the computer
       restart the machine
       """,
       "reboot, restart, computer, machine")

recipe("sudo shutdown -h now",
       "Power off the computer now",
       """
       shutdown
       turn off the computer
       power off
       """,
       "shutdown, power, off, turn, halt")

recipe("xdg-open <file>",
       "Open a file with its default application",
       """
       open a file with the default app
       open file in default program
       open a pdf
       open a folder in the file manager
       open a url in the browser
       """,
       "open, default, application, app, browser, viewer")

recipe("xclip -selection clipboard < <file>",
       "Copy a file's contents to the clipboard",
       """
       copy to clipboard
       copy file contents to clipboard
       pipe output to clipboard
       """,
       "clipboard, copy, xclip, paste")

recipe("crontab -e",
       "Edit your scheduled jobs",
       """
       schedule a job
       run a script every day
       add a cron job
       schedule a task
       run command periodically with cron
       """,
       "cron, schedule, scheduled, job, daily, periodic, crontab")

recipe("crontab -l",
       "Your scheduled jobs",
       """
       list cron jobs
       show scheduled jobs
       """,
       "cron, list, scheduled, jobs")

recipe("history | grep <text>",
       "Search the command history",
       """
       search command history
       find a command i ran before
       previous commands
       """,
       "history, previous, search, commands, ran")

recipe("sudo usermod -aG <group> $USER",
       "Add yourself to a group",
       """
       add user to group
       add user to docker group
       docker permission denied
       """,
       "group, groups, add, user, docker, permission")

recipe("sudo useradd -m -s /bin/bash <user>",
       "Create a user with a home folder",
       """
       create a user
       add a new user
       new user account
       """,
       "user, account, create, add, new")

recipe("passwd",
       "Change your password",
       """
       change my password
       change password
       """,
       "password, change, reset")

recipe("id",
       "Your user id and groups",
       """
       which groups am i in
       my user id
       """,
       "groups, uid, user, id")

recipe("who",
       "Users logged in right now",
       """
       who is logged in
       logged in users
       """,
       "logged, users, sessions, login")

recipe("last -n 20",
       "Recent logins and reboots",
       """
       login history
       last logins
       when did the machine reboot
       """,
       "logins, reboots, history, last")

recipe("tmux new -s <name>",
       "Start a tmux session that survives disconnects",
       """
       keep session after disconnect
       start tmux session
       persistent terminal session
       """,
       "tmux, session, persistent, disconnect, detach")

recipe("tmux attach -t <name>",
       "Go back into a tmux session",
       """
       attach to tmux session
       reattach tmux
       resume tmux session
       """,
       "tmux, attach, reattach, resume")

recipe("openssl rand -base64 24",
       "Random password",
       """
       generate a random password
       random string
       create a secret token
       """,
       "random, password, secret, token, generate")

recipe("which <command>",
       "Where a command's program lives",
       """
       where is a command installed
       path of a command
       which program runs
       """,
       "where, path, installed, location, binary")

recipe("man <command>",
       "Manual of a command",
       """
       help for a command
       read the manual
       documentation of a command
       """,
       "help, manual, documentation, docs, usage")

recipe("echo '<expression>' | bc -l",
       "Calculate an expression",
       """
       calculator
       calculate in terminal
       do math
       """,
       "calculate, calculator, math, arithmetic")

recipe("sudo !!",
       "Run the previous command again as root",
       """
       run last command with sudo
       repeat previous command as root
       forgot sudo
       """,
       "sudo, last, previous, repeat, root")

recipe("notify-send '<title>' '<message>'",
       "Show a desktop notification",
       """
       send a notification
       desktop notification
       notify when a command finishes
       """,
       "notify, notification, alert, desktop, done")
