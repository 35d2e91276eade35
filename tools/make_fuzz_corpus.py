#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (tests/fuzz/corpus/<target>/) from the tests'
fixtures and a few hand-picked cases. Run it again after adding fixtures; the seeds are
small files committed with the tests."""
import base64
import pathlib
import re
import zlib

root = pathlib.Path(__file__).resolve().parent.parent
corpus = root / "tests" / "fuzz" / "corpus"
nonce = b"00112233445566778899aabbccddeeff"


def unescape(text):
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            simple = {"e": 0x1B, "a": 0x07, "r": 0x0D, "n": 0x0A, "t": 0x09, "b": 0x08, "\\": 0x5C}
            if n in simple:
                out.append(simple[n])
                i += 2
                continue
            if n == "x" and re.match(r"[0-9a-fA-F]{2}", text[i + 2:i + 4]):
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
                continue
        out += c.encode()
        i += 1
    return bytes(out)


def write(target, name, data):
    folder = corpus / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


# Terminal stream: four header bytes (columns, rows, piece seed, history), then the stream.
for fixture in sorted((root / "tests" / "data" / "terminal").glob("*.txt")):
    lines = fixture.read_text().splitlines()
    size = next(l for l in lines if l.startswith("size ")).split()
    stream = bytearray()
    taking = False
    for line in lines:
        if line == "input":
            taking = True
            continue
        if line in ("screen", "history") or line.startswith("cursor"):
            taking = False
        if taking:
            stream += unescape(line)
    write("terminal_stream", fixture.stem, bytes([int(size[1]), int(size[2]), 7, 10]) + bytes(stream))
hostile = {
    "many-parameters": b"\x1b[;;;;;;;;;;;;;;;;m\x1b[0;1;3;4;7;9;38;2;255;100;0;48;2;0;0;255;53mX",
    "repeat": b"a\x1b[3b\xe2\x80\x8b\x1b[b\xe4\xb8\xad\x1b[65535b",
    "saved-cursor": b"\x1b[20;20H\x1b7\x1b[?1049h\x1b[2J\x1b\r8\x1b#6\x1b[?1049l",
    "strings": b"\x1bP$qm\x1b\\\x1b]0;title\x07\x1b_apc\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\",
    "regions": b"\x1b[3;7r\x1b[?6h\x1b[?69h\x1b[2;5s\x1b[10L\x1b[5M\x1b[r\x1b[999;999H\x1b[5@\x1b[3P",
}
for name, data in hostile.items():
    write("terminal_stream", name, bytes([20, 6, 3, 10]) + data)


# Kitty graphics: placements and every delete specifier, zlib data in chunks, image numbers,
# queries, and files, temporary files and shared memory objects that do not exist.
def graphics(keys, payload=b""):
    return b"\x1b_G" + keys + b";" + base64.b64encode(payload) + b"\x1b\\"


red = bytes([255, 0, 0]) * 4
packed = base64.b64encode(zlib.compress(bytes([0, 255, 0, 255]) * 9))
kitty = {
    "kitty-placements": b"ab\r\n"
    + graphics(b"a=T,i=1,p=1,f=24,s=2,v=2,x=1,y=0,w=1,h=2,X=3,Y=4,z=-2,C=1", red)
    + b"\x1b[5;7H" + graphics(b"a=p,i=1,p=1,c=3,r=2") + graphics(b"a=p,i=1,p=2,r=4")
    + graphics(b"a=p,i=1,c=2,z=1073741824") + b"\x1b[3;3H" + graphics(b"a=d,d=c")
    + graphics(b"a=d,d=p,x=7,y=5") + graphics(b"a=d,d=q,x=1,y=1,z=-2") + graphics(b"a=d,d=x,x=4")
    + graphics(b"a=d,d=y,y=2") + graphics(b"a=d,d=Z,z=1") + graphics(b"a=d,d=R,x=1,y=9")
    + graphics(b"a=d,d=I,i=1,p=1") + graphics(b"a=d,d=A") + b"\n" * 12 + b"\x1b[2J",
    "kitty-zlib": b"\x1b_Ga=T,i=5,o=z,f=32,s=3,v=3,m=1;" + packed[:12] + b"\x1b\\\x1b_Gm=0;" + packed[12:] + b"\x1b\\"
    + graphics(b"a=t,i=6,o=z,f=24,s=1,v=1", zlib.compress(bytes(4000)))
    + graphics(b"a=q,i=7,o=z,f=100", b"not zlib") + b"x",
    "kitty-media-and-numbers": graphics(b"a=t,I=3,f=24,s=2,v=2", red) + graphics(b"a=p,I=3,p=9")
    + graphics(b"a=q,i=8,q=1,f=24,s=2,v=2", red)
    + graphics(b"a=t,i=9,t=f,f=100,S=10,O=2", b"/tmp/quillora-fuzz-no-such-file.png")
    + graphics(b"a=T,i=10,t=t,f=24,s=2,v=2", b"/tmp/quillora-fuzz-no-such-tty-graphics-protocol")
    + graphics(b"a=t,i=11,t=s,f=24,s=2,v=2", b"/quillora-fuzz-no-such-object")
    + graphics(b"a=f,i=1,r=1") + graphics(b"a=d,d=N,I=3") + b"y",
}
for name, data in kitty.items():
    write("terminal_stream", name, bytes([40, 12, 7, 20]) + data)


# Sixel images (raster attributes, RGB and HLS registers, repeats, carriage returns and new
# lines, text printed and erased over them), the other DCS strings (status requests, termcap
# queries, strings cut off by CAN or by another ESC) and OSC strings of every kind the terminal
# answers or keeps (titles, colours and their queries, hyperlinks, clipboard, directory).
def dcs(body):
    return b"\x1bP" + body + b"\x1b\\"


def osc(body, bell=False):
    return b"\x1b]" + body + (b"\x07" if bell else b"\x1b\\")


strings = {
    "sixel-raster": b"ab" + dcs(b'q"1;1;40;24#0;2;100;0;0#1;2;0;100;0#2;1;120;50;100#0!20~-#1!10~$#2~~~-!5@-!3N')
    + b"after\r\n" + dcs(b'0;1;0q"2;1;8;8#3!8~') + b"\x1b[2Atext over it\x1b[K\x1b[1;1H\x1b[2X",
    "sixel-declared-taller": dcs(b'q"1;1;200;120#1;2;100;100;0!200~-!200~') + b"text",
    "sixel-bands": b"\x1b[5;5H" + dcs(b"q#1;2;0;0;100" + b"!12~-" * 9 + b"!12F") + b"x\x1b[?80h"
    + dcs(b"q#4;2;50;50;50~~~~") + b"\x1b[?80l" + dcs(b'q"1;1;99;99') + dcs(b"q#300;2;0;0;0!0~$$--#7???"),
    "dcs-forms": dcs(b"$qm") + dcs(b"$qr") + dcs(b"$qs") + dcs(b"$q q") + dcs(b'$q"p') + dcs(b"$q\"q")
    + dcs(b"+q544e;436f;524742") + dcs(b"+q") + dcs(b"1$r0m") + dcs(b"0;1|17/ab") + b"\x1bP2;3;4q#1~\x18x"
    + b"\x1bPq#1~~\x1b[31mred\x1b[m" + b"\x1bP" + b"9" * 40 + b";" * 40 + b"q\x1b\\",
    "osc-forms": osc(b"0;title", True) + osc(b"2;\xe2\x9c\x93 title") + osc(b"1;icon") + osc(b"4;1;#ff0000;2;?")
    + osc(b"4;3;rgb:12/34/56") + osc(b"10;?") + osc(b"11;?", True) + osc(b"12;#00ff00") + osc(b"104;1")
    + osc(b"110") + osc(b"111") + osc(b"8;id=a;https://example.org/") + b"link" + osc(b"8;;")
    + osc(b"52;c;" + base64.b64encode(b"copied")) + osc(b"52;c;?") + osc(b"7;file://localhost/tmp")
    + osc(b"1337;QuilloraPrompt=0") + osc(b"133;A") + b"\x1b]0;cut by CAN\x18\x1b]2;cut by ESC\x1b[m" + b"\x1b]" + b"9" * 300,
}
for name, data in strings.items():
    write("terminal_stream", name, bytes([40, 12, 5, 20]) + data)

# Integration messages: one piece-size byte, then shell output.
n = nonce + b":"
messages = [
    b"\x1b]1337;QuilloraPrompt=" + n + b"0\x07$ ",
    b"\x1b]1337;QuilloraCommand=" + n + b"ls%20-la%20%2Ftmp\x1b\\",
    b"\x1b]1337;CurrentCommand=" + n + b"ech\x07",
    b"\x1b]7;file://localhost/home/me/dir%20with%20space\x07",
    b"\x1b]1337;QuilloraR=k;cwd;p=%2Fsrv\x07\x1b]1337;QuilloraRL=1a2b3c4d;st=ready;sh=zsh\x07",
    b"\x1b]1337;QuilloraAskpass=" + n + b"secret;qx-askpass.abcdefgh;UGFzc3dvcmQ6\x07",
]
for i, data in enumerate(messages):
    write("integration_messages", "message-%d" % i, bytes([i * 7 + 1]) + data)

# Remote messages: the text after "QuilloraR=" or a whole body.
source = (root / "tests" / "Services" / "Remote" / "RemoteShellMessageParserTests.cpp").read_text()
for i, text in enumerate(re.findall(r'\{"((?:1337;|ready|prompt|cwd|exec|ls|lsd|lse|dl|dld|dle|rr|ul|done)[^"]*)"', source)):
    write("remote_messages", "case-%02d" % i, unescape(text))

# History: extended and plain lines, metafied bytes.
write("history_parser", "extended", b": 1700000000:0;git status\n: 1700000001:5;make -j4 \\\n  all\nplain command\n")
write("history_parser", "metafied", b": 1700000000:0;echo Stra\xc3\x83\xbf" b"e \xe2\x80\x83\xb4\n")

# State files: a session list, a settings file, a prediction model.
write("state_files", "sessions", b'{"selectedSessionID": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "sessions": [{"id": '
      b'"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "Terminal 1", "currentDirectoryPath": "/home/me", "sortIndex": 0, '
      b'"codebaseRootPath": "/home/me/p", "codebaseRootBookmarkData": "Ym9va21hcms=", "prefersCodebaseExpanded": true, '
      b'"expandedCodebaseRelativePaths": ["src"], "nameLockedByUser": false, "remoteDisplayName": "db", '
      b'"remoteLaunchCommand": "ssh db"}]}')
write("state_files", "defaults", b'{"values": {"terminalFontSize": {"type": "double", "value": 13}, "list": {"type": "array", '
      b'"value": [{"type": "bool", "value": true}]}, "when": {"type": "date", "value": "2026-01-01T12:00:00Z"}, '
      b'"blob": {"type": "data", "value": "AAEC"}, "map": {"type": "dictionary", "value": {"k": {"type": "integer", '
      b'"value": 7}}}}, "version": 1}')
write("state_files", "model", b'{"version": 1, "unigrams": {"ls": 3}, "bigrams": {"ls": {"-la": 2}}}')

# Shell words.
for i, line in enumerate([b"ssh -p 2222 'db 1' \"a\\\"b\" c\\ d", b"env A=1 command sudo -u x ls", b"$'\\001\\033[31m' x",
                          b"\xe2\x80\xae\xff\xfe tail"]):
    write("shell_words", "line-%d" % i, line)
