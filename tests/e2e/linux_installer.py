#!/usr/bin/env python3
# linux_installer.py -- the Linux program as its users meet it: installers made with zip and
# cat, run at a terminal (through script) and without one (pipes), a script that uses every
# command, the switches -l, -t, -v, --version, --accept and -log<file>, whose lines are read
# with a JSON parser. Every run has a home, configuration, data and temporary folder of its own.
import configparser
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "build/linux/velkor-sfx")
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def source_version():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt")) as f:
        return re.search(r"set\(VELKOR_VERSION (\S+)\)", f.read()).group(1)


def tree(folder):
    """Every entry below folder: relative path -> bytes for files, None for folders."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for d in dirs:
            found[os.path.relpath(os.path.join(root, d), folder)] = None
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


class Installer(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="velkor-linux-")
        self.user = os.path.join(self.top, "user")
        self.env = dict(os.environ)
        for name, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_DATA_HOME", "data"), ("TMPDIR", "tmp")):
            self.env[name] = os.path.join(self.user, sub)
            os.makedirs(self.env[name])
        self.env.pop("sfxcmd", None)
        self.work = os.path.join(self.top, "work")
        os.makedirs(self.work)

    def tearDown(self):
        shutil.rmtree(self.top, ignore_errors=True)

    # An application folder zipped with zip -r -y, the script as its comment, appended to the
    # program: cat velkor-sfx app.zip > setup.run.
    def make_installer(self, files, script="", name="setup.run", zip_options=()):
        app = os.path.join(self.top, "app-" + name)
        shutil.rmtree(app, ignore_errors=True)
        for path, data in files.items():
            full = os.path.join(app, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
        archive = os.path.join(self.top, name + ".zip")
        if os.path.exists(archive):
            os.remove(archive)
        subprocess.run(["zip", "-q", "-r", "-y", *zip_options, archive, "."], cwd=app, check=True)
        if script:
            subprocess.run(["zip", "-q", "-z", archive], input=script.encode(), check=True)
        setup = os.path.join(self.work, name)
        # A run on threads may hold its program a moment after it ended: a new file, not a
        # rewrite.
        if os.path.exists(setup):
            os.remove(setup)
        with open(setup, "wb") as out, open(PROGRAM, "rb") as program, open(archive, "rb") as a:
            out.write(program.read())
            out.write(a.read())
        os.chmod(setup, 0o755)
        return setup, app

    # Without a terminal: answers from a pipe, standard output and error kept apart.
    # At a pseudo-terminal of its own: each answer is typed once the program has asked and
    # turned the terminal's echo off (what is typed before that is flushed). A run that is
    # still waiting after a minute is killed and fails.
    def run_with_answers(self, setup, args, answers):
        import pty
        import select
        import termios
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(self.work)
            os.execve(setup, [setup, *args], self.env)
        seen = b""
        pending = list(answers)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            asked = seen.count(b"Password for") > len(answers) - len(pending)
            if pending and asked and not termios.tcgetattr(fd)[3] & termios.ECHO:
                os.write(fd, pending.pop(0).encode() + b"\n")
            ready, _, _ = select.select([fd], [], [], 0.05)
            if not ready:
                continue
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        else:
            os.kill(pid, signal.SIGKILL)
        _, status = os.waitpid(pid, 0)
        os.close(fd)
        return os.waitstatus_to_exitcode(status), seen.decode(errors="replace")

    def run_piped(self, setup, args=(), answers=""):
        r = subprocess.run([setup, *args], input=answers.encode(), capture_output=True,
                           cwd=self.work, env=self.env, timeout=120)
        return r.returncode, r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")

    # At a terminal: script(1) gives the program a pseudo-terminal; the answers are typed into
    # it. The session's text and the program's exit code come back.
    def run_at_terminal(self, setup, args=(), answers=""):
        command = " ".join([setup, *args])
        r = subprocess.run(["script", "-qefc", command, "/dev/null"], input=answers.encode(),
                           capture_output=True, cwd=self.work, env=self.env, timeout=300)
        return r.returncode, r.stdout.decode(errors="replace")

    def read_log(self, path):
        events = []
        with open(path, encoding="utf-8") as f:
            for line in f:
                self.assertTrue(line.endswith("\n"), line)
                events.append(json.loads(line))
        return events


APP = {
    "readme.txt": b"read me\n",
    "doc/guide.txt": b"the guide\n",
    "bin/tool.sh": b"#!/bin/sh\necho tool\n",
    "data/big.bin": bytes(range(256)) * 4096,
}

# Every command of the script; the programs it starts write what they saw into the home folder.
EVERY_COMMAND = """Title=Demo Setup
Text
{
<p>Welcome to <b>Demo</b></p>
}
License=Terms
{
Accept these terms.
}
Path=./inst
Overwrite=1
Update=
Verify
SavePath
Presetup=sh -c "ls > $HOME/before.txt; echo $sfxcmd > $HOME/sfxcmd.txt"
Delete=*.old
Shortcut=P,bin/tool.sh --menu,Demo,Menu entry,Demo Tool,readme.txt
Shortcut=D,bin/tool.sh,,On the desktop,Desktop Tool
Shortcut=T,bin/tool.sh,,Started at login,Login Tool
Setup=sh -c "pwd > $HOME/setup-ran.txt; echo $sfxname >> $HOME/setup-ran.txt"
"""


class EveryCommand(Installer):
    def check_desktop_entry(self, path, exec_line, name, comment, icon=None):
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        self.assertEqual(parser.read(path), [path])
        entry = parser["Desktop Entry"]
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Exec"], exec_line)
        self.assertEqual(entry["Name"], name)
        self.assertEqual(entry["Comment"], comment)
        self.assertEqual(entry["Path"], os.path.join(self.work, "inst", "bin"))
        if icon:
            self.assertEqual(entry["Icon"], icon)

    def test_every_command_without_a_terminal(self):
        setup, app = self.make_installer(APP, EVERY_COMMAND)
        inst = os.path.join(self.work, "inst")
        os.makedirs(inst)
        for name in ("stale.old", "keep.me"):
            open(os.path.join(inst, name), "w").write(name)
        log = os.path.join(self.top, "run.json")
        # yes | ./setup.run: the licence is accepted from the pipe.
        code, out, err = self.run_piped(setup, ["-log" + log, "-psecret"], "y\n")
        self.assertEqual(code, 0, err)
        self.assertIn("Demo Setup", out)
        self.assertIn("Welcome to Demo", out)
        self.assertIn("Accept these terms.", out)
        self.assertIn("Installing into %s\n" % inst, err)
        self.assertRegex(err, r"Installed 4 files \(1\.0 MiB\) in [0-9.]+ s: 0 replaced, 0 "
                              r"skipped, 0 failed; 0 warnings, 0 errors")
        self.assertNotIn("\r", err)
        # The files, byte for byte; Delete took *.old before them, Presetup saw the folder
        # before Delete.
        got = tree(inst)
        for path, data in APP.items():
            self.assertEqual(got.pop(path), data, path)
        self.assertEqual(got, {"doc": None, "bin": None, "data": None, "keep.me": b"keep.me"})
        home = self.env["HOME"]
        self.assertEqual(open(os.path.join(home, "before.txt")).read(), "keep.me\nstale.old\n")
        self.assertEqual(open(os.path.join(home, "sfxcmd.txt")).read(),
                         "%s -log%s\n" % (setup, log))
        # Setup was waited for: its file is there when the installer ends.
        self.assertEqual(open(os.path.join(home, "setup-ran.txt")).read(),
                         "%s\n%s\n" % (inst, setup))
        # The shortcuts as desktop entries where each kind belongs.
        program = os.path.join(inst, "bin", "tool.sh")
        self.check_desktop_entry(
            os.path.join(self.env["XDG_DATA_HOME"], "applications/Demo/Demo Tool.desktop"),
            '"%s" --menu' % program, "Demo Tool", "Menu entry", os.path.join(inst, "readme.txt"))
        self.check_desktop_entry(os.path.join(home, "Desktop/Desktop Tool.desktop"),
                                 '"%s"' % program, "Desktop Tool", "On the desktop")
        self.check_desktop_entry(
            os.path.join(self.env["XDG_CONFIG_HOME"], "autostart/Login Tool.desktop"),
            '"%s"' % program, "Login Tool", "Started at login")
        # SavePath: the choice under the value name of the script's Path.
        self.assertEqual(open(os.path.join(self.env["XDG_CONFIG_HOME"], "velkor-sfx/paths")).read(),
                         "inst=%s\n" % inst)

        events = self.read_log(log)
        kinds = [e["event"] for e in events]
        self.assertEqual(kinds[0], "start")
        self.assertEqual(kinds[-1], "end")
        start = events[0]
        self.assertEqual(start["version"], source_version())
        self.assertEqual(start["module"], setup)
        self.assertNotIn("secret", json.dumps(events))
        self.assertEqual([e["folder"] for e in events if e["event"] == "destination"], [inst])
        members = {e["name"]: e for e in events if e["event"] == "member"}
        self.assertEqual(set(members), set(APP) | {"doc", "bin", "data"})
        for path, data in APP.items():
            self.assertEqual(members[path]["size"], len(data))
            self.assertEqual(members[path]["result"], "extracted")
            self.assertRegex(members[path]["crc"], "^[0-9a-f]{8}$")
        actions = [(e["kind"], e["result"]) for e in events if e["event"] == "action"]
        self.assertEqual(actions, [("Verify", "passed"), ("SavePath", "saved"),
                                   ("Presetup", "exit 0"), ("Delete", "done"),
                                   ("Shortcut", "created"), ("Shortcut", "created"),
                                   ("Shortcut", "created"), ("Setup", "waiting"),
                                   ("Setup", "exit 0")])
        end = events[-1]
        self.assertEqual((end["exit_code"], end["files"], end["folders"], end["errors"]),
                         (0, 4, 3, 0))
        self.assertEqual(end["bytes"], sum(len(d) for d in APP.values()))


    def test_shortcuts_stay_in_their_folders_and_never_follow_a_link(self):
        # A folder field that climbs out, one that starts at the root, and a desktop entry whose
        # name an attacker took with a link to a file of the user's.
        script = ("Shortcut=D,readme.txt,../../escaped,desc,evil\n"
                  "Shortcut=D,readme.txt,/tmp/rooted,desc,rooted\n"
                  "Shortcut=D,readme.txt,,desc,planted\n")
        setup, _ = self.make_installer({"readme.txt": b"read me\n"}, script)
        home = self.env["HOME"]
        desktop = os.path.join(home, "Desktop")
        os.makedirs(desktop)
        precious = os.path.join(self.top, "precious.txt")
        with open(precious, "w") as f:
            f.write("precious\n")
        os.chmod(precious, 0o600)
        os.symlink(precious, os.path.join(desktop, "planted.desktop"))
        before = tree(self.top)
        inst = os.path.join(self.work, "inst")
        log = os.path.join(self.work, "run.json")
        code, _, err = self.run_piped(setup, ["-s", "-d" + inst, "-log" + log])
        self.assertEqual(code, 0, err)
        # Nothing outside the desktop: neither folder was made, the planted link's target kept
        # its bytes and its mode, and the entry is a file of its own in place of the link.
        self.assertFalse(os.path.exists(os.path.join(home, "escaped")))
        self.assertFalse(os.path.exists(os.path.join(self.top, "escaped")))
        self.assertFalse(os.path.exists("/tmp/rooted/rooted.desktop"))
        self.assertEqual(open(precious).read(), "precious\n")
        self.assertEqual(os.stat(precious).st_mode & 0o777, 0o600)
        entry = os.path.join(desktop, "planted.desktop")
        self.assertFalse(os.path.islink(entry))
        self.assertIn("Name=planted\n", open(entry).read())
        self.assertEqual(sorted(os.listdir(desktop)), ["planted.desktop"])
        after = tree(self.top)
        changed = {k for k in set(before) | set(after) if before.get(k, 0) != after.get(k, 0)}
        self.assertFalse({k for k in changed if not k.startswith(("work", "user"))}, changed)
        actions = [(e["kind"], e["result"]) for e in self.read_log(log) if e["event"] == "action"]
        self.assertEqual(actions, [
            ("Shortcut", "refused: the folder leaves the special folder"),
            ("Shortcut", "refused: the folder leaves the special folder"),
            ("Shortcut", "created")])

    def test_the_log_says_what_a_delete_did(self):
        setup, _ = self.make_installer({"a.txt": b"a\n"},
                                       "Delete=*.old\nDelete=*.none\nDelete=../*.txt\n")
        inst = os.path.join(self.work, "inst")
        os.makedirs(inst)
        open(os.path.join(inst, "stale.old"), "w").write("old")
        log = os.path.join(self.work, "run.json")
        code, _, err = self.run_piped(setup, ["-s", "-d" + inst, "-log" + log])
        self.assertEqual(code, 0, err)
        actions = [(e["kind"], e["result"]) for e in self.read_log(log) if e["event"] == "action"]
        self.assertEqual(actions, [("Delete", "done"), ("Delete", "nothing matched"),
                                   ("Delete", "refused")])
        self.assertFalse(os.path.exists(os.path.join(inst, "stale.old")))

    def test_every_command_at_a_terminal(self):
        setup, _ = self.make_installer(APP, EVERY_COMMAND)
        chosen = os.path.join(self.top, "typed")
        # The licence, then the destination typed at its question.
        code, session = self.run_at_terminal(setup, [], "y\n%s\n" % chosen)
        self.assertEqual(code, 0, session)
        self.assertIn("Accept the licence? [y/n]", session)
        self.assertIn("Destination folder [%s/inst]:" % self.work, session)
        self.assertIn("Installing into %s" % chosen, session)
        got = tree(chosen)
        for path, data in APP.items():
            self.assertEqual(got.get(path), data, path)
        self.assertTrue(os.path.exists(os.path.join(self.env["HOME"], "setup-ran.txt")))
        # SavePath: the next run proposes the folder typed this time.
        code, _, err = self.run_piped(setup, ["--accept"], "")
        self.assertEqual(code, 0, err)
        self.assertIn("Installing into %s\n" % chosen, err)

    def test_temporary_mode(self):
        script = ('TempMode\nSetup=sh -c "pwd > $HOME/where.txt; ls -R > $HOME/list.txt"\n')
        setup, _ = self.make_installer(APP, script)
        log = os.path.join(self.top, "temp.log")
        code, _, err = self.run_piped(setup, ["-s", "-log" + log])
        self.assertEqual(code, 0, err)
        home = self.env["HOME"]
        # Setup ran in the private folder and was waited for; the folder is gone afterwards.
        where = open(os.path.join(home, "where.txt")).read().strip()
        self.assertTrue(where.startswith(os.path.join(self.env["TMPDIR"], "ZeqSFX.")), where)
        self.assertIn("guide.txt", open(os.path.join(home, "list.txt")).read())
        self.assertFalse(os.path.exists(where))
        self.assertEqual(os.listdir(self.env["TMPDIR"]), [])
        # The log names the folder the run installed into, as for any destination.
        events = self.read_log(log)
        self.assertEqual([os.path.realpath(e["folder"]) for e in events
                          if e["event"] == "destination"], [os.path.realpath(where)])


class Console(Installer):
    def test_temporary_mode_question_at_a_terminal(self):
        setup, _ = self.make_installer(APP, "TempMode=Install into a temporary folder?@Demo\n")
        code, session = self.run_at_terminal(setup, [], "n\n")
        self.assertEqual(code, 255, session)
        self.assertIn("Demo\r\nInstall into a temporary folder? [y/n]", session)
        self.assertEqual(os.listdir(self.env["TMPDIR"]), [])
        self.assertEqual(os.listdir(self.work), ["setup.run"])
        # Without a terminal nobody is asked; the run goes on, and its folder goes afterwards.
        code, _, err = self.run_piped(setup, [], "")
        self.assertEqual(code, 0, err)
        self.assertIn("Installing into %s/ZeqSFX." % self.env["TMPDIR"], err)
        self.assertEqual(os.listdir(self.env["TMPDIR"]), [])

    def test_replace_question_skipping_and_rename_from_a_pipe(self):
        files = {"readme.txt": b"new readme\n", "doc/guide.txt": b"new guide\n"}
        setup, _ = self.make_installer(files)
        dest = os.path.join(self.top, "dest")
        os.makedirs(os.path.join(dest, "doc"))
        open(os.path.join(dest, "readme.txt"), "w").write("old\n")
        open(os.path.join(dest, "doc/guide.txt"), "w").write("old guide\n")
        # No to the first, rename the second to a bare name: it stays in doc/.
        code, _, err = self.run_piped(setup, ["-d" + dest], "n\nr\nrenamed.txt\n")
        self.assertEqual(code, 0, err)
        self.assertIn("readme.txt exists.\n  existing: 4 bytes, modified on ", err)
        self.assertIn("\n  new:      11 bytes, modified on ", err)
        self.assertIn("Skipping readme.txt\n", err)
        self.assertNotIn("Extracting readme.txt", err)
        self.assertIn("New name for doc/guide.txt: renamed.txt\n", err)
        self.assertEqual(tree(dest), {"readme.txt": b"old\n", "doc": None,
                                      "doc/guide.txt": b"old guide\n",
                                      "doc/renamed.txt": b"new guide\n"})
        # The end of the input keeps what is there, says so, and ends with a warning.
        code, _, err = self.run_piped(setup, ["-s", "-d" + dest], "")
        self.assertEqual(code, 1, err)
        self.assertIn("No answer (end of input): keeping readme.txt", err)
        self.assertIn("Exit code 1: finished with warnings", err)

    def test_failures_give_the_systems_reason_and_every_exit_its_message(self):
        setup, _ = self.make_installer({"doc/guide.txt": b"guide\n"})
        dest = os.path.join(self.top, "dest")
        os.makedirs(dest)
        # A file where the member's folder should be.
        open(os.path.join(dest, "doc"), "w").write("in the way")
        code, _, err = self.run_piped(setup, ["-s", "-d" + dest])
        self.assertEqual(code, 9, err)
        self.assertIn("Cannot create doc/guide.txt: Not a directory\n", err)
        self.assertIn("Exit code 9: a file could not be created\n", err)
        self.assertNotIn("\\", err)

        bare = os.path.join(self.work, "bare.run")
        shutil.copy(PROGRAM, bare)
        code, _, err = self.run_piped(bare, ["-s"])
        self.assertEqual(code, 6, err)
        self.assertIn("Exit code 6: the archive cannot be opened or is in no known format", err)
        # Cut before its end record: nothing is made, not even the destination, and -t claims
        # no count.
        whole = open(setup, "rb").read()
        cut = os.path.join(self.work, "cut.run")
        with open(cut, "wb") as f:
            f.write(whole[:-100])
        os.chmod(cut, 0o755)
        fresh = os.path.join(self.top, "fresh")
        code, _, err = self.run_piped(cut, ["-s", "-d" + fresh])
        self.assertEqual(code, 6, err)
        self.assertIn("The archive is either in unknown format or damaged\n", err)
        self.assertFalse(os.path.exists(fresh))
        code, out, err = self.run_piped(cut, ["-t"])
        self.assertEqual(code, 6, err)
        self.assertNotIn("passed", out + err)

        setup, _ = self.make_installer({"a.txt": b"a"}, "License=L\n{\nTerms\n}\n", "lic.run")
        code, _, err = self.run_piped(setup, ["-d" + dest], "n\n")
        self.assertEqual(code, 255, err)
        self.assertIn("The licence was not accepted; nothing was installed.", err)
        self.assertIn("Exit code 255: cancelled", err)
        code, _, err = self.run_piped(setup, ["--accept", "-d" + dest], "")
        self.assertEqual(code, 0, err)
        self.assertEqual(open(os.path.join(dest, "a.txt")).read(), "a")

    def test_silent_runs_are_quiet(self):
        setup, _ = self.make_installer({"a.txt": b"a\n", "doc/b.txt": b"b\n"})
        cases = [
            # switches, what stderr holds, exactly
            (["-s"], "^Installed 2 files \\(4 bytes\\) in [0-9.]+ s: 0 replaced, 0 skipped, 0 "
                     "failed; 0 warnings, 0 errors\n$"),
            (["-s", "-q"], "^$"),
            ([], "^Installing into .*\n(Extracting .*\n){3}Installed 2 files"),
        ]
        for number, (switches, expected) in enumerate(cases):
            with self.subTest(switches=switches):
                dest = os.path.join(self.top, "quiet%d" % number)
                code, out, err = self.run_piped(setup, switches + ["-d" + dest])
                self.assertEqual(code, 0, err)
                self.assertEqual(out, "")
                self.assertRegex(err, expected)
                self.assertEqual(open(os.path.join(dest, "doc/b.txt"), "rb").read(), b"b\n")
        # A failure is still told under -s -q: the line, the summary, the exit code's meaning.
        blocked = os.path.join(self.top, "blocked")
        os.makedirs(blocked)
        open(os.path.join(blocked, "doc"), "w").write("in the way")
        code, _, err = self.run_piped(setup, ["-s", "-q", "-d" + blocked])
        self.assertEqual(code, 9, err)
        self.assertIn("Cannot create doc/b.txt: Not a directory\n", err)
        self.assertIn("Installed 1 files", err)
        self.assertIn("Exit code 9: a file could not be created\n", err)
        # The help lists what the Linux program does: no dialog, no elevation.
        code, out, _ = self.run_piped(setup, ["--help"])
        self.assertEqual(code, 0)
        self.assertIn("-q ", out)
        self.assertNotIn("-el", out)
        self.assertNotIn("dialog", out)

    def test_signals_break_the_run_off_as_cancel_does(self):
        # A member large enough to be caught in the middle: 150 MB of text, deflated.
        app = os.path.join(self.top, "app-big")
        os.makedirs(app)
        line = bytes(range(33, 127)) + b"\n"
        with open(os.path.join(app, "big.bin"), "wb") as f:
            for i in range(1600000):
                f.write(b"%d " % i + line)
        archive = os.path.join(self.top, "big.zip")
        subprocess.run(["zip", "-q", "-1", archive, "big.bin"], cwd=app, check=True)
        setup = os.path.join(self.work, "big.run")
        with open(setup, "wb") as out, open(PROGRAM, "rb") as program, open(archive, "rb") as a:
            out.write(program.read())
            out.write(a.read())
        os.chmod(setup, 0o755)
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            for replacing in (False, True):
                with self.subTest(signal=number.name, replacing=replacing):
                    dest = os.path.join(self.top, "dest-%s-%d" % (number.name, replacing))
                    os.makedirs(dest)
                    if replacing:
                        with open(os.path.join(dest, "big.bin"), "wb") as f:
                            f.write(b"old\n")
                    p = subprocess.Popen([setup, "-s", "-y", "-j1", "-d" + dest],
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                         cwd=self.work, env=self.env)
                    # The signal comes once the member is being written.
                    deadline = time.time() + 60
                    while time.time() < deadline and p.poll() is None and not any(
                            os.path.getsize(os.path.join(dest, n)) > 1 << 20
                            for n in os.listdir(dest)):
                        time.sleep(0.001)
                    p.send_signal(number)
                    _, err = p.communicate(timeout=120)
                    err = err.decode(errors="replace")
                    self.assertEqual(p.returncode, 255, err)
                    self.assertIn("Exit code 255: cancelled", err)
                    # The member being written is gone; a replaced file is the old one, and
                    # no temporary file is left beside it.
                    self.assertEqual(os.listdir(dest), ["big.bin"] if replacing else [])
                    if replacing:
                        self.assertEqual(open(os.path.join(dest, "big.bin"), "rb").read(),
                                         b"old\n")

        # A write past the file-size limit is a write error, not the end of the process.
        dest = os.path.join(self.top, "dest-limit")
        r = subprocess.run(["sh", "-c", 'ulimit -f 2000; exec "$0" -s -j1 "-d$1"', setup, dest],
                           capture_output=True, cwd=self.work, env=self.env, timeout=120)
        err = r.stderr.decode(errors="replace")
        self.assertEqual(r.returncode, 5, err)
        self.assertIn("Write error in the file big.bin", err)
        self.assertEqual(os.listdir(dest), [])

    @unittest.skipUnless(os.geteuid() != 0 or shutil.which("setpriv"),
                         "needs setpriv for root to start the run as an unprivileged user")
    def test_access_denied_as_an_unprivileged_user(self):
        # Root passes every permission: the run is made as nobody (or, for an ordinary user, as
        # that user) in a folder it may read only.
        setup, _ = self.make_installer({"doc/guide.txt": b"guide\n", "top.txt": b"top\n"})
        for folder in (self.top, self.work):
            os.chmod(folder, 0o755)
        dest = os.path.join(self.top, "readonly")
        os.makedirs(dest)
        os.chmod(dest, 0o555)
        before = sorted(os.listdir(self.top))
        as_nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
        r = subprocess.run((as_nobody if os.geteuid() == 0 else []) + [setup, "-s", "-d" + dest],
                           capture_output=True, cwd=self.work,
                           env=dict(self.env, HOME="/nonexistent"), timeout=60)
        err = r.stderr.decode()
        self.assertEqual(r.returncode, 9, err)
        self.assertIn("Cannot create folder doc: Permission denied\n", err)
        self.assertIn("Cannot create top.txt: Permission denied\n", err)
        self.assertEqual(os.listdir(dest), [])
        self.assertEqual(sorted(os.listdir(self.top)), before)

    def test_progress_line_only_at_a_terminal(self):
        # Enough data that the work lasts past the first half second: random letters of a
        # small alphabet, which the decoder takes its time over.
        alphabet = bytes.maketrans(bytes(range(256)), b"abcdefghijklmnop" * 16)
        big = os.urandom(1 << 27).translate(alphabet) * 3
        setup, _ = self.make_installer({"big.bin": big}, zip_options=("-1",))
        code, session = self.run_at_terminal(setup, ["-s", "-d" + os.path.join(self.top, "t")])
        self.assertEqual(code, 0, session)
        drawn = re.findall(r"\r\x1b\[K *(\d+)%  [0-9.]+ (?:bytes|KiB|MiB|GiB)/s  \d+:\d\d left",
                           session)
        self.assertTrue(drawn, session[-500:])
        self.assertEqual([int(p) for p in drawn], sorted(int(p) for p in drawn))
        # Cleared before the summary.
        self.assertRegex(session, r"\r\x1b\[KInstalled 1 files")
        code, _, err = self.run_piped(setup, ["-s", "-d" + os.path.join(self.top, "p")])
        self.assertEqual(code, 0, err)
        self.assertNotIn("\r", err)
        self.assertNotIn("left", err)


class Switches(Installer):
    FILES = {"readme.txt": b"read me\n" * 100, "doc/guide.txt": b"guide\n", "secret.txt": b"s"}

    def test_stray_switches_at_a_terminal(self):
        # Another tool's switches on a silent command line: each is named and passed over, and
        # the run installs at once, with nothing asked at the terminal.
        setup, _ = self.make_installer({"readme.txt": b"read me\n"})
        for stray in ("-s3", "-elx", "-e", "-j0", "-d=x", "/quiet"):
            dest = os.path.join(self.top, "stray" + str(len(os.listdir(self.top))))
            code, session = self.run_at_terminal(setup, ["-s", stray, "-d" + dest])
            self.assertEqual(code, 0, session)
            self.assertIn("warning: unknown switch ignored: %s\r\n" % stray, session)
            self.assertNotIn("?", session.replace("ignored", ""))
            with open(os.path.join(dest, "readme.txt"), "rb") as f:
                self.assertEqual(f.read(), b"read me\n")

    def test_version(self):
        code, out, _ = self.run_piped(PROGRAM, ["--version"])
        self.assertEqual((code, out), (0, "velkor-sfx %s\n" % source_version()))

    def test_list(self):
        setup, _ = self.make_installer({"readme.txt": self.FILES["readme.txt"],
                                        "doc/guide.txt": b"guide\n"})
        code, out, err = self.run_piped(setup, ["-l"])
        self.assertEqual(code, 0, err)
        lines = out.splitlines()
        self.assertEqual(lines[0].split(), ["Size", "Packed", "Date", "Method", "Enc", "Name"])
        rows = {}
        for line in lines[1:-1]:
            m = re.match(r"^ *(\d+) +(\d+)  (\d{4}-\d\d-\d\d \d\d:\d\d)  (\S+) +(\*| )    (.+)$",
                         line)
            self.assertTrue(m, line)
            rows[m.group(6)] = (int(m.group(1)), int(m.group(2)), m.group(4), m.group(5))
        self.assertEqual(rows["readme.txt"][0], 800)
        self.assertLess(rows["readme.txt"][1], 800)
        self.assertEqual(rows["readme.txt"][2], "Deflate")
        self.assertEqual(rows["doc/guide.txt"][:1], (6,))
        self.assertIn("doc/", rows)
        self.assertEqual(lines[-1], "3 members, 806 bytes")
        self.assertEqual(os.listdir(self.work), ["setup.run"])

    def test_list_and_test_encrypted_members(self):
        setup, _ = self.make_installer(self.FILES, zip_options=("-P", "pw"))
        code, out, _ = self.run_piped(setup, ["-l"])
        self.assertEqual(code, 0)
        self.assertRegex(out, r"\*    secret\.txt\n")
        code, out, err = self.run_piped(setup, ["-t", "-ppw"])
        self.assertEqual(code, 0, err)
        self.assertIn("All 3 files passed", out)
        code, out, err = self.run_piped(setup, ["-t", "-pwrong"], "")
        self.assertNotEqual(code, 0, err)
        self.assertIn("FAILED  secret.txt", out)
        self.assertEqual(os.listdir(self.work), ["setup.run"])

    def damaged(self, script=""):
        """An installer whose readme.txt data has one byte changed, and its Presetup's mark."""
        setup, _ = self.make_installer(self.FILES, script, zip_options=("-0",))
        data = bytearray(open(setup, "rb").read())
        where = data.rindex(b"read me\nread me\n")
        data[where] ^= 0x20
        open(setup, "wb").write(data)
        return setup

    def test_test_switch(self):
        setup, _ = self.make_installer(self.FILES)
        log = os.path.join(self.top, "test.json")
        code, out, err = self.run_piped(setup, ["-t", "-log" + log])
        self.assertEqual(code, 0, err)
        self.assertEqual(out.splitlines(), ["OK      readme.txt", "OK      doc/guide.txt",
                                            "OK      secret.txt", "All 3 files passed (807 bytes)"])
        events = self.read_log(log)
        self.assertEqual([e["result"] for e in events if e["event"] == "member"],
                         ["tested"] * 3)
        self.assertEqual(events[-1]["exit_code"], 0)

        setup = self.damaged()
        code, out, err = self.run_piped(setup, ["-t", "-log" + log])
        self.assertEqual(code, 3, err)
        self.assertIn("FAILED  readme.txt", out)
        self.assertIn("CRC failed in readme.txt", err)
        self.assertIn("1 of 3 files failed", out)
        events = self.read_log(log)
        failed = [e for e in events if e["event"] == "member" and e["result"] == "failed"]
        self.assertEqual([(e["name"], e["message"]) for e in failed],
                         [("readme.txt", "CRC failed in readme.txt")])
        self.assertEqual([e["text"] for e in events if e["event"] == "error"],
                         ["CRC failed in readme.txt"])
        self.assertEqual(events[-1]["exit_code"], 3)
        self.assertEqual(sorted(os.listdir(self.work)), ["setup.run"])

    def test_log_keeps_odd_names_whole(self):
        name = 'we"ird\tname \u00e9.txt'
        setup, _ = self.make_installer({name: b"x"})
        log = os.path.join(self.top, "odd.json")
        code, _, err = self.run_piped(setup, ["-s", "-d" + os.path.join(self.top, "o"),
                                              "-log" + log])
        self.assertEqual(code, 0, err)
        members = [e["name"] for e in self.read_log(log) if e["event"] == "member"]
        self.assertEqual(members, [name])

    def test_verify_before_writing(self):
        presetup = 'Presetup=sh -c "touch $HOME/presetup-ran"\n'
        for how, script, args in (("-v", presetup, ["-v"]),
                                  ("Verify line", "Verify\n" + presetup, [])):
            with self.subTest(how):
                setup = self.damaged(script)
                dest = os.path.join(self.top, "dest-" + how.replace(" ", "-"))
                code, _, err = self.run_piped(setup, ["-s", "-d" + dest] + args)
                self.assertEqual(code, 3, err)
                self.assertIn("The archive failed its check; nothing was installed", err)
                self.assertFalse(os.path.exists(dest))
                self.assertFalse(os.path.exists(os.path.join(self.env["HOME"], "presetup-ran")))
        # An archive that passes installs as usual after its check.
        setup, _ = self.make_installer(self.FILES, presetup, "good.run")
        dest = os.path.join(self.top, "good")
        code, _, err = self.run_piped(setup, ["-s", "-v", "-d" + dest])
        self.assertEqual(code, 0, err)
        self.assertEqual(set(tree(dest)), set(self.FILES) | {"doc"})
        self.assertTrue(os.path.exists(os.path.join(self.env["HOME"], "presetup-ran")))


class ScriptText(Installer):
    def test_a_marked_script_that_is_not_utf8_keeps_every_line(self):
        # zip -z writes the comment's bytes as given: the mark, then a Latin-1 byte in the title.
        script = b"\xef\xbb\xbfTitle=Gr\xfc\xdfe\nSetup=sh -c \"echo ran > $HOME/setup.txt\"\n"
        setup, _ = self.make_installer({"a.txt": b"a\n"})
        archive = os.path.join(self.top, "setup.run.zip")
        subprocess.run(["zip", "-q", "-z", archive], input=script, check=True)
        with open(setup, "wb") as out, open(PROGRAM, "rb") as program, open(archive, "rb") as a:
            out.write(program.read() + a.read())
        dest = os.path.join(self.top, "dest")
        code, _, err = self.run_piped(setup, ["-s", "-d" + dest])
        self.assertEqual(code, 1, err)
        self.assertIn("The script starts with the UTF-8 byte-order mark but is not UTF-8 "
                      "throughout: it was read in the ANSI code page", err)
        with open(os.path.join(self.env["HOME"], "setup.txt")) as f:
            self.assertEqual(f.read(), "ran\n")
        self.assertEqual(tree(dest), {"a.txt": b"a\n"})


class Passwords(Installer):
    """A zip -e archive of a few hundred members and a password that does not fit."""
    FILES = {"m%03d.txt" % i: (b"member %d\n" % i) * 40 for i in range(300)}
    PROBABLY_WRONG = ("Encrypted files could not be unpacked: the password is probably wrong.\n"
                      "Please retry the installation with the right password")

    def test_a_wrong_password_says_so_and_not_that_the_files_are_corrupt(self):
        setup, _ = self.make_installer(self.FILES, zip_options=("-e", "-P", "right"))
        dest = os.path.join(self.top, "dest")
        log = os.path.join(self.top, "run.json")
        code, _, err = self.run_piped(setup, ["-s", "-pnotit", "-d" + dest, "-log" + log])
        # A few members pass the one-byte check by chance and fail their CRC: exit code 3,
        # else every member failed its check: 1.
        crc_failures = err.count("CRC failed in the encrypted file")
        wrong = err.count("Wrong password for ")
        self.assertEqual(crc_failures + wrong, 300, err)
        self.assertEqual(code, 3 if crc_failures else 1, err)
        self.assertIn("\n" + self.PROBABLY_WRONG + "\nExit code %d" % code, err)
        self.assertNotIn("corrupt", err)
        self.assertNotIn("damaged", err)
        end = self.read_log(log)[-1]
        self.assertEqual((end["event"], end["closing"], end["failed"]),
                         ("end", self.PROBABLY_WRONG, 300))
        self.assertEqual(tree(dest), {})

        # A damaged member among the encrypted ones is a damaged file, whatever the password.
        with open(setup, "rb") as f:
            data = bytearray(f.read())
        at = data.index(b"PK\x03\x04", os.path.getsize(PROGRAM))
        name_and_extra = int.from_bytes(data[at + 26:at + 28], "little") + int.from_bytes(
            data[at + 28:at + 30], "little")
        data[at + 30 + name_and_extra + 12 + 4] ^= 0xFF  # behind the encryption header
        damaged = os.path.join(self.work, "damaged.run")
        with open(damaged, "wb") as f:
            f.write(data)
        os.chmod(damaged, 0o755)
        code, _, err = self.run_piped(damaged, ["-s", "-pright", "-d" + dest, "-log" + log])
        self.assertEqual(code, 3, err)
        self.assertNotIn("password is probably wrong", err)
        self.assertNotIn("closing", self.read_log(log)[-1])

    def test_a_mistyped_password_is_asked_again_at_a_terminal(self):
        setup, _ = self.make_installer(self.FILES, zip_options=("-e", "-P", "right"))
        dest = os.path.join(self.top, "dest")
        code, screen = self.run_with_answers(setup, ["-d" + dest], ["rihgt", "right"])
        self.assertEqual(code, 0, screen)
        asked = re.findall(r"Password for (\S+): ", screen)
        self.assertEqual(len(asked), 2, screen)
        self.assertEqual(asked[0], asked[1])
        self.assertIn("Wrong password for %s\r\nPassword for" % asked[0], screen)
        self.assertNotIn("rihgt", screen)
        self.assertEqual(tree(dest), self.FILES)

        # From a pipe the one answer stands: every member fails, nothing waits for more input.
        shutil.rmtree(dest)
        code, _, err = self.run_piped(setup, ["-d" + dest], "rihgt\nright\n")
        self.assertIn(code, (1, 3), err)
        self.assertEqual(err.count("Password for "), 1, err)
        self.assertIn(self.PROBABLY_WRONG, err)


class LzmaArchives(Installer):
    """LZMA members as Python's zipfile and 7-Zip write them, with and without the end marker."""

    FILES = {
        "readme.txt": b"read me\n",
        "one.txt": b"1",
        "empty.txt": b"",
        "doc/numbers.txt": "".join("%d\n" % i for i in range(200000)).encode(),
        "data/big.bin": bytes(range(256)) * 4096,
    }

    def lzma_installer(self, tool):
        app = os.path.join(self.top, "app-" + tool)
        for path, data in self.FILES.items():
            full = os.path.join(app, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
        archive = os.path.join(self.top, tool + ".zip")
        if tool == "zipfile":
            import zipfile
            with zipfile.ZipFile(archive, "w", zipfile.ZIP_LZMA) as z:
                for path in sorted(self.FILES):
                    z.write(os.path.join(app, path), path)
        else:
            method = {"7z": "-mm=LZMA", "7z-no-eos": "-mm=LZMA:eos=off"}[tool]
            subprocess.run(["7z", "a", "-tzip", "-bso0", "-bsp0", method, archive, "."],
                           cwd=app, check=True)
        setup = os.path.join(self.work, tool + ".run")
        with open(setup, "wb") as out, open(PROGRAM, "rb") as program, open(archive, "rb") as a:
            out.write(program.read())
            out.write(a.read())
        os.chmod(setup, 0o755)
        return setup, app

    def test_installs_tests_and_lists(self):
        for tool in ("zipfile", "7z", "7z-no-eos"):
            with self.subTest(tool):
                setup, app = self.lzma_installer(tool)
                for jobs in ("-j1", "-j4"):
                    dest = os.path.join(self.top, tool + jobs)
                    code, _, err = self.run_piped(setup, ["-s", jobs, "-d" + dest])
                    self.assertEqual(code, 0, err)
                    self.assertEqual(tree(dest), tree(app))
                code, out, err = self.run_piped(setup, ["-t"])
                self.assertEqual(code, 0, err)
                code, out, _ = self.run_piped(setup, ["-l"])
                self.assertEqual(code, 0)
                self.assertRegex(out, r"LZMA +doc/numbers.txt")

    def test_damaged_member_and_properties(self):
        import zipfile
        # A byte in the middle of the stream, and a properties byte past 224 (pb 5).
        for tool, where, value, line in (
                ("7z-no-eos", "middle", b"\x55", "CRC failed in doc/numbers.txt"),
                ("zipfile", "properties", b"\xE1", "Damaged LZMA properties in doc/numbers.txt")):
            with self.subTest(where):
                setup, app = self.lzma_installer(tool)
                with zipfile.ZipFile(setup) as z:
                    info = z.getinfo("doc/numbers.txt")
                    self.assertEqual(info.compress_type, zipfile.ZIP_LZMA)
                    at = info.header_offset + 30 + len(info.filename) + len(info.extra)
                with open(setup, "r+b") as f:
                    f.seek(at + (info.compress_size // 2 if where == "middle" else 4))
                    f.write(value)
                dest = os.path.join(self.top, "damaged-" + where)
                code, _, err = self.run_piped(setup, ["-s", "-d" + dest])
                self.assertEqual(code, 3, err)
                self.assertIn(line, err)
                self.assertFalse(os.path.exists(os.path.join(dest, "doc", "numbers.txt")))
                self.assertEqual(tree(os.path.join(dest, "data")),
                                 tree(os.path.join(app, "data")))


class DeleteFolders(Installer):
    """Delete=<folder> on a tree whose files and folders are read-only two levels deep, run as
    an unprivileged user (root passes every permission): every level's protection is cleared
    before it goes, a read-only file with a second name elsewhere stays with its warning."""

    def listing(self, folder):
        """Everything below folder: relative path -> (mode, digest of the bytes or None)."""
        found = {}
        for root, dirs, files in os.walk(folder):
            for name in dirs + files:
                path = os.path.join(root, name)
                info = os.lstat(path)
                data = None
                if not os.path.isdir(path):
                    with open(path, "rb") as f:
                        data = hashlib.sha256(f.read()).hexdigest()[:16]
                found[os.path.relpath(path, folder)] = (oct(info.st_mode & 0o7777), data)
        return found

    @unittest.skipUnless(os.geteuid() != 0 or shutil.which("setpriv"),
                         "needs setpriv to start the run as an unprivileged user")
    def test_read_only_tree_goes_whole_and_a_shared_file_stays(self):
        setup, _ = self.make_installer({"readme.txt": b"installed\n"},
                                       script="Delete=old\nDelete=linked\n")
        dest = os.path.join(self.top, "dest")
        outside = os.path.join(self.top, "outside.txt")
        with open(outside, "w") as f:
            f.write("outside, read-only\n")
        for path in ("old/a.txt", "old/sub/b.txt", "old/sub/deeper/c.txt", "old/sub/.hidden",
                     "linked/inner/gone.txt", "keep.txt"):
            full = os.path.join(dest, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(path + "\n")
        os.link(outside, os.path.join(dest, "linked/inner/shared.txt"))
        as_nobody = []
        if os.geteuid() == 0:
            as_nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
            for root, dirs, files in os.walk(self.top):
                for name in dirs + files:
                    os.lchown(os.path.join(root, name), 65534, 65534)
            for folder in (self.top, self.work):
                os.chmod(folder, 0o755)
        # Files first, then the folders deepest first, so that each could still be written.
        for root, dirs, files in os.walk(self.top, topdown=False):
            if not root.startswith(dest):
                continue
            for name in files:
                os.chmod(os.path.join(root, name), 0o444)
            if root != dest:
                os.chmod(root, 0o555)
        before = self.listing(self.top)
        r = subprocess.run([*as_nobody, setup, "-s", "-d" + dest], capture_output=True,
                           cwd=self.work, env=dict(self.env, HOME="/nonexistent"), timeout=60)
        err = r.stderr.decode()
        self.assertEqual(r.returncode, 0, err)
        after = self.listing(self.top)
        expected = {k: v for k, v in before.items() if not k.startswith("dest/old")}
        del expected["dest/linked/inner/gone.txt"]
        # The folders on the way to the shared file had their protection cleared and stay.
        expected["dest/linked"] = ("0o755", None)
        expected["dest/linked/inner"] = ("0o755", None)
        expected["dest/readme.txt"] = ("0o644", hashlib.sha256(b"installed\n").hexdigest()[:16])
        self.assertEqual(after, expected, err)
        self.assertRegex(err, r"linked.inner.shared\.txt is read-only and has other names")


class AesArchives(Installer):
    """Members that 7-Zip and bsdtar encrypt with AES, beside the traditional cipher's and plain
    ones, through -p and the console's question at a pseudo-terminal."""

    FILES = {"a256.txt": b"aes 256\n" * 300, "b128.txt": b"aes 128\n" * 300,
             "c192.txt": b"aes 192 stored\n", "d-zipcrypto.txt": b"traditional\n",
             "e-plain.txt": b"plain\n", "f-bsdtar.txt": b"libarchive\n" * 50}

    def aes_installer(self):
        app = os.path.join(self.top, "aes-app")
        os.makedirs(app, exist_ok=True)
        for name, data in self.FILES.items():
            with open(os.path.join(app, name), "wb") as f:
                f.write(data)
        archive = os.path.join(self.top, "aes.zip")
        for options, name in ((["-mem=AES256"], "a256.txt"),
                              (["-mem=AES128", "-mm=Deflate64"], "b128.txt"),
                              (["-mem=AES192", "-mx0"], "c192.txt"),
                              (["-mem=ZipCrypto"], "d-zipcrypto.txt")):
            subprocess.run(["7z", "a", "-tzip", "-psesame", *options, archive, name], cwd=app,
                           check=True, capture_output=True)
        subprocess.run(["7z", "a", "-tzip", archive, "e-plain.txt"], cwd=app, check=True,
                       capture_output=True)
        # libarchive's member, joined to 7-Zip's archive by 7-Zip.
        other = os.path.join(self.top, "bsdtar.zip")
        subprocess.run(["bsdtar", "--format", "zip", "--options", "zip:encryption=aes256",
                        "--passphrase", "sesame", "-cf", other, "f-bsdtar.txt"], cwd=app,
                       check=True)
        subprocess.run(["7z", "x", "-psesame", "-o" + os.path.join(self.top, "x"), other],
                       check=True, capture_output=True)
        setup = os.path.join(self.work, "aes.run")
        with open(setup, "wb") as out, open(PROGRAM, "rb") as program:
            out.write(program.read())
            out.write(open(archive, "rb").read())
        os.chmod(setup, 0o755)
        return setup, other

    def test_every_kind_installs_through_p_and_is_listed_and_tested(self):
        setup, _ = self.aes_installer()
        dest = os.path.join(self.top, "dest")
        code, _, err = self.run_piped(setup, ["-s", "-psesame", "-d" + dest])
        self.assertEqual(code, 0, err)
        expected = dict(self.FILES)
        del expected["f-bsdtar.txt"]
        self.assertEqual(tree(dest), expected)
        code, out, _ = self.run_piped(setup, ["-l"])
        self.assertEqual(code, 0)
        marks = {line.split()[-1]: line.split()[-2] for line in out.splitlines()[1:-1]}
        self.assertEqual(marks, {"a256.txt": "A256", "b128.txt": "A128", "c192.txt": "A192",
                                 "d-zipcrypto.txt": "*", "e-plain.txt": "Stored"})
        code, out, err = self.run_piped(setup, ["-t", "-psesame"])
        self.assertEqual(code, 0, err)
        self.assertIn("All 5 files passed", out)
        code, _, err = self.run_piped(setup, ["-s", "-v", "-psesame", "-d" + dest + "-v"])
        self.assertEqual(code, 0, err)
        self.assertEqual(tree(dest + "-v"), expected)

    def test_bsdtar_member(self):
        _, other = self.aes_installer()
        setup = os.path.join(self.work, "bsdtar.run")
        with open(setup, "wb") as out, open(PROGRAM, "rb") as program:
            out.write(program.read())
            out.write(open(other, "rb").read())
        os.chmod(setup, 0o755)
        dest = os.path.join(self.top, "bsd")
        code, _, err = self.run_piped(setup, ["-s", "-psesame", "-d" + dest])
        self.assertEqual(code, 0, err)
        self.assertEqual(tree(dest), {"f-bsdtar.txt": self.FILES["f-bsdtar.txt"]})

    def test_console_question_serves_every_cipher(self):
        # One answer at the console opens AES and traditional members alike. A wrong one is
        # asked again; an empty answer then gives up, and the members fail alike, each with its
        # line.
        setup, _ = self.aes_installer()
        expected = dict(self.FILES)
        del expected["f-bsdtar.txt"]
        dest = os.path.join(self.top, "right")
        code, text = self.run_with_answers(setup, ["-d" + dest], ["sesame"])
        self.assertEqual(code, 0, text)
        self.assertEqual(text.count("Password for"), 1, text)
        self.assertEqual(tree(dest), expected)
        dest = os.path.join(self.top, "wrong")
        code, text = self.run_with_answers(setup, ["-d" + dest], ["wrong", ""])
        self.assertEqual(code, 1, text)
        self.assertEqual(text.count("Password for"), 2, text)
        for name in ("a256.txt", "b128.txt", "c192.txt", "d-zipcrypto.txt"):
            self.assertIn("Wrong password for " + name, text)
        self.assertEqual(tree(dest), {"e-plain.txt": self.FILES["e-plain.txt"]})

    def test_damaged_member_is_a_crc_failure_and_keeps_the_file_there(self):
        setup, _ = self.aes_installer()
        data = bytearray(open(setup, "rb").read())
        # Within a256.txt's encrypted bytes: its local header, name and extra, salt, verifier.
        at = data.index(b"a256.txt") + len("a256.txt") + 11 + 16 + 2 + 5
        data[at] ^= 0x01
        open(setup, "wb").write(data)
        dest = os.path.join(self.top, "dest")
        os.makedirs(dest)
        with open(os.path.join(dest, "a256.txt"), "wb") as f:
            f.write(b"old")
        code, _, err = self.run_piped(setup, ["-s", "-psesame", "-d" + dest], "y\n")
        self.assertEqual(code, 3, err)
        self.assertIn("CRC failed in the encrypted file a256.txt (wrong password ?)", err)
        files = tree(dest)
        self.assertEqual(files.pop("a256.txt"), b"old")
        self.assertEqual(sorted(files), ["b128.txt", "c192.txt", "d-zipcrypto.txt",
                                         "e-plain.txt"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
