"""Networking, remote access and transfers."""
from model import doc, brief

doc("ssh", "Log in to a remote machine and run commands there securely",
    "ssh [options] [user@]host [command]",
    r"""
    -p PORT :: connect to PORT instead of 22
    -i FILE :: use the private key in FILE
    -L LPORT:HOST:RPORT :: forward a local port through the server
    -R RPORT:HOST:LPORT :: forward a port on the server back to you
    -D PORT :: local SOCKS proxy through the server
    -J HOST :: jump through HOST first
    -N :: no remote command (only forwarding)
    -f :: go to the background after connecting
    -A :: forward your ssh agent
    -X :: forward X11 windows
    -v :: verbose, for debugging connections
    -t :: force a terminal, for interactive remote commands
    """,
    r"""
    ssh alice@server.example.com
    ssh -p 2222 deploy@10.0.0.5
    ssh -L 5432:localhost:5432 db-host
    ssh -J bastion internal-host
    ssh server 'df -h'
    """)

doc("scp", "Copy files to or from a remote machine over ssh",
    "scp [options] source... target",
    r"""
    -r :: copy directories recursively
    -P PORT :: connect to PORT (capital P)
    -i FILE :: use the private key in FILE
    -C :: compress during transfer
    -p :: keep times and modes
    -3 :: copy between two remote hosts through this machine
    """,
    r"""
    scp report.pdf alice@server:~/docs/
    scp -r server:/var/log/app ./logs
    scp -P 2222 file.txt user@host:/tmp/
    """)

doc("sftp", "Interactive file transfer over ssh",
    "sftp [options] [user@]host",
    r"""
    -P PORT :: connect to PORT
    -i FILE :: use the private key in FILE
    get FILE :: (interactive) download FILE
    put FILE :: (interactive) upload FILE
    """,
    r"""
    sftp alice@server
    sftp -P 2222 deploy@host
    """)

doc("rsync", "Copy and synchronise files locally or over ssh, sending only what changed",
    "rsync [options] source... destination",
    r"""
    -a :: archive: recursive, keep permissions, times, links
    -v :: verbose
    -z :: compress during transfer
    -h :: human-readable numbers
    -P :: show progress and keep partial files for resuming
    --delete :: delete files in the destination that the source lacks
    -n :: dry run: show what would happen
    --exclude=PATTERN :: skip files matching PATTERN
    -e 'ssh -p PORT' :: use ssh with options
    """,
    r"""
    rsync -avh --progress src/ backup/
    rsync -avz ./site/ user@host:/var/www/site/
    rsync -a --delete --exclude node_modules project/ /mnt/backup/project/
    rsync -avn src/ dst/
    """)

doc("ssh-keygen", "Create, change and manage ssh keys",
    "ssh-keygen [options]",
    r"""
    -t TYPE :: key type: ed25519 (recommended) or rsa
    -b BITS :: key size for rsa, such as 4096
    -C COMMENT :: comment, usually your email
    -f FILE :: file name of the key
    -p :: change the passphrase of a key
    -R HOST :: remove HOST from known_hosts
    -l -f FILE :: show the fingerprint of a key
    -y -f KEY :: print the public key of a private key
    """,
    r"""
    ssh-keygen -t ed25519 -C "alice@example.com"
    ssh-keygen -R server.example.com
    ssh-keygen -p -f ~/.ssh/id_ed25519
    ssh-keygen -lf ~/.ssh/id_ed25519.pub
    """)

doc("ssh-copy-id", "Install your public key on a server for password-less login",
    "ssh-copy-id [options] [user@]host",
    r"""
    -i FILE :: the public key file to install
    -p PORT :: connect to PORT
    """,
    r"""
    ssh-copy-id alice@server
    ssh-copy-id -i ~/.ssh/id_ed25519.pub -p 2222 deploy@host
    """)

doc("ssh-add", "Add private keys to the ssh agent",
    "ssh-add [options] [file...]",
    r"""
    -l :: list fingerprints of loaded keys
    -L :: list public keys of loaded keys
    -d FILE :: remove a key
    -D :: remove all keys
    -t SECS :: keep the key only SECS seconds
    """,
    r"""
    ssh-add ~/.ssh/id_ed25519
    ssh-add -l
    """)

doc("ip", "Show and change network interfaces, addresses and routes",
    "ip [options] object command",
    r"""
    addr :: IP addresses of interfaces (ip a)
    link :: network interfaces and their state
    route :: routing table and default gateway
    neigh :: neighbour (ARP) table
    -br :: brief, one line per interface
    -c :: colour output
    -4 / -6 :: only IPv4 or IPv6
    """,
    r"""
    ip -br addr
    ip addr show eth0
    ip route
    sudo ip link set wlan0 down
    """)

doc("ip addr", "Show or change the IP addresses of network interfaces",
    "ip addr [show [dev IFACE]] | ip addr add|del ADDR dev IFACE",
    r"""
    show dev IFACE :: addresses of one interface
    add ADDR/PREFIX dev IFACE :: add an address
    del ADDR/PREFIX dev IFACE :: remove an address
    -br :: brief form (ip -br addr)
    """,
    r"""
    ip addr
    ip -4 addr show wlan0
    sudo ip addr add 192.168.1.50/24 dev eth0
    """)

doc("ip route", "Show or change the routing table and default gateway",
    "ip route [show | add | del | get ADDR]",
    r"""
    show :: list routes
    get ADDR :: which route and interface reach ADDR
    add default via GW :: set the default gateway
    del ROUTE :: remove a route
    """,
    r"""
    ip route
    ip route get 1.1.1.1
    sudo ip route add default via 192.168.1.1
    """)

doc("ss", "Show network sockets: listening ports and open connections",
    "ss [options] [filter]",
    r"""
    -l :: listening sockets only
    -t :: TCP
    -u :: UDP
    -n :: numeric addresses and ports
    -p :: show the process using each socket
    -a :: all sockets, listening and connected
    -s :: summary counts
    state established :: only open connections
    sport = :PORT :: filter by local port
    """,
    r"""
    sudo ss -ltnp
    ss -tunap
    ss -tn state established
    sudo ss -ltnp 'sport = :8080'
    """)

doc("ping", "Check whether a host answers on the network and how fast",
    "ping [options] host",
    r"""
    -c N :: stop after N packets
    -i SECS :: wait SECS between packets
    -W SECS :: time to wait for each answer
    -4 / -6 :: force IPv4 or IPv6
    -s SIZE :: packet size
    """,
    r"""
    ping -c 4 example.com
    ping 192.168.1.1
    """)

doc("traceroute", "Show the network hops on the way to a host",
    "traceroute [options] host",
    r"""
    -n :: do not resolve names
    -I :: use ICMP echo instead of UDP
    -T :: use TCP SYN (often passes firewalls)
    -m N :: at most N hops
    """,
    r"""
    traceroute example.com
    sudo traceroute -T -p 443 example.com
    """)

doc("mtr", "Continuous traceroute and ping, for finding where a network is slow",
    "mtr [options] host",
    r"""
    -r :: report mode: run a number of cycles then print
    -c N :: number of cycles
    -n :: no name resolution
    -w :: wide report
    """,
    r"""
    mtr example.com
    mtr -rw -c 50 example.com
    """)

doc("dig", "Look up DNS records for a domain",
    "dig [@server] name [type] [options]",
    r"""
    +short :: print only the answers
    @SERVER :: ask this DNS server
    TYPE :: record type: A, AAAA, MX, TXT, NS, CNAME
    -x ADDR :: reverse lookup of an IP address
    +trace :: follow the delegation from the root servers
    """,
    r"""
    dig example.com
    dig +short example.com AAAA
    dig @1.1.1.1 example.com MX
    dig -x 8.8.8.8
    """)

doc("nslookup", "Query DNS for the address of a host name",
    "nslookup [options] name [server]",
    r"""
    -type=TYPE :: record type, such as MX or TXT
    SERVER :: ask this DNS server
    """,
    r"""
    nslookup example.com
    nslookup -type=mx example.com 8.8.8.8
    """)

doc("host", "Simple DNS lookup of names and addresses",
    "host [options] name [server]",
    r"""
    -t TYPE :: record type
    -a :: all records, verbose
    """,
    r"""
    host example.com
    host -t mx example.com
    """)

doc("curl", "Transfer data to or from URLs: download files, call HTTP APIs",
    "curl [options] URL...",
    r"""
    -o FILE :: save to FILE
    -O :: save under the remote file name
    -L :: follow redirects
    -I :: fetch only the response headers
    -s :: silent, no progress
    -S :: with -s, still show errors
    -f :: fail on HTTP errors without printing the body
    -X METHOD :: request method, such as POST or DELETE
    -H 'Name: value' :: add a header
    -d DATA :: send DATA in the body (implies POST)
    --json DATA :: send JSON with the right headers
    -u USER:PASS :: basic authentication
    -C - :: resume an interrupted download
    -v :: verbose, show the whole exchange
    """,
    r"""
    curl -LO https://example.com/file.tar.gz
    curl -I https://example.com
    curl -s https://api.example.com/items | jq .
    curl -X POST -H 'Content-Type: application/json' -d '{"name":"x"}' https://api.example.com/items
    """)

doc("wget", "Download files from the web",
    "wget [options] URL...",
    r"""
    -O FILE :: save to FILE
    -c :: continue a partial download
    -q :: quiet
    -r :: download recursively
    -np :: do not go up to the parent directory
    -i FILE :: download the URLs listed in FILE
    --limit-rate=RATE :: limit the speed, such as 500k
    """,
    r"""
    wget https://example.com/file.iso
    wget -c https://example.com/big.iso
    wget -O page.html https://example.com
    """)

doc("nc", "netcat: open raw TCP or UDP connections, test ports, listen",
    "nc [options] host port | nc -l port",
    r"""
    -z :: only scan for listening ports, send nothing
    -v :: verbose
    -l :: listen for an incoming connection
    -u :: UDP instead of TCP
    -w SECS :: timeout
    """,
    r"""
    nc -zv example.com 443
    nc -l 9000
    nc -zv 192.168.1.10 20-25
    """)

doc("nmap", "Scan hosts for open ports and services",
    "nmap [options] target",
    r"""
    -p PORTS :: ports to scan, such as 22,80 or 1-1000
    -sV :: detect service versions
    -sn :: ping scan only: which hosts are up
    -A :: aggressive: OS, versions, scripts
    -Pn :: treat hosts as up, skip discovery
    """,
    r"""
    nmap 192.168.1.10
    nmap -sn 192.168.1.0/24
    nmap -p 22,80,443 -sV example.com
    """)

doc("nmcli", "Control NetworkManager: Wi-Fi, connections and devices",
    "nmcli [options] object command",
    r"""
    device status :: list devices and their state
    device wifi list :: nearby Wi-Fi networks
    device wifi connect SSID --ask :: join a network, asking for the password
    connection show :: saved connections
    connection up NAME :: activate a saved connection
    radio wifi off :: switch Wi-Fi off
    """,
    r"""
    nmcli device wifi list
    nmcli device wifi connect HomeNet --ask
    nmcli connection show
    """)

doc("ufw", "Uncomplicated firewall: allow or block ports simply",
    "ufw [options] command",
    r"""
    enable :: turn the firewall on
    disable :: turn the firewall off
    status verbose :: show rules and state
    allow PORT/tcp :: open a port
    deny PORT :: block a port
    delete RULE :: remove a rule
    allow from ADDR :: allow a source address
    """,
    r"""
    sudo ufw allow 22/tcp
    sudo ufw enable
    sudo ufw status verbose
    sudo ufw delete allow 8080
    """)

doc("openssl", "Cryptography toolkit: certificates, keys, hashes, TLS tests",
    "openssl command [options]",
    r"""
    s_client -connect HOST:443 :: open a TLS connection and show the certificate
    x509 -in FILE -noout -text :: show a certificate's details
    req -new -x509 :: make a self-signed certificate
    rand -base64 N :: N random bytes as base64
    dgst -sha256 FILE :: hash a file
    genpkey :: generate a private key
    """,
    r"""
    openssl s_client -connect example.com:443 -servername example.com
    openssl x509 -in cert.pem -noout -dates
    openssl rand -base64 32
    openssl req -x509 -newkey rsa:4096 -nodes -keyout key.pem -out cert.pem -days 365
    """)

doc("tcpdump", "Capture and show network packets",
    "tcpdump [options] [filter]",
    r"""
    -i IFACE :: capture on IFACE (any for all)
    -n :: no name resolution
    -w FILE :: write packets to FILE for Wireshark
    -r FILE :: read packets from FILE
    -c N :: stop after N packets
    -A :: print payloads as text
    port N :: filter by port
    host ADDR :: filter by host
    """,
    r"""
    sudo tcpdump -i any port 53
    sudo tcpdump -n -i eth0 host 10.0.0.5
    sudo tcpdump -w capture.pcap -i wlan0
    """)

doc("hostname", "Show or set the system's host name",
    "hostname [options] [name]",
    r"""
    -I :: all IP addresses of the host
    -f :: fully qualified domain name
    -s :: short name
    """,
    r"""
    hostname
    hostname -I
    """)
