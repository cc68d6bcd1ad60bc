#!/usr/bin/env python3
"""Writes the demo door directory (demo/): the gallery screens, the catalogue, SETUP.DAT,
SYSOPMES.DOC, a door configuration file and a DOOR.SYS for a remote trial.

The screens are drawn on an 80-column grid of cells and written as ANSI in code page 437
with CR LF line ends. Two ways of writing a screen:
  lines  every row at most 79 columns, blank runs skipped with ESC[nC (with a count), so
         the door shows the file line by line;
  flow   every row exactly 80 columns, blank runs skipped with count-less ESC[C, the way
         many ANSI editors save; the door sends such a file in one piece and the rows
         follow each other by wrapping at column 80.
Run from anywhere: python3 tools/make_demo.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "..", "demo")

ANSI_DIGIT = "04261537"  # PC colour -> ANSI colour digit


def sgr(fg, bg):
    return "\x1b[0;" + ("1;" if fg > 7 else "") + "3" + ANSI_DIGIT[fg & 7] + ";4" + ANSI_DIGIT[bg & 7] + "m"


class Canvas:
    def __init__(self, rows, cols=80):
        self.rows, self.cols = rows, cols
        self.cells = [[(" ", 7, 0) for _ in range(cols)] for _ in range(rows)]

    def put(self, x, y, text, fg, bg=None):
        for i, ch in enumerate(text):
            if 0 <= x + i < self.cols and 0 <= y < self.rows:
                b = self.cells[y][x + i][2] if bg is None else bg
                self.cells[y][x + i] = (ch, fg, b)

    def fill(self, x, y, w, h, ch, fg, bg):
        for r in range(y, y + h):
            self.put(x, r, ch * w, fg, bg)

    def centre(self, y, text, fg, bg=None, width=None):
        width = width or self.cols
        self.put((width - len(text)) // 2, y, text, fg, bg)


def blank(cell):
    return cell[0] == " " and cell[2] == 0


def encode_lines(c):
    out = []
    for row in c.cells:
        last = max((i for i, cell in enumerate(row) if not blank(cell)), default=-1)
        assert last < 79, "a line-by-line screen must stay within 79 columns"
        s, cur, i = "", None, 0
        while i <= last:
            if blank(row[i]):
                j = i
                while j <= last and blank(row[j]):
                    j += 1
                s += " " if j - i == 1 and cur and cur[1] == 0 else "\x1b[%dC" % (j - i)
                i = j
                continue
            ch, fg, bg = row[i]
            if cur != (fg, bg):
                s += sgr(fg, bg)
                cur = (fg, bg)
            s += ch
            i += 1
        out.append(s + ("\x1b[0m" if cur else ""))
    return out


def encode_flow(c):
    out = []
    for n, row in enumerate(c.cells):
        lastrow = n == c.rows - 1
        last = max((i for i, cell in enumerate(row) if not blank(cell)), default=0) if lastrow else c.cols - 1
        s, cur = "", None
        for i in range(last + 1):
            ch, fg, bg = row[i]
            # the first and last cell of a row are always printed, so the next row starts
            # at column 1 on terminals that wrap at once and on those that wrap late
            if blank(row[i]) and 0 < i < c.cols - 1:
                s += "\x1b[C"
                continue
            if cur != (fg, bg):
                s += sgr(fg, bg)
                cur = (fg, bg)
            s += ch
        out.append(s)
    out[-1] += "\x1b[0m"
    return out


def sauce(title, author, group, size, lines):
    rec = b"SAUCE00"
    rec += title.encode("cp437").ljust(35, b" ")[:35]
    rec += author.encode("cp437").ljust(20, b" ")[:20]
    rec += group.encode("cp437").ljust(20, b" ")[:20]
    rec += b"19961221"
    rec += struct.pack("<IBBHHHHBB", size, 1, 1, 80, lines, 0, 0, 0, 0)
    rec += b"\0" * 22
    assert len(rec) == 128
    return b"\x1a" + rec


def write(name, data):
    with open(os.path.join(DEMO, name), "wb") as f:
        f.write(data)


def write_screen(name, canvas, mode, title=None):
    lines = encode_lines(canvas) if mode == "lines" else encode_flow(canvas)
    body = ("\r\n".join(lines) + "\r\n").encode("cp437")
    if title:
        body += sauce(title, "Glimmer Demo", "ANSI Glimmerboards", len(body), canvas.rows)
    write(name + ".ANS", body)


# Three-row box letters and five-row block letters.
BOX = {
    "A": ["╔═╗", "╠═╣", "╩ ╩"], "B": ["╦═╗", "╠═╣", "╩═╝"], "D": ["╦═╗", "║ ║", "╩═╝"],
    "E": ["╔══", "╠═ ", "╚══"], "G": ["╔═╗", "║ ╦", "╚═╝"], "H": ["╦ ╦", "╠═╣", "╩ ╩"],
    "I": ["╦", "║", "╩"], "L": ["╦  ", "║  ", "╩═╝"], "M": ["╔╦╗", "║║║", "╩ ╩"],
    "N": ["╔╗╔", "║║║", "╝╚╝"], "O": ["╔═╗", "║ ║", "╚═╝"], "R": ["╦═╗", "╠╦╝", "╩╚═"],
    "S": ["╔═╗", "╚═╗", "╚═╝"], "T": ["╔╦╗", " ║ ", " ╩ "], "U": ["╦ ╦", "║ ║", "╚═╝"],
    "F": ["╔══", "╠═ ", "╩  "], " ": ["  ", "  ", "  "],
}
BLOCK = {
    "W": ["█   █", "█   █", "█ █ █", "██ ██", "█   █"],
    "E": ["█████", "█    ", "████ ", "█    ", "█████"],
    "L": ["█    ", "█    ", "█    ", "█    ", "█████"],
    "C": [" ████", "█    ", "█    ", "█    ", " ████"],
    "O": [" ███ ", "█   █", "█   █", "█   █", " ███ "],
    "M": ["█   █", "██ ██", "█ █ █", "█   █", "█   █"],
}


def box_word(word):
    return [" ".join(BOX[ch][r] for ch in word) for r in range(3)]


def welcome():
    c = Canvas(18, 79)
    ramp = [1, 9, 11, 15, 11, 9, 1]
    seg = 79 // len(ramp) + 1
    for i in range(79):
        c.put(i, 0, "▄", ramp[min(i // seg, 6)], 0)
        c.put(i, 17, "▀", ramp[min(i // seg, 6)], 0)
    word = "WELCOME"
    width = len(word) * 5 + (len(word) - 1) * 2
    x0 = (79 - width) // 2
    colours = [12, 14, 10, 11, 13]
    for r in range(5):
        for k, ch in enumerate(word):
            for j, px in enumerate(BLOCK[ch][r]):
                if px != " ":
                    x, y = x0 + k * 7 + j, 2 + r
                    c.put(x + 1, y + 1, "▒", 8, 0)
    for r in range(5):
        for k, ch in enumerate(word):
            for j, px in enumerate(BLOCK[ch][r]):
                if px != " ":
                    c.put(x0 + k * 7 + j, 2 + r, "█", colours[r], 0)
    c.centre(9, "t o   t h e", 13)
    c.centre(11, "A N S I   G L I M M E R B O A R D S   G A L L E R Y", 15)
    c.centre(13, "Screens drawn by callers, hung up by the sysop.", 7)
    keys = "[N]ext screen     [P]rior screen     [Q]uit to the main menu"
    x = (79 - len(keys)) // 2
    for i, ch in enumerate(keys):
        c.put(x + i, 15, ch, 11 if ch in "NPQ" and keys[i - 1] == "[" else (8 if ch in "[]" else 7), 0)
    for x, y, ch, fg in [(3, 2, "·", 8), (74, 3, "°", 7), (6, 12, "*", 14), (71, 11, "·", 7),
                         (10, 5, "·", 9), (68, 6, "*", 11), (2, 15, "°", 8), (76, 14, "*", 13)]:
        c.put(x, y, ch, fg, 0)
    write_screen("WELCOME", c, "lines", "Welcome to the gallery")


def lighthouse():
    c = Canvas(19)
    for x, y, ch, fg in [(2, 0, "·", 7), (20, 1, "*", 15), (27, 0, "·", 8), (45, 0, "°", 7),
                         (60, 1, "·", 8), (75, 0, "*", 14), (3, 6, "·", 8), (24, 10, "°", 7),
                         (70, 12, "·", 7), (78, 8, "·", 8), (19, 12, "*", 9), (52, 13, "·", 8)]:
        c.put(x, y, ch, fg, 0)
    # the lighthouse
    c.put(9, 1, "▄█▄", 4, 0)
    c.put(8, 2, "█", 4, 0); c.put(9, 2, "▓▓▓", 14, 6); c.put(12, 2, "█", 4, 0)
    c.put(8, 3, "▀███▀", 8, 0)
    for k, r in enumerate(range(4, 13)):
        half = 1 + k // 3
        col = 12 if (k // 2) % 2 == 0 else 15
        c.put(10 - half, r, "█" * (2 * half + 1), col, 0)
    c.put(10, 7, "■", 8, 7)
    c.put(4, 13, "▄▓▓▓▓▓▓▓▓▓▓▓▄", 8, 0)
    # beams to both sides
    c.put(13, 2, "═══════", 14, 0); c.put(20, 2, "───────", 6, 0); c.put(27, 2, "·  ·", 8, 0)
    c.put(0, 2, "──", 6, 0); c.put(2, 2, "══════", 14, 0)
    # name and ad
    for r, line in enumerate(box_word("THE NEON")):
        c.put(36, 1 + r, line, 13, 0)
    for r, line in enumerate(box_word("LIGHTHOUSE")):
        c.put(32, 5 + r, line, 11, 0)
    c.put(32, 9, "B B S", 15, 0); c.put(40, 9, "· 4 nodes · open all night ·", 7, 0)
    c.put(32, 10, "telnet  lighthouse.example.net", 10, 0)
    c.put(32, 11, "Files  ·  Doors  ·  Echomail  ·  ANSI art", 14, 0)
    c.put(32, 12, "Sysop: The Keeper", 3, 0)
    # rocks and sea
    for y in range(14, 19):
        for x in range(80):
            pattern = "░▒▓▒░  ░▒░ " if (y % 2) else " ░▒▓▒░░▒  "
            ch = pattern[(x + y * 3) % len(pattern)]
            fg = 9 if ch in "▓▒" else 3
            c.put(x, y, ch, fg, 1)
    c.put(2, 14, "▄▓▓▒▒▓▓▓▓▓▓▓▓▒▄", 8, 1)
    c.put(1, 15, "▓▓▒", 8, 1); c.put(15, 15, "▒▓", 8, 1)
    write_screen("LIGHTHSE", c, "flow", "The Neon Lighthouse BBS")


def sunset():
    c = Canvas(18)
    for x, y, ch, fg in [(4, 0, "·", 7), (15, 1, "*", 15), (33, 0, "·", 8), (49, 1, "°", 7),
                         (63, 0, "*", 11), (77, 1, "·", 7), (25, 2, "·", 8), (70, 3, "·", 8)]:
        c.put(x, y, ch, fg, 0)
    bands = [(4, "░", 5, 1), (5, "▒", 5, 1), (6, "░", 13, 5), (7, "▒", 12, 5), (8, "▓", 12, 4), (9, "▒", 14, 4), (10, "▓", 6, 4)]
    for y, ch, fg, bg in bands:
        c.fill(0, y, 80, 1, ch, fg, bg)
    # the sun, half sunk
    for y, (half, top) in zip(range(5, 11), [(3, True), (6, False), (8, False), (9, False), (10, False), (10, False)]):
        c.put(40 - half, y, ("▄" if top else "█") * (2 * half), 14, bands[y - 4][3])
    # mountains
    ridge = [10, 10, 9, 9, 8, 8, 7, 8, 9, 9, 10, 10, 10, 9, 8, 7, 6, 7, 8, 9, 10, 10, 10, 10]
    for x in range(80):
        h = ridge[x % len(ridge)] if x < 24 or x > 56 else 11
        for y in range(h, 11):
            c.put(x, y, "█", 0 if y > h else 8, 0)
    # water with the sun's reflection
    for y in range(11, 17):
        c.fill(0, y, 80, 1, "▀" if y % 2 else " ", 9, 1)
        w = 10 - (y - 11)
        c.put(40 - w, y, "▀" * (2 * w), 14 if y < 14 else 6, 1)
    c.centre(17, "  Sunset over Glimmer Bay  ", 15, 0)
    write_screen("SUNSET", c, "flow", "Sunset over Glimmer Bay")


def forsale():
    c = Canvas(17, 79)
    x0, w = 12, 54
    c.put(x0, 1, "╔" + "═" * (w - 2) + "╗", 14, 1)
    for y in range(2, 14):
        c.put(x0, y, "║" + " " * (w - 2) + "║", 14, 1)
        c.put(x0 + w, y, "█", 4, 0)
    c.put(x0, 14, "╚" + "═" * (w - 2) + "╝", 14, 1)
    c.put(x0 + w, 14, "█", 4, 0)
    c.put(x0 + 1, 15, "▀" * w, 4, 0)
    for r, line in enumerate(box_word("FOR SALE")):
        c.centre(3 + r, line, 15, 1, width=2 * x0 + w)
    items = [("USR Courier 14.4k modem, boxed, with manual", 11),
             ("Amber monochrome monitor, no burn-in", 11),
             ("Box of 50 DS/DD floppies, most never used", 11),
             ("Everything works, local pick-up only.", 7)]
    for i, (t, fg) in enumerate(items):
        c.put(x0 + 4, 7 + i, "■ " if fg == 11 else "  ", 14, 1)
        c.put(x0 + 6, 7 + i, t, fg, 1)
    c.centre(12, "Leave mail to TRADER on this board", 10, 1, width=2 * x0 + w)
    write_screen("FORSALE", c, "lines")


def palette():
    c = Canvas(14, 79)
    c.centre(0, "C o l o u r   c h a r t", 13)
    c.centre(1, "every foreground on every background: check your terminal here", 8)
    names = ["blk", "blu", "grn", "cyn", "red", "mag", "brn", "wht"]
    for fg in range(16):
        c.put(8 + fg * 4, 3, "%3d" % fg, 7, 0)
    for bg in range(8):
        c.put(1, 4 + bg, names[bg] + " " + str(bg), 7, 0)
        for fg in range(16):
            c.put(8 + fg * 4, 4 + bg, " Aa ", fg, bg)
    c.put(8, 13, "▀" * 64, 8, 0)
    write_screen("PALETTE", c, "lines", "Colour chart")


def toolong():
    c = Canvas(25, 79)
    for y in range(1, 24):
        c.put(4, y, "│", 6, 0); c.put(74, y, "│", 6, 0)
        c.put(8, y, "line %2d of 25: this scroll is taller than the viewer allows" % (y + 1), 7 if y < 19 else 12, 0)
    c.put(4, 0, "╒" + "═" * 69 + "╕", 6, 0)
    c.put(4, 24, "╘" + "═" * 69 + "╛", 6, 0)
    write_screen("TOOLONG", c, "lines")


def crlf(lines):
    return ("\r\n".join(lines) + "\r\n").encode("cp437")


def main():
    os.makedirs(DEMO, exist_ok=True)
    welcome(); lighthouse(); sunset(); forsale(); palette(); toolong()
    names = ["WELCOME", "LIGHTHSE", "SUNSET", "FORSALE", "PALETTE", "TOOLONG"]
    write("ANSIINFO.DAT", "".join(n.ljust(8) for n in names).ljust(800).encode("ascii"))
    write("SETUP.DAT", crlf(["", "ANSI Glimmerboards setup: line 1 is the directory of PLAYERS.DAT",
                             "(empty: the door's directory; lines 2 and 3 are not used)"]))
    y, b, w, g, c = "\x1b[1;33m", "\x1b[1;36m", "\x1b[0;37m", "\x1b[1;32m", "\x1b[1;37m"
    message = [
        y + "Getting your screen into the gallery" + w,
        "",
        "This board's ANSI Glimmerboards is a gallery of screens drawn by callers like",
        "you: adverts for your own BBS, things you are selling, or simply art.",
        "",
        b + "1. Draw it." + w + "  Use an ANSI editor (TheDraw, PabloDraw, Moebius, ...) and draw",
        "   at most 80 columns across and " + c + "19 lines" + w + " down.  Longer screens are refused by",
        "   the viewer, because the bottom rows hold its command line.  Do not leave",
        "   blank lines at the end.",
        "",
        b + "2. Save it as ANSI." + w + "  Save with the editor's ANSI (.ANS) format in the PC",
        "   character set (code page 437), with CR LF line ends.  A SAUCE record with",
        "   your title and name is welcome: the sysop's tools show it.",
        "",
        b + "3. Name it." + w + "  Give the file a DOS name of at most 8 letters or digits plus",
        "   .ANS, for example MYBBS.ANS.  Names already in the gallery are taken.",
        "",
        b + "4. Send it." + w + "  Upload it to the sysop's upload area, or attach it to a",
        "   private message to the sysop, saying which screen it should replace if",
        "   any.",
        "",
        b + "5. Wait a day or so." + w + "  The sysop checks every screen and hangs it up",
        "   with the glimmer_gallery tool; it then shows up under [V]iew.  Screens are",
        "   shown in the order they were added; use [S]ince in the viewer to start",
        "   right after the last screen you read.",
        "",
        g + "Screens with offensive content or that break the viewer are not hung up." + w,
        "",
        "Thank you for making the gallery glimmer!",
        "                                                     -- your sysop",
    ]
    write("SYSOPMES.DOC", crlf(message))
    write("GLIMMER.CFG", crlf(["DOOR.SYS", "Glimmer Demo BBS", "Demo", "Sysop"]))
    door_sys = ["COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "John Doe", "Springfield",
                "555-0100", "555-0101", "", "50", "12", "12/21/96", "3600", "60", "GR", "24", "N",
                "1", "1", "01/01/99", "1", "Z", "0", "0", "0", "1024", "01/01/70", "C:\\BBS\\",
                "C:\\BBS\\GEN\\", "Demo Sysop", "JD", "00:00", "Y", "N", "Y", "7", "0", "12/20/96",
                "10:00", "00:00", "0", "0", "0", "0", "", "0", "0"]
    assert len(door_sys) == 52
    write("DOOR.SYS", crlf(door_sys))
    readme = [
        "ANSI Glimmerboards demo door directory",
        "",
        "Local trial (what ./project.sh run does, on a copy of this directory):",
        "    glimmerboards LOCAL",
        "",
        "Remote trial with a telnet client (DOOR.SYS names COM1, the caller John Doe):",
        "    GATEWICK_COM1=listen:2323 glimmerboards GLIMMER.CFG",
        "    telnet localhost 2323          (from a second terminal)",
        "",
        "The gallery: glimmer_gallery list | check | add NAME | remove NAME",
        "TOOLONG.ANS is 25 lines on purpose: the viewer refuses it (6 lines too long).",
    ]
    write("README.TXT", crlf(readme))


if __name__ == "__main__":
    main()
