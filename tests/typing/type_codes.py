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


INPUT_METHODS = {
    "hime": {
        "needs": ["hime", "/usr/lib/x86_64-linux-gnu/gtk-3.0/3.0.0/immodules/im-hime.so"],
        "start": ["hime"],
        "env": {"GTK_IM_MODULE": "hime", "XMODIFIERS": "@im=hime"},
        "switch_on": [["ctrl+space"], ["ctrl+alt+9"]],
        "keys": hime_gcin_keys,
    },
    "gcin": {
        "needs": ["gcin", "gcin2tab", "/usr/lib/x86_64-linux-gnu/gtk-3.0/3.0.0/immodules/im-gcin.so"],
        "start": ["gcin"],
        "env": {"GTK_IM_MODULE": "gcin", "XMODIFIERS": "@im=gcin"},
        "switch_on": [["ctrl+space"], ["ctrl+alt+9"]],
        "keys": hime_gcin_keys,
    },
    # fcitx5 runs before install, as in a desktop session: install tells it
    # through its controller.
    "fcitx5": {
        "needs": ["fcitx5", "libime_tabledict", "gdbus", "/usr/share/fcitx5/addon/table.conf",
                  "/usr/lib/x86_64-linux-gnu/gtk-3.0/3.0.0/immodules/im-fcitx5.so"],
        "start": ["fcitx5"],
        "env": {"GTK_IM_MODULE": "fcitx", "XMODIFIERS": "@im=fcitx"},
        "running_before_install": True,
        "switch_on": [["ctrl+space"]],
        "keys": page_of_ten_keys,
    },
    # ibus-table through ibus-daemon: the engine is chosen with `ibus engine`.
    "ibus-table": {
        "needs": ["ibus-daemon", "ibus", "ibus-table-createdb", "gsettings", "/usr/share/ibus/component/table.xml",
                  "/usr/lib/x86_64-linux-gnu/gtk-3.0/3.0.0/immodules/im-ibus.so"],
        "start": ["ibus-daemon", "--xim", "--panel=disable"],
        "env": {"GTK_IM_MODULE": "ibus", "XMODIFIERS": "@im=ibus"},
        "switch_on": [],
        "switch_on_commands": [["ibus", "engine", "table:liu"]],
        "keys": page_of_ten_keys,
    },
    # RIME through ibus-rime: the engine process starts, and deploys the
    # schema, when the engine is chosen.
    "ibus-rime": {
        "needs": ["ibus-daemon", "ibus", "rime_deployer", "/usr/share/ibus/component/rime.xml",
                  "/usr/lib/x86_64-linux-gnu/gtk-3.0/3.0.0/immodules/im-ibus.so"],
        "install_for": "rime",
        "start": ["ibus-daemon", "--xim", "--panel=disable"],
        "env": {"GTK_IM_MODULE": "ibus", "XMODIFIERS": "@im=ibus"},
        "switch_on": [],
        "switch_on_commands": [["ibus", "engine", "rime"]],
        "ready_after_switch_on": ".config/ibus/rime/build/liu.table.bin",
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
        "ready": ".local/share/fcitx5/rime/build/liu.table.bin",
        "switch_on": [["ctrl+space"]],
        "keys": page_of_ten_keys,
    },
}

# The user's own characters the run adds: three outside the BMP and one more
# under a code, so that it holds 14 candidates (past a page of 10 and of 11),
# and a code of its own for a character outside the BMP.
ADDITIONS = "wkn 𠀀\nwkn 𠀁\nwkn 𠀂\nwkn 丂\nqzx 𪜀\n"

KEY_NAMES = {",": "comma", ".": "period", "'": "apostrophe", "[": "bracketleft", "]": "bracketright"}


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


def choose_cases(rows, imports):
    """(code, place, why) for every case the test types."""
    cases = []

    def every_candidate(code, why):
        for place in range(len(rows[code])):
            cases.append((code, place, why))

    # Codes whose every shorter prefix is no code: nothing to commit before the last key.
    lone = sorted(c for c in rows if len(c) >= 3 and all(c[:n] not in rows for n in range(1, len(c))))
    rng = random.Random(27)
    for code in rng.sample(lone, min(20, len(lone))):
        every_candidate(code, "no prefix is a code")
    every_candidate("wkn", "14 candidates, past the tenth")
    every_candidate("qzx", "outside the BMP")
    for code in ("ee,", ",e", ",ee"):
        every_candidate(code, "the dash")
    vr = sorted(c for c in set(imports) if c[-1] in "vr" and c in rows)
    for code in rng.sample(vr, min(15, len(vr))):
        every_candidate(code, "imported v/r code")
    for code in rng.sample(sorted(rows), 60):
        every_candidate(code, "random code")
    return cases


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=30)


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

    # A private X display: Xvfb picks a free number and writes it to the pipe.
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                            pass_fds=[write_fd], stderr=subprocess.DEVNULL)
    os.close(write_fd)
    display = os.read(read_fd, 16).decode().strip()
    os.close(read_fd)
    env["DISPLAY"] = ":" + display
    started = [xvfb]
    try:
        expected = os.path.join(work, "expected.cin")
        subprocess.run([cli, "export", "--format=cin", "--add=" + additions, table, expected],
                       env=env, check=True, stderr=subprocess.DEVNULL)
        log = open(os.path.join(work, im_name + ".log"), "w")
        im_env = dict(env, **im["env"])

        for name, text in im.get("files", {}).items():
            os.makedirs(os.path.dirname(os.path.join(home, name)), exist_ok=True)
            with open(os.path.join(home, name), "w", encoding="utf-8") as f:
                f.write(text)

        def start_input_method():
            started.append(subprocess.Popen(im["start"], env=im_env, stdout=log, stderr=log, start_new_session=True))
            time.sleep(3)
            # What the input method builds when it starts, before it can type.
            deadline = time.time() + 120
            while im.get("ready") and not os.path.exists(os.path.join(home, im["ready"])) and time.time() < deadline:
                time.sleep(0.5)
            if im.get("ready"):
                time.sleep(2)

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
                                    env=env, capture_output=True, text=True, timeout=30).stdout
            entry = listed[listed.find("('liu',"):]
            entry = entry[:entry.find(")")]
            icon = os.path.join(home, ".local/share/icons/hicolor/48x48/apps/ombrix-liu-fcitx5.png")
            if "'嘸蝦米'" not in entry or "'ombrix-liu-fcitx5'" not in entry or "'嘸'" not in entry or \
                    not open(icon, "rb").read().startswith(b"\x89PNG"):
                print("fcitx5 lists 嘸蝦米 as: " + entry)
                return 1
            print("fcitx5 lists it as " + entry)
        env = im_env
        out = os.path.join(work, "typed.txt")
        open(out, "w").close()
        def start_field():
            return subprocess.Popen([python, os.path.join(HERE, "text_field.py"), out], env=env, stdout=log,
                                    stderr=log, start_new_session=True)

        field = start_field()
        started.append(field)
        field_starts = 1
        os.environ["DISPLAY"] = env["DISPLAY"]
        # xdotool's search gives up at an X error, as when another program's
        # window goes while it looks (ibus-daemon's, say): it is asked again.
        window = None
        deadline = time.time() + 60
        while window is None and time.time() < deadline:
            found = subprocess.run(["xdotool", "search", "--name", "ombrix-typing"], capture_output=True, text=True,
                                   timeout=30).stdout.split()
            window = found[0] if found else None
            if window is None:
                # GTK has been seen failing to start on a loaded machine: it is started again.
                if field.poll() is not None and field_starts < 3:
                    print("the text field ended (exit %s) before its window appeared; started again" % field.returncode)
                    started.remove(field)
                    field = start_field()
                    started.append(field)
                    field_starts += 1
                time.sleep(0.5)
        if window is None:
            print("the text field did not appear on %s (X server %s)" %
                  (env["DISPLAY"], "running" if xvfb.poll() is None else "ended"))
            return 1
        xdotool("windowfocus", "--sync", window)
        time.sleep(0.5)
        for keys in im["switch_on"]:
            xdotool("key", *keys)
            time.sleep(0.3)
        # ibus engine exits 1 when the engine's process is still starting;
        # what counts is the engine ibus then names.
        for command in im.get("switch_on_commands", []):
            subprocess.run(command, env=env, timeout=30)
            time.sleep(1)
        if im.get("ready_after_switch_on"):
            deadline = time.time() + 120
            while not os.path.exists(os.path.join(home, im["ready_after_switch_on"])) and time.time() < deadline:
                time.sleep(0.5)
            time.sleep(3)
        for command in im.get("switch_on_commands", []):
            subprocess.run(command, env=env, timeout=30)
            current = subprocess.run(command[:2], env=env, capture_output=True, text=True, timeout=30).stdout.strip()
            if current != command[2]:
                print("%s: the engine is %r, not %s" % (im_name, current, command[2]))
                return 1

        rows = read_cin(expected)
        cases = choose_cases(rows, imported_codes(import_table))
        cannot = im.get("cannot_type", lambda code: False)
        left_out = sorted({code for code, _, _ in cases if cannot(code)})
        cases = [case for case in cases if not cannot(case[0])]
        if left_out:
            print("%s cannot type %d of the table's %d codes; of the sample's cases, not typed: %s" %
                  (im_name, sum(1 for code in rows if cannot(code)), len(rows), " ".join(left_out)))
        seen = 0

        def committed():
            with open(out, encoding="utf-8") as f:
                return f.read().split("\n")[:-1]

        def type_case(code, place, wait=10):
            """What arrives for one code and one candidate, or None."""
            nonlocal seen
            xdotool("key", "--delay", "20", *[KEY_NAMES.get(k, k) for k in code], *im["keys"](place))
            deadline = time.time() + wait
            while time.time() < deadline:
                with open(out, encoding="utf-8") as f:
                    lines = f.read().split("\n")[:-1]
                if len(lines) > seen:
                    time.sleep(0.05)
                    with open(out, encoding="utf-8") as f:
                        lines = f.read().split("\n")[:-1]
                    got = "".join(lines[seen:])
                    seen = len(lines)
                    return got
                time.sleep(0.02)
            return None

        # An input method that is still starting (ibus-rime reloads once it
        # has deployed the schema; a busy machine is slow) takes keys only
        # once it is ready: the first case is tried until something arrives.
        first_code, first_place, _ = cases[0]
        deadline = time.time() + 120
        while type_case(first_code, first_place, wait=20) is None:
            if time.time() > deadline:
                print("%s: nothing arrives for %s after 120 seconds" % (im_name, first_code))
                return 1
            xdotool("key", "Escape")
            time.sleep(2)
        # A commit of an earlier try that comes late is not taken for a case's.
        time.sleep(2)
        seen = len(committed())

        wrong = []
        for code, place, why in cases:
            want = rows[code][place]
            got = type_case(code, place)
            if got != want:
                wrong.append((code, place, why, want, got))
                xdotool("key", "Escape")
                time.sleep(1)
                seen = len(committed())
        print("%s: %d of %d cases typed right (%d codes)" % (im_name, len(cases) - len(wrong), len(cases),
                                                           len({c for c, _, _ in cases})))
        for code, place, why, want, got in wrong:
            print("  %s candidate %d (%s): wanted %s, got %s" % (code, place + 1, why, want,
                                                               "nothing" if got is None else repr(got)))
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
            subprocess.run(["gdbus", "call", "--session", "--dest", "org.fcitx.Fcitx5", "--object-path", "/controller",
                            "--method", "org.fcitx.Fcitx.Controller1.Exit"], env=env, capture_output=True, timeout=30)
            started[-2].wait(timeout=30)
            profile = open(os.path.join(home, ".config/fcitx5/profile"), encoding="utf-8").read()
            if "Name=liu" in profile or "DefaultIM=liu" in profile or "Name=keyboard-us" not in profile:
                print("the profile fcitx5 wrote after uninstall:\n" + profile)
                return 1
            print("uninstall took 嘸蝦米 out of the running fcitx5's group")
        return 0
    finally:
        for process in reversed(started):
            try:
                os.killpg(process.pid, signal.SIGTERM) if process is not xvfb else process.terminate()
            except ProcessLookupError:
                pass
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()


if __name__ == "__main__":
    sys.exit(main())
