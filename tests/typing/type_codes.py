# Installs the sample table into one input method with `ombrix-cli install`,
# starts that input method the way a desktop session does, in a private X
# display, HOME and D-Bus session bus, switches it on in a GTK text field and
# types codes with xdotool. What arrives is compared with the rows of the
# table's export: each case is one code and one candidate of it, chosen with
# the keys the README gives for that input method.
#
# usage: type_codes.py IM CLI TABLE IMPORT_TABLE WORK_DIR (it runs itself
# again inside a D-Bus session of its own)
# exit 0: every case typed right; 1: some did not (each is listed); 77: the
# input method or a tool the test needs is not installed.
import getpass
import os
import random
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# How each input method is started, switched on, and how the candidate at
# `place` (0 the first) of a code is chosen.
def hime_gcin_keys(place):
    # Pages of 11: space the first of a page, 0 to 9 the second to the eleventh.
    keys = ["Next"] * (place // 11)
    pos = place % 11
    keys.append("space" if pos == 0 else str(pos - 1))
    return keys


def page_of_ten_keys(place):
    # Space the first; 0 to 9 the first to the tenth of a page of ten, Page_Down to page.
    if place == 0:
        return ["space"]
    return ["Next"] * (place // 10) + [str(place % 10)]


def socket_ready(name, directory):
    """hime and gcin take clients once their socket for the display is there,
    in a folder of the user's (hime's under TMPDIR, gcin's under /tmp)."""
    def path(env):
        folder = (directory % getpass.getuser()).replace("$TMPDIR", env.get("TMPDIR", "/tmp"))
        return os.path.join(folder, "socket-%s.0-%s" % (env["DISPLAY"], name))

    def ready(home, env):
        return os.path.exists(path(env))
    # One left by an earlier run on the same display number is not this one's.
    ready.stale = path
    return ready


def bus_name_ready(name):
    """A program on the session bus takes calls once it owns its name."""
    def ready(home, env):
        answer = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/",
                                 "--method", "org.freedesktop.DBus.NameHasOwner", name],
                                env=env, capture_output=True, text=True, timeout=60).stdout
        return "true" in answer
    return ready


def ibus_ready(home, env):
    return subprocess.run(["ibus", "list-engine", "--name-only"], env=env, capture_output=True,
                          timeout=60).returncode == 0


def ibus_panel_ready(home, env):
    """ibus's panel, which takes the engine switch key, is on ibus's bus (a
    new one after install has restarted ibus)."""
    address = subprocess.run(["ibus", "address"], env=env, capture_output=True, text=True, timeout=60).stdout.strip()
    if not address.startswith("unix:"):
        return False
    answer = subprocess.run(["gdbus", "call", "--address", address, "--dest", "org.freedesktop.DBus", "--object-path",
                             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                             "org.freedesktop.IBus.Panel"], env=env, capture_output=True, text=True, timeout=60).stdout
    return "true" in answer


def file_ready(path, then=None):
    """What an input method builds when it starts (RIME's compiled schema)."""
    def ready(home, env):
        return os.path.exists(os.path.join(home, path)) and (then is None or then(home, env))
    return ready


# An ibus user's own settings, written with dconf before ibus first starts:
# their engine list and a page size of their own, which uninstall gives back.
IBUS_USER_SETTINGS = [("/desktop/ibus/general/preload-engines", "['xkb:us::eng']"),
                      ("/org/freedesktop/ibus/engine/table/liu/lookuptablepagesize", "uint32 7")]

INPUT_METHODS = {
    "hime": {
        "needs": ["hime", "/usr/lib/x86_64-linux-gnu/gtk-3.0/3.0.0/immodules/im-hime.so"],
        "start": ["hime"],
        "env": {"GTK_IM_MODULE": "hime", "XMODIFIERS": "@im=hime"},
        # hime composes in a window of its own: what it tells the field is an
        # empty composing text for every key it has taken, which is what the
        # test waits for.
        "preedit_text": False,
        "ready": socket_ready("hime", "$TMPDIR/.hime-%s"),
        "switch_on": [["ctrl+space"], ["ctrl+alt+9"]],
        "keys": hime_gcin_keys,
    },
    "gcin": {
        "needs": ["gcin", "gcin2tab", "/usr/lib/x86_64-linux-gnu/gtk-3.0/3.0.0/immodules/im-gcin.so"],
        "start": ["gcin"],
        "env": {"GTK_IM_MODULE": "gcin", "XMODIFIERS": "@im=gcin"},
        "ready": socket_ready("gcin", "/tmp/gcin-%s"),
        "switch_on": [["ctrl+space"], ["ctrl+alt+9"]],
        "keys": hime_gcin_keys,
    },
    # fcitx5 runs before install, as in a desktop session: install tells it
    # through its controller.
    "fcitx5": {
        "needs": ["fcitx5", "libime_tabledict", "gdbus", "/usr/share/fcitx5/addon/table.conf",
                  "/usr/share/fcitx5/inputmethod/pinyin.conf",
                  "/usr/lib/x86_64-linux-gnu/gtk-3.0/3.0.0/immodules/im-fcitx5.so"],
        "start": ["fcitx5"],
        "env": {"GTK_IM_MODULE": "fcitx", "XMODIFIERS": "@im=fcitx"},
        # An account that has used fcitx5 with pinyin as its group's default.
        "files": {".config/fcitx5/profile": "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=pinyin\n\n"
                                            "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                                            "[Groups/0/Items/1]\nName=pinyin\nLayout=\n\n[GroupOrder]\n0=Default\n"},
        "running_before_install": True,
        "ready": bus_name_ready("org.fcitx.Fcitx5"),
        # The user's hotkey, and nothing else: install has made 嘸蝦米 the default.
        "switch_on": [["ctrl+space"]],
        "current": (["gdbus", "call", "--session", "--dest", "org.fcitx.Fcitx5", "--object-path", "/controller",
                     "--method", "org.fcitx.Fcitx.Controller1.CurrentInputMethod"], "('liu',)"),
        "off": "('keyboard-us',)",
        # The field stands in for fcitx5's candidate window, so that the test
        # reads the candidates and their comments.
        "kimpanel": True,
        "reverse_lookup": "fcitx5",
        "side_by_side": True,
        # fcitx5 knows the field once its State is 1 (off) or 2 (on), not 0.
        "before_hotkey": lambda home, env: subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.fcitx.Fcitx5", "--object-path", "/controller", "--method",
             "org.fcitx.Fcitx.Controller1.State"], env=env, capture_output=True, text=True,
            timeout=60).stdout.strip() in ("(1,)", "(2,)"),
        "keys": page_of_ten_keys,
    },
    # ibus-table through an ibus-daemon that has run in this account before
    # and still runs, with the user's own engines and page size; install
    # refreshes its cache and restarts it, and the user switches with ibus's
    # hotkey (Super+Space, through ibus's panel).
    "ibus-table": {
        "needs": ["ibus-daemon", "ibus", "ibus-table-createdb", "gsettings", "dconf",
                  "/usr/share/ibus/component/table.xml", "/usr/libexec/ibus-ui-gtk3",
                  "/usr/lib/x86_64-linux-gnu/gtk-3.0/3.0.0/immodules/im-ibus.so"],
        "start": ["ibus-daemon", "--xim"],
        "forks": True,
        "env": {"GTK_IM_MODULE": "ibus", "XMODIFIERS": "@im=ibus"},
        "settings": IBUS_USER_SETTINGS,
        "running_before_install": True,
        "ready": ibus_ready,
        "switch_on": [["super+space"]],
        "before_hotkey": ibus_panel_ready,
        "current": (["ibus", "engine"], "table:liu"),
        "side_by_side": True,
        "keys": page_of_ten_keys,
    },
    # RIME through ibus-rime: the engine process starts, and deploys the
    # schema, when the engine is chosen.
    "ibus-rime": {
        "needs": ["ibus-daemon", "ibus", "rime_deployer", "dconf", "/usr/share/ibus/component/rime.xml",
                  "/usr/libexec/ibus-ui-gtk3", "/usr/lib/x86_64-linux-gnu/gtk-3.0/3.0.0/immodules/im-ibus.so"],
        "install_for": "rime",
        "start": ["ibus-daemon", "--xim"],
        "forks": True,
        "env": {"GTK_IM_MODULE": "ibus", "XMODIFIERS": "@im=ibus"},
        "settings": IBUS_USER_SETTINGS,
        "running_before_install": True,
        "ready": ibus_ready,
        "switch_on": [["super+space"]],
        "before_hotkey": ibus_panel_ready,
        "current": (["ibus", "engine"], "rime"),
        "reverse_lookup": "rime",
        "ready_after_switch_on": file_ready(".config/ibus/rime/build/liu.table.bin"),
        "keys": page_of_ten_keys,
    },
    # RIME through fcitx5-rime, in a fcitx5 whose group the user has already
    # given RIME; fcitx5-rime deploys the schema when it starts.
    "rime": {
        "needs": ["fcitx5", "rime_deployer", "/usr/share/fcitx5/addon/rime.conf",
                  "/usr/lib/x86_64-linux-gnu/gtk-3.0/3.0.0/immodules/im-fcitx5.so"],
        "start": ["fcitx5"],
        "env": {"GTK_IM_MODULE": "fcitx", "XMODIFIERS": "@im=fcitx"},
        "files": {".config/fcitx5/profile": "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=rime\n\n"
                                            "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                                            "[Groups/0/Items/1]\nName=rime\nLayout=\n\n[GroupOrder]\n0=Default\n"},
        "ready": file_ready(".local/share/fcitx5/rime/build/liu.table.bin", bus_name_ready("org.fcitx.Fcitx5")),
        "switch_on": [["ctrl+space"]],
        "kimpanel": True,
        "reverse_lookup": "rime",
        "keys": page_of_ten_keys,
    },
}

# The user's own characters the run adds: three outside the BMP and one more
# under a code, so that it holds 14 candidates (past a page of 10 and of 11),
# and a code of its own for a character outside the BMP.
ADDITIONS = "wkn 𠀀\nwkn 𠀁\nwkn 𠀂\nwkn 丂\nqzx 𪜀\n"

KEY_NAMES = {",": "comma", ".": "period", "'": "apostrophe", "[": "bracketleft", "]": "bracketright", "`": "grave"}


def skip(why):
    print("skipped: " + why)
    sys.exit(77)


def read_cin(path):
    rows = {}
    inside = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line == "%chardef begin":
                inside = True
            elif line == "%chardef end":
                inside = False
            elif inside:
                code, character = line.split("\t", 1)
                rows.setdefault(code, []).append(character)
    return rows


def imported_codes(path):
    codes = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 3:
                codes.extend(parts[2:])
    return codes


SELECTORS = "vrsf"  # a code's 2nd to 5th candidate: the code, then one of these, then the first selection key


def choose_cases(rows, table_rows, imports):
    """(code, place, why, wanted) for every case the test types: the keys of
    `code`, then the selection keys of its candidate at `place`. `rows` are
    the export's codes, v/r/s/f codes included; `table_rows` the table's own."""
    cases = []

    def every_candidate(code, why):
        for place in range(len(rows[code])):
            cases.append((code, place, why, rows[code][place]))

    # Codes whose every shorter prefix is no code: nothing to commit before the last key.
    lone = sorted(c for c in table_rows if len(c) >= 3 and all(c[:n] not in rows for n in range(1, len(c))))
    rng = random.Random(27)
    for code in rng.sample(lone, min(20, len(lone))):
        every_candidate(code, "no prefix is a code")
    every_candidate("wkn", "14 candidates, past the tenth")
    every_candidate("qzx", "outside the BMP")
    for code in ("ee,", ",e", ",ee"):
        every_candidate(code, "the dash")
    vr = sorted(c for c in set(imports) if c[-1] in "vr" and c in table_rows)
    for code in rng.sample(vr, min(15, len(vr))):
        every_candidate(code, "imported v/r code")
    for code in rng.sample(sorted(table_rows), 60):
        every_candidate(code, "random code")

    # v, r, s, f after a code choose its 2nd to 5th candidate, unless the
    # code with that letter is a code of the table's own.
    def selects(code, k):
        return code + SELECTORS[k - 2] not in table_rows and len(table_rows.get(code, [])) >= k

    five = sorted(c for c in table_rows if len(c) <= 3 and all(selects(c, k) for k in range(2, 6)))
    for code in rng.sample(five, min(3, len(five))):
        for k in range(2, 6):
            cases.append((code + SELECTORS[k - 2], 0, "v/r/s/f: candidate %d of %s" % (k, code),
                          table_rows[code][k - 1]))
    four = sorted(c for c in table_rows if len(c) == 4 and selects(c, 2))
    for code in rng.sample(four, min(3, len(four))):
        cases.append((code + "v", 0, "v after a four-key code %s" % code, table_rows[code][1]))
    own = sorted(c for c in table_rows if len(c) <= 3 and len(table_rows[c]) >= 2 and c + "v" in table_rows)
    for code in rng.sample(own, min(3, len(own))):
        cases.append((code + "v", 0, "%sv is a code of its own" % code, table_rows[code + "v"][0]))

    # The order stays where the typist learnt it: a later candidate chosen
    # five times, by its digit and by v, and then every candidate of the code
    # is still at its place.
    for code in rng.sample(five, min(2, len(five))):
        for _ in range(5):
            cases.append((code, 2, "chosen five times", table_rows[code][2]))
            cases.append((code + "v", 0, "chosen five times by v", table_rows[code][1]))
        for place in range(len(table_rows[code])):
            cases.append((code, place, "the order after choosing later candidates", table_rows[code][place]))
    return cases


# A reading in pinyin typed after the grave key.
READING = "ni"
RIME_LUA = "/usr/lib/x86_64-linux-gnu/rime-plugins/librime-lua.so"


def codes_of(rows):
    """Each character's codes in the export, in table order, each with the
    place of the character under it."""
    found = {}
    for code, candidates in rows.items():
        for place, character in enumerate(candidates):
            found.setdefault(character, []).append((code, place))
    return found


def shown(candidate):
    """A candidate as the candidate window shows it: the character and the
    codes of its comment (fcitx5 writes "字 ~ code", fcitx5-rime "字 code ...")."""
    character, _, comment = candidate.partition(" ")
    return character, comment.replace("~", " ").split()


def hint_cases(rows, count):
    """Codes of four keys whose first candidate has one quickest code that is
    shorter (its keys, and one more where it is not the code's first), the
    quickest being a first candidate: (typed code, character, quickest)."""
    every = codes_of(rows)
    cases = []
    for code in sorted(rows):
        if len(code) != 4 or code[-1] in SELECTORS:
            continue
        character = rows[code][0]
        costs = sorted((len(c) + (place > 0), c, place) for c, place in every[character])
        best = costs[0]
        if best[0] < 4 and best[2] == 0 and (len(costs) == 1 or costs[1][0] > best[0]):
            cases.append((code, character, best[1]))
        if len(cases) == count:
            break
    return cases


def look_up_while_typing(im, field, watch, rows, type_code, clear):
    """The grave key and a reading show characters with their codes as
    comments; RIME with its Lua plugin shows the quickest code of a character
    typed under a longer one. Each is then committed with Space."""
    every = codes_of(rows)
    results = []

    def candidates_after(keys):
        clear()
        seen = field.candidate_events
        type_code(keys)
        wait_for(field, watch, lambda: field.candidate_events > seen and field.candidates,
                 "candidates after %s" % keys)
        return field.candidates

    def commit_first(keys, why, want, got_note):
        start = len(field.commits)
        xdotool("key", "space")
        wait_for(field, watch, lambda: len(field.commits) > start and field.preedit == "",
                 "commit after %s" % keys)
        got = "".join(field.commits[start:])
        results.append([keys, 0, why, want, got if got == want else "%s (%s)" % (got, got_note)])

    keys = "`" + READING
    if not im.get("kimpanel"):
        # No candidate window the test can read (ibus's): the reading's first
        # candidate is committed, and it is a character of the table, not the
        # keys typed.
        clear()
        type_code(keys)
        start = len(field.commits)
        xdotool("key", "space")
        wait_for(field, watch, lambda: len(field.commits) > start and field.preedit == "", "commit after " + keys)
        got = "".join(field.commits[start:])
        print("%s: %s commits %s" % (im["start"][0], keys, got))
        results.append([keys, 0, "the reading %s commits a character of the table" % READING,
                        got if got in every else "a character of the table", got])
        return results
    character, comment = shown(candidates_after(keys)[0])
    print("%s: %s shows %s with the comment %r" % (im["start"][0], keys, character, " ".join(comment)))
    codes = [c for c, _ in every.get(character, [])]
    if im["reverse_lookup"] == "rime":
        good = bool(comment) and sorted(comment) == sorted(codes)
    else:
        good = len(comment) == 1 and comment[0] in codes
    commit_first(keys, "the reading %s, its first candidate's codes in the comment" % READING,
                 character if good else "%s with its codes %s" % (character, " ".join(codes)),
                 "shown with %r" % comment)
    if im["reverse_lookup"] == "rime" and os.path.exists(RIME_LUA):
        for code, character, quickest in hint_cases(rows, 3):
            first, comment = shown(candidates_after(code)[0])
            commit_first(code, "%s typed under %s shows %s" % (character, code, quickest),
                         character if (first, comment) == (character, [quickest]) else
                         "%s with the comment %s" % (character, quickest), "shown as %r %r" % (first, comment))
            first, comment = shown(candidates_after(quickest)[0])
            commit_first(quickest, "%s under its quickest code %s shows no code" % (character, quickest),
                         character if (first, comment) == (character, []) else "%s without a comment" % character,
                         "shown as %r %r" % (first, comment))
    return results


# A second table beside the first: liu-uni4.tab, whose own character under
# qzx tells the two apart (the first table's qzx holds 𪜀 of ADDITIONS).
SECOND_TABLE_ADDITION = "qzx 乂\n"


def fcitx5_call(method, *args):
    return ["gdbus", "call", "--session", "--dest", "org.fcitx.Fcitx5", "--object-path", "/controller", "--method",
            "org.fcitx.Fcitx.Controller1." + method, *args]


# How a test switches between two tables side by side, asks which is on, and
# checks that only the first is left after `uninstall --id=liu4`.
SIDE_BY_SIDE = {
    "fcitx5": {
        "switch": lambda name: fcitx5_call("SetCurrentIM", name),
        "current": (fcitx5_call("CurrentInputMethod"), "('%s',)"),
        # The group the running fcitx5 has now: liu4 gone from it, liu still there.
        "left": (fcitx5_call("InputMethodGroupInfo", "Default"), "'liu4'", "'liu'"),
    },
    "ibus-table": {
        "switch": lambda name: ["ibus", "engine", "table:" + name],
        "current": (["ibus", "engine"], "table:%s"),
        "left": (["dconf", "read", "/desktop/ibus/general/preload-engines"], "'table:liu4'", "'xkb:us::eng'"),
    },
}


def side_by_side(im_name, field, watch, cli, table, env, im_env, work, type_code, clear):
    """liu-uni4.tab installed beside liu-uni.tab is an input method of its
    own, liu4 (嘸蝦米 4): each types its own table's candidate, and uninstall
    --id=liu4 takes out only liu4."""
    how = SIDE_BY_SIDE[im_name]
    second = os.path.join(work, "second")
    os.makedirs(second, exist_ok=True)
    shutil.copyfile(table, os.path.join(second, "liu-uni4.tab"))
    additions = os.path.join(second, "liu-uni-add.txt")
    with open(additions, "w", encoding="utf-8") as f:
        f.write(SECOND_TABLE_ADDITION)
    installed = subprocess.run([cli, "install", "--for=" + im_name, "--add=" + additions,
                                os.path.join(second, "liu-uni4.tab")], env=env, capture_output=True, text=True)
    if installed.returncode != 0:
        print("the second table's install failed: " + installed.stderr)
        return None
    current = [""]

    def now_is(name):
        current[0] = subprocess.run(how["current"][0], env=im_env, capture_output=True, text=True,
                                    timeout=60).stdout.strip()
        return current[0] == how["current"][1] % name

    results = []

    def commit_of(code):
        clear()
        start = len(field.commits)
        type_code(code)
        xdotool("key", "space")
        wait_for(field, watch, lambda: len(field.commits) > start and field.preedit == "", "commit for " + code)
        return "".join(field.commits[start:])

    for name, want in (("liu4", "乂"), ("liu", "𪜀"), ("liu4", "乂")):
        deadline = time.monotonic() + 120
        # ibus says no while the engine's process is still starting: asked again.
        while not now_is(name):
            subprocess.run(how["switch"](name), env=im_env, capture_output=True, timeout=60)
            try:
                wait_for(field, watch, lambda: now_is(name), "%s as the input method" % name, limit=10)
            except TimeoutError:
                if time.monotonic() > deadline:
                    print("%s: the input method is %s, not %s" % (im_name, current[0], name))
                    return None
        results.append(["qzx", 0, "side by side, in %s" % name, want, commit_of("qzx")])
    removed = subprocess.run([cli, "uninstall", "--for=" + im_name, "--id=liu4"], env=env, capture_output=True,
                             text=True)
    if removed.returncode != 0:
        print("uninstall --id=liu4 failed: " + removed.stderr)
        return None
    command, gone, kept = how["left"]
    left = subprocess.run(command, env=im_env, capture_output=True, text=True, timeout=60).stdout
    if gone in left or kept not in left:
        print("%s after uninstall --id=liu4: %s" % (im_name, left))
        return None
    print("%s: liu-uni4.tab side by side as liu4, then taken out alone" % im_name)
    return results


class Ended(Exception):
    """A process the test depends on (its X server, its input method, the
    text field) ended while the test waited on it."""


class Watch:
    """The test's own processes, each with its log: a wait on the input
    method's state ends at once, with the log, when one of them has ended."""

    def __init__(self):
        self.processes = []  # (name, process, log path)

    def add(self, name, process, log):
        self.processes.append((name, process, log))

    def remove(self, process):
        self.processes = [p for p in self.processes if p[1] is not process]

    def check(self):
        for name, process, log in self.processes:
            if process.poll() is not None:
                tail = ""
                if log and os.path.exists(log):
                    with open(log, encoding="utf-8", errors="replace") as f:
                        tail = "".join(f.readlines()[-30:])
                raise Ended("%s ended (exit status %s); its log:\n%s" % (name, process.returncode, tail))

    def stop_all(self):
        for name, process, _ in reversed(self.processes):
            try:
                os.killpg(process.pid, signal.SIGTERM) if name != "the X server" else process.terminate()
            except ProcessLookupError:
                pass
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()


class Field:
    """What the text field reported: the composing text it shows now, every
    commit in order, and a count of events of each kind."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = b""
        self.preedit = ""
        self.commits = []
        self.preedit_events = 0
        self.candidates = []  # the candidate window's last list, each candidate with its comment
        self.candidate_events = 0
        self.focused = False

    def poll(self):
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            data = f.read()
        self.offset += len(data)
        data = self.partial + data
        lines = data.split(b"\n")
        self.partial = lines.pop()
        for line in lines:
            kind, _, text = line.decode("utf-8").partition("\t")
            if kind == "preedit":
                self.preedit = text
                self.preedit_events += 1
            elif kind == "commit":
                self.commits.append(text)
            elif kind == "focus":
                self.focused = True
            elif kind == "candidates":
                self.candidates = text.split("\x1f") if text else []
                self.candidate_events += 1


# The longest any one step may take before the test gives up on it: a wait
# ends as soon as the input method's state says so, this only bounds a hang.
STEP_LIMIT = 90


def wait_for(field, watch, done, what, limit=STEP_LIMIT):
    deadline = time.monotonic() + limit
    while True:
        field.poll()
        if done():
            return True
        watch.check()
        if time.monotonic() > deadline:
            raise TimeoutError("no %s within %d seconds (preedit %r, last commits %r)" %
                               (what, limit, field.preedit, field.commits[-3:]))
        time.sleep(0.01)


def start_x_server(work, watch):
    """A private X display of the test's own. Xvfb started beside others can
    meet one of them on the same number and end, or lose its number to it: the
    test takes a number of its own from a wide range, and keeps the server
    only once it has said on its pipe that it listens on that number (binding
    the display's socket is what no two servers can both do); else it tries
    another number."""
    log = os.path.join(work, "xvfb.log")
    rng = random.Random()
    for attempt in range(8):
        number = rng.randrange(100, 3000)
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-displayfd", str(write_fd), "-screen", "0", "800x600x24",
                                 "-nolisten", "tcp"], pass_fds=[write_fd], stdout=open(log, "a"),
                                stderr=subprocess.STDOUT)
        os.close(write_fd)
        said = b""
        while not said.endswith(b"\n"):
            chunk = os.read(read_fd, 16)
            if not chunk:
                break
            said += chunk
        os.close(read_fd)
        if said.strip() == str(number).encode() and xvfb.poll() is None:
            watch.add("the X server", xvfb, log)
            return str(number)
        xvfb.kill()
        xvfb.wait()
    print("no X server of its own could be started; the servers' log:\n" + open(log).read()[-3000:])
    return None


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=60)


def key_name(key):
    return KEY_NAMES.get(key, key)


def main():
    im_name, cli, table, import_table, work = sys.argv[1:6]
    im = INPUT_METHODS[im_name]
    for need in im["needs"] + ["xdotool", "Xvfb", "dbus-run-session"]:
        if not (os.path.exists(need) if need.startswith("/") else shutil.which(need)):
            skip(need + " is not installed (scripts/setup.sh installs it)")
    python = "/usr/bin/python3"
    if subprocess.run([python, "-c", "import gi; gi.require_version('Gtk', '3.0')"]).returncode != 0:
        skip("python3-gi with GTK 3 is not installed")

    home = os.path.join(work, "home")
    if os.environ.get("OMBRIX_TYPING_SESSION") != work:
        # The session's own D-Bus bus, started with the private HOME, so that
        # what it starts on demand (dconf, say) keeps its files there too.
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(home)
        runtime = os.path.join(work, "run")
        os.makedirs(runtime, mode=0o700)
        # librime's front ends write their logs into TMPDIR.
        os.makedirs(os.path.join(work, "tmp"))
        env = dict(os.environ, HOME=home, LC_ALL="zh_TW.UTF-8", LANG="zh_TW.UTF-8", NO_AT_BRIDGE="1",
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local/share"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=runtime, TMPDIR=os.path.join(work, "tmp"),
                   OMBRIX_TYPING_SESSION=work)
        for name in ("GTK_IM_MODULE", "QT_IM_MODULE", "XMODIFIERS", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(name, None)
        os.execvpe("dbus-run-session", ["dbus-run-session", "--", python, os.path.abspath(__file__), *sys.argv[1:]],
                   env)
    env = dict(os.environ)
    additions = os.path.join(work, "liu-uni-add.txt")
    with open(additions, "w", encoding="utf-8") as f:
        f.write(ADDITIONS)

    watch = Watch()
    display = start_x_server(work, watch)
    if display is None:
        return 1
    env["DISPLAY"] = ":" + display
    os.environ["DISPLAY"] = env["DISPLAY"]
    try:
        return type_everything(im_name, im, cli, table, import_table, work, home, env, additions, watch, python)
    except Ended as ended:
        print("%s: %s" % (im_name, ended))
        return 1
    except TimeoutError as stuck:
        print("%s: %s" % (im_name, stuck))
        return 1
    finally:
        watch.stop_all()


def type_everything(im_name, im, cli, table, import_table, work, home, env, additions, watch, python):
    expected = os.path.join(work, "expected.cin")
    subprocess.run([cli, "export", "--format=cin", "--add=" + additions, table, expected],
                   env=env, check=True, stderr=subprocess.DEVNULL)
    table_only = os.path.join(work, "table-only.cin")
    subprocess.run([cli, "export", "--format=cin", "--no-vrsf", "--add=" + additions, table, table_only],
                   env=env, check=True, stderr=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    im_log = os.path.join(work, im_name + ".log")
    field_log = os.path.join(work, "field.log")
    im_env = dict(env, **im["env"])

    for name, text in im.get("files", {}).items():
        os.makedirs(os.path.dirname(os.path.join(home, name)), exist_ok=True)
        with open(os.path.join(home, name), "w", encoding="utf-8") as f:
            f.write(text)

    def start_input_method():
        stale = getattr(im.get("ready"), "stale", None)
        if stale and os.path.exists(stale(im_env)):
            os.remove(stale(im_env))
        process = subprocess.Popen(im["start"], env=im_env, stdout=open(im_log, "a"), stderr=subprocess.STDOUT,
                                   start_new_session=True)
        if not im.get("forks"):
            watch.add(im["start"][0], process, im_log)
        # What the input method builds or says when it starts, before it can type.
        ready = im.get("ready")
        if ready:
            deadline = time.monotonic() + 180
            while not ready(home, im_env):
                watch.check()
                if time.monotonic() > deadline:
                    raise TimeoutError("%s did not become ready within 180 seconds" % im["start"][0])
                time.sleep(0.1)

    for key, value in im.get("settings", []):
        subprocess.run(["dconf", "write", key, value], env=env, check=True, timeout=60)
    if im.get("running_before_install"):
        start_input_method()
    install = subprocess.run([cli, "install", "--for=" + im.get("install_for", im_name), "--add=" + additions, table],
                             env=env, capture_output=True, text=True)
    print(install.stdout, end="")
    if install.returncode != 0:
        print(install.stderr, end="")
        print("install failed with exit status %d" % install.returncode)
        return 1
    if not im.get("running_before_install"):
        start_input_method()
    if im_name == "fcitx5":
        # How 嘸蝦米 shows in fcitx5's menus: its name, label and an icon
        # that is there (the entry: name, its name, native name, icon, label, ...).
        listed = subprocess.run(["gdbus", "call", "--session", "--dest", "org.fcitx.Fcitx5", "--object-path",
                                 "/controller", "--method",
                                 "org.fcitx.Fcitx.Controller1.AvailableInputMethods"],
                                env=env, capture_output=True, text=True, timeout=60).stdout
        entry = listed[listed.find("('liu',"):]
        entry = entry[:entry.find(")")]
        icon = os.path.join(home, ".local/share/icons/hicolor/48x48/apps/ombrix-liu-fcitx5.png")
        if "'嘸蝦米'" not in entry or "'ombrix-liu-fcitx5'" not in entry or "'嘸'" not in entry or \
                not open(icon, "rb").read().startswith(b"\x89PNG"):
            print("fcitx5 lists 嘸蝦米 as: " + entry)
            return 1
        print("fcitx5 lists it as " + entry)

    events = os.path.join(work, "field-events.txt")
    open(events, "w").close()
    field_env = dict(im_env, OMBRIX_KIMPANEL="1") if im.get("kimpanel") else im_env
    field_process = subprocess.Popen([python, os.path.join(HERE, "text_field.py"), events], env=field_env,
                                     stdout=open(field_log, "a"), stderr=subprocess.STDOUT, start_new_session=True)
    watch.add("the text field", field_process, field_log)
    field = Field(events)
    # There is no window manager: once the field's window is there, the test
    # gives it the keyboard, and the field reports its focus.
    window = []

    def window_there():
        # xdotool's search gives up at an X error, as when another program's
        # window goes while it looks (ibus-daemon's, say): it is asked again.
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "ombrix-typing"],
                               capture_output=True, text=True, timeout=60).stdout.split()
        window[:] = found[:1]
        return bool(found)

    wait_for(field, watch, window_there, "window of the text field on " + env["DISPLAY"])
    asked = [0.0]

    def has_focus():
        # A window that is not viewable yet refuses the focus (BadMatch): it is
        # asked again until the field says it has it.
        if not field.focused and time.monotonic() - asked[0] > 0.5:
            asked[0] = time.monotonic()
            subprocess.run(["xdotool", "windowfocus", window[0]], capture_output=True, timeout=60)
        return field.focused

    wait_for(field, watch, has_focus, "focus in the text field")

    # What the input method says is on now, once it has taken each key.
    now = [None]

    def current_is(wanted, pressed=None):
        """Waits for the input method to say `wanted` is on; where, after the
        hotkey was `pressed`, it still says another, the switch did not happen
        (a panel still starting took no key; ibus gave up on an engine whose
        process was slow to start) and the key is pressed again."""
        command = im["current"][0]

        def check():
            now[0] = subprocess.run(command, env=im_env, capture_output=True, text=True, timeout=60).stdout.strip()
            return now[0] == wanted
        for attempt in range(3):
            try:
                return wait_for(field, watch, check, "%s as the input method" % wanted, limit=20)
            except TimeoutError:
                if pressed is None:
                    break
                for keys in im["switch_on"]:
                    xdotool("key", *keys)
        print("%s: the input method is %r, not %s%s" % (im_name, now[0], wanted,
                                                        "" if pressed is None else
                                                        " (before the hotkey: %r)" % pressed))
        return False

    if not im.get("current"):
        for keys in im["switch_on"]:
            xdotool("key", *keys)
    else:
        if im.get("before_hotkey"):
            wait_for(field, watch, lambda: im["before_hotkey"](home, im_env), "the input method ready for the hotkey")
        wanted, off = im["current"][1], im.get("off")
        current = subprocess.run(im["current"][0], env=im_env, capture_output=True, text=True,
                                 timeout=60).stdout.strip()
        if current != wanted:
            for keys in im["switch_on"]:
                xdotool("key", *keys)
            if not current_is(wanted, pressed=current):
                return 1
        elif off:
            # Already on in the new window (install switched it on): the
            # hotkey turns it off, and on again to the group's default.
            for keys in im["switch_on"]:
                xdotool("key", *keys)
            if not current_is(off):
                return 1
            for keys in im["switch_on"]:
                xdotool("key", *keys)
            if not current_is(wanted):
                return 1
        print("%s: the hotkey switches to %s" % (im_name, wanted))
    ready = im.get("ready_after_switch_on")
    if ready:
        deadline = time.monotonic() + 180
        while not ready(home, im_env):
            watch.check()
            if time.monotonic() > deadline:
                raise TimeoutError("%s did not become ready after it was switched on" % im_name)
            time.sleep(0.1)

    rows = read_cin(expected)
    table_rows = read_cin(table_only)
    cases = choose_cases(rows, table_rows, imported_codes(import_table))
    cannot = im.get("cannot_type", lambda code: False)
    left_out = sorted({case[0] for case in cases if cannot(case[0])})
    cases = [case for case in cases if not cannot(case[0])]
    if left_out:
        print("%s cannot type %d of the table's %d codes; of the sample's cases, not typed: %s" %
              (im_name, sum(1 for code in rows if cannot(code)), len(rows), " ".join(left_out)))

    shows_text = im.get("preedit_text", True)

    def clear():
        """Escape until nothing is composing: a case starts on an empty preedit."""
        field.poll()
        if shows_text and field.preedit:
            xdotool("key", "Escape")
            wait_for(field, watch, lambda: field.preedit == "", "empty preedit after Escape")

    def type_code(code):
        """Types a code a key at a time, each key once the input method has
        shown the one before in its composing text. Returns the commits that
        came before the first key showed (late ones of the case before)."""
        late = None
        for key in code:
            seen = field.preedit_events
            before = len(field.commits)
            xdotool("key", key_name(key))
            wait_for(field, watch, lambda: field.preedit_events > seen and (field.preedit != "" or not shows_text),
                     "composing text after the key %r of %s" % (key, code))
            if late is None:
                late = field.commits[before:]
        return late or []

    # An input method that is still starting takes its first keys as plain
    # text, or not at all: the first key is tried until it composes.
    first = cases[0][0][0]
    deadline = time.monotonic() + 180
    while True:
        clear()
        seen, before = field.preedit_events, len(field.commits)
        xdotool("key", key_name(first))
        try:
            wait_for(field, watch, lambda: field.preedit_events > seen or len(field.commits) > before,
                     "anything in the text field after the key %r" % first, limit=30)
        except TimeoutError:
            pass
        if (field.preedit if shows_text else field.preedit_events > seen and len(field.commits) == before):
            break
        if time.monotonic() > deadline:
            print("%s: the key %r composes nothing after 180 seconds (it gave %r)" %
                  (im_name, first, field.commits[before:]))
            return 1
        # A key that went through as plain text: the input method was not on.
        if len(field.commits) > before and im.get("switch_on"):
            for keys in im["switch_on"]:
                xdotool("key", *keys)
    clear()

    results = []  # [code, place, why, want, got]
    stuck = 0  # cases in a row that committed nothing
    for code, place, why, want in cases:
        clear()
        start = len(field.commits)
        late = type_code(code)
        if late and results:
            # Commits of the case before that came after it was judged: they are its own.
            results[-1][4] += "".join(late)
            start += len(late)
        keys = im["keys"](place)
        for key in keys[:-1]:
            xdotool("key", key)
        seen = field.preedit_events
        xdotool("key", keys[-1])
        try:
            # A right case never waits for this limit: it only bounds a key
            # that commits nothing, which is then a wrong case like any other.
            wait_for(field, watch,
                     lambda: len(field.commits) > start and
                     (field.preedit == "" if shows_text else field.preedit_events > seen),
                     "commit for %s candidate %d" % (code, place + 1), limit=30)
            stuck = 0
        except TimeoutError:
            stuck += 1
            if stuck == 3:
                raise
        results.append([code, place, why, want, "".join(field.commits[start:])])
    if im.get("reverse_lookup"):
        results.extend(look_up_while_typing(im, field, watch, rows, type_code, clear))
    if im.get("side_by_side"):
        side = side_by_side(im_name, field, watch, cli, table, env, im_env, work, type_code, clear)
        if side is None:
            return 1
        results.extend(side)

    wrong = [r for r in results if r[4] != r[3]]
    print("%s: %d of %d cases typed right (%d codes)" % (im_name, len(results) - len(wrong), len(results),
                                                       len({case[0] for case in cases})))
    for code, place, why, want, got in wrong:
        print("  %s candidate %d (%s): wanted %s, got %r" % (code, place + 1, why, want, got))
    if wrong:
        return 1

    # uninstall takes 嘸蝦米 out of the running fcitx5 too: the profile
    # it writes when it ends no longer names it.
    removed = subprocess.run([cli, "uninstall", "--for=" + im.get("install_for", im_name)], env=env,
                             capture_output=True, text=True)
    if removed.returncode != 0:
        print("uninstall failed: " + removed.stderr)
        return 1
    if im_name == "fcitx5":
        fcitx5 = [p for name, p, _ in watch.processes if name == "fcitx5"][0]
        watch.remove(fcitx5)
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.fcitx.Fcitx5", "--object-path", "/controller",
                        "--method", "org.fcitx.Fcitx.Controller1.Exit"], env=env, capture_output=True, timeout=60)
        fcitx5.wait(timeout=60)
        profile = open(os.path.join(home, ".config/fcitx5/profile"), encoding="utf-8").read()
        if "Name=liu" in profile or "DefaultIM=pinyin" not in profile or "Name=pinyin" not in profile:
            print("the profile fcitx5 wrote after uninstall:\n" + profile)
            return 1
        print("uninstall took 嘸蝦米 out of the running fcitx5's group and gave pinyin back as its default")
    for key, value in im.get("settings", []):
        now = subprocess.run(["dconf", "read", key], env=env, capture_output=True, text=True, timeout=60).stdout.strip()
        if now != value:
            print("after uninstall %s is %r, not the user's %r" % (key, now, value))
            return 1
    if im.get("settings"):
        print("uninstall gave the user's ibus settings back")
    return 0


if __name__ == "__main__":
    sys.exit(main())
