# SPDX-License-Identifier: MIT
"""varnholt metrics against the programs that take its output: promtool's
check of every output of a table of odd files, node_exporter's textfile
collector run as another user, a Prometheus server that scrapes it and
answers a query as the run moves on, and the alert rules through promtool;
--output's replace by rename, its modes and its failures."""
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

BINARY = EXAMPLE = FAIL_RENAME = ALERTS = ALERTS_TEST = None
PROMTOOL = PROMETHEUS = NODE_EXPORTER = INOTIFYWAIT = FLEET_DOC = SYSTEMD_ANALYZE = None
ALL_REQUIRED = os.environ.get("VARNHOLT_REQUIRE_ALL_TESTS") == "1"

# A sample line: name, labels as written, value.
SAMPLE = re.compile(r'^([a-z_]+)\{((?:[a-z_]+="(?:[^"\\]|\\.)*",?)*)\} (\S+)$')


def Samples(text):
    """{(name, labels): value} of every sample line; labels as written."""
    samples = {}
    for line in text.splitlines():
        match = SAMPLE.match(line)
        if match:
            samples[match.group(1), match.group(2)] = float(match.group(3))
    return samples


def Label(value):
    """A label value as the format writes it, from a str."""
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def FreePort():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def Get(url):
    """The body of `url`, or None while the server does not answer."""
    try:
        with urllib.request.urlopen(url, timeout=5) as response:
            return response.read().decode()
    except (urllib.error.URLError, ConnectionError):
        return None


def Poll(what, answer, deadline=60):
    """Asks `answer` until it gives something true, for at most `deadline`
    seconds; a server that starts or scrapes is waited for, not slept on."""
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        got = answer()
        if got:
            return got
        time.sleep(0.1)
    raise AssertionError("gave up waiting for " + what)


class Metrics(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="varnholt-metrics-")
        self.file = os.path.join(self.dir, "process.ini")
        shutil.copy(EXAMPLE, self.file)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_cli(self, *args, env=None, umask=None):
        return subprocess.run([BINARY, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=env, timeout=60,
                              preexec_fn=None if umask is None else lambda: os.umask(umask))

    def metrics(self, *paths):
        result = self.run_cli("metrics", *paths)
        return result.stdout.decode(), result

    def write(self, name, content):
        path = os.path.join(os.fsencode(self.dir), os.fsencode(name) if isinstance(name, str) else name)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def needs(self, condition, why):
        if not condition:
            if ALL_REQUIRED:
                self.fail("required, but cannot be set up: " + why)
            self.skipTest(why)

    def promtool_accepts(self, text):
        check = subprocess.run([PROMTOOL, "check", "metrics"], input=text.encode(),
                               capture_output=True, timeout=60)
        self.assertEqual((check.returncode, check.stdout, check.stderr), (0, b"", b""), text)

    # The exposition

    def odd_files(self):
        """Files whose names or values a careless writer gets wrong, each with
        the label value its file name must have."""
        run = b"[SYSTEM]\nINDEX=0\nCOUNT=1\n[0]\nNAME=x\n"
        return [
            (self.write('quote"and\\backslash.ini', run), 'quote"and\\backslash.ini'),
            (self.write("line\nfeed.ini", run), "line\nfeed.ini"),
            (self.write(b"bad\xff\xc3byte.ini", run), "bad\ufffd\ufffdbyte.ini"),
            (self.write("name.ini", b'[SYSTEM]\nINDEX=0\nCOUNT=1\n[0]\nNAME=a "b" \\c \xff\xe9 d\n'),
             "name.ini"),
            (self.write("utf16.ini", "[SYSTEM]\r\nINDEX=0\r\n".encode("utf-16")), "utf16.ini"),
            (self.write("no-index.ini", b"[SYSTEM]\nCOUNT=2\n"), "no-index.ini"),
            (self.write("finished.ini", b"[SYSTEM]\nINDEX=3\nCOUNT=3\nINSTALLSTATUS=-5\n"),
             "finished.ini"),
            (os.path.join(self.dir, "missing.ini").encode(), "missing.ini"),
        ]

    def test_promtool_accepts_every_output_and_labels_are_escaped(self):
        files = self.odd_files()
        for path, name in files:
            with self.subTest(name=name):
                out, _ = self.metrics(path)
                self.promtool_accepts(out)
                label = "file=" + Label(self.dir + "/" + name)
                self.assertIn("varnholt_read_error{" + label + "} ", out)
        out, result = self.metrics(*(path for path, _ in files))
        self.promtool_accepts(out)
        self.assertEqual(result.returncode, 2)
        # The NAME: quotes and backslash escaped, each byte that is no UTF-8
        # (here \xff, and \xe9 followed by a blank) replaced.
        self.assertIn('name="a \\"b\\" \\\\c \ufffd\ufffd d"', out)

    def test_unreadable_files_are_read_errors_and_the_others_stay(self):
        missing = os.path.join(self.dir, "missing.ini")
        utf16 = self.write("utf16.ini", "[SYSTEM]\r\nINDEX=0\r\n".encode("utf-16"))
        out, result = self.metrics(missing, self.file, utf16)
        self.assertEqual(result.returncode, 2)
        stderr = result.stderr.decode()
        self.assertIn("missing.ini: No such file or directory", stderr)
        self.assertIn("utf16.ini: not a process file", stderr)
        samples = Samples(out)
        self.assertEqual(samples["varnholt_read_error", "file=" + Label(missing)], 1)
        self.assertEqual(samples["varnholt_read_error", "file=" + Label(utf16.decode())], 1)
        self.assertEqual(samples["varnholt_read_error", "file=" + Label(self.file)], 0)
        self.assertEqual({name for name, labels in samples if missing in labels},
                         {"varnholt_read_error"})
        # Written with --output all the same, so the fleet sees the machine.
        target = os.path.join(self.dir, "out.prom")
        self.assertEqual(self.run_cli("metrics", missing, self.file, utf16, "--output", target).returncode,
                         2)
        with open(target) as f:
            self.assertEqual(f.read(), out)

    def test_numbers_are_those_show_gives(self):
        progressed = os.path.join(self.dir, "progressed.ini")
        shutil.copy(EXAMPLE, progressed)
        self.assertEqual(self.run_cli("progress", progressed, "--redayinstall", "4").returncode, 0)
        self.assertEqual(self.run_cli("progress", progressed, "--reboot-count", "2",
                                      "--first-reboot-count", "1", "--redayinstall", "3").returncode, 0)
        self.assertEqual(self.run_cli("status", progressed, "--set", "3010").returncode, 0)
        files = [self.file, progressed, self.write("finished.ini", b"[SYSTEM]\nINDEX=3\nCOUNT=3\n"),
                 self.write("no-index.ini", b"[SYSTEM]\nCOUNT=2\n[-1]\nNAME=before\nREBOOT_COUNT=7\n")]
        files = [os.fsdecode(f) for f in files]
        os.utime(self.file, (0, 1234567890.75))
        out, result = self.metrics(*files)
        self.assertEqual(result.returncode, 0, result.stderr)
        samples = Samples(out)
        for path in files:
            with self.subTest(path=os.path.basename(path)):
                show = json.loads(self.run_cli("show", path, "--json").stdout)
                module = json.loads(self.run_cli("module", path, "--json").stdout)
                label = "file=" + Label(path)
                expected = {
                    "varnholt_read_error": 0,
                    "varnholt_modules": show["SYSTEM"]["COUNT"],
                    "varnholt_module_index": show["current_module"],
                    "varnholt_finished": int(show["finished"]),
                    "varnholt_install_status": show["SYSTEM"]["INSTALLSTATUS"],
                    "varnholt_module_redayinstall": module["REDAYINSTALL"],
                    "varnholt_module_reboots": module["REBOOT_COUNT"],
                    "varnholt_module_first_reboots": module["FIRST_REBOOT_COUNT"],
                    "varnholt_file_changed_timestamp_seconds": int(os.stat(path).st_mtime),
                }
                self.assertEqual({name: samples[name, label] for name in expected}, expected)
                info = label + ",name=" + Label(module["NAME"])
                self.assertEqual(samples["varnholt_run_info", info], 1)
        self.assertEqual(samples["varnholt_file_changed_timestamp_seconds",
                                 "file=" + Label(self.file)], 1234567890)
        self.assertEqual(samples["varnholt_module_index", "file=" + Label(files[3])], -1)
        self.assertEqual(samples["varnholt_install_status", "file=" + Label(progressed)], 3010)

    def test_series_come_family_by_family_in_the_order_of_the_files(self):
        other = self.write("other.ini", b"[SYSTEM]\nINDEX=0\nCOUNT=1\n")
        out, _ = self.metrics(other, self.file)
        families = re.findall(r"^# TYPE (\S+) gauge$", out, re.M)
        self.assertEqual(families, [
            "varnholt_read_error", "varnholt_run_info", "varnholt_modules",
            "varnholt_module_index", "varnholt_finished", "varnholt_install_status",
            "varnholt_module_redayinstall", "varnholt_module_reboots",
            "varnholt_module_first_reboots", "varnholt_file_changed_timestamp_seconds"])
        for family in families:
            lines = re.findall(r"^" + family + r"\{file=\"([^\"]*)\".*$", out, re.M)
            self.assertEqual(lines, [os.fsdecode(other), self.file], family)

    # --output

    def test_output_modes(self):
        new = os.path.join(self.dir, "new.prom")
        result = self.run_cli("metrics", self.file, "--output", new, umask=0o077)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.stat(new).st_mode & 0o7777, 0o644)
        old = self.write("old.prom", b"old")
        os.chmod(old, 0o600)
        self.assertEqual(self.run_cli("metrics", self.file, "--output", old).returncode, 0)
        self.assertEqual(os.stat(old).st_mode & 0o7777, 0o600)
        with open(old) as f:
            self.assertEqual(f.read(), self.metrics(self.file)[0])

    def test_output_goes_by_a_temp_name_that_a_collector_skips(self):
        folder = os.path.join(self.dir, "textfile")
        os.mkdir(folder)
        watch = subprocess.Popen([INOTIFYWAIT, "-m", "-e", "create,moved_to,close_write",
                                  "--format", "%e %f", folder],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            Poll("inotifywait's watch", lambda: "Watches established" in watch.stderr.readline())
            target = os.path.join(folder, "varnholt.prom")
            self.assertEqual(self.run_cli("metrics", self.file, "--output", target).returncode, 0)
            with open(os.path.join(folder, "done"), "w"):
                pass
            events = []
            Poll("the events", lambda: events.append(watch.stdout.readline().split()) or
                 events[-1] == ["CREATE", "done"])
        finally:
            watch.terminate()
            watch.wait(timeout=30)
            watch.stdout.close()
            watch.stderr.close()
        created = [name for event, name in events if event == "CREATE"][:-1]
        self.assertEqual(len(created), 1, events)
        self.assertFalse(created[0].endswith(".prom"), created)
        # Written whole under the temp name, then renamed over the target.
        self.assertEqual(events[:3], [["CREATE", created[0]], ["CLOSE_WRITE,CLOSE", created[0]],
                                      ["MOVED_TO", "varnholt.prom"]])
        self.assertEqual(sorted(os.listdir(folder)), ["done", "varnholt.prom"])

    def test_output_that_fails_leaves_the_old_file(self):
        target = self.write("varnholt.prom", b"old contents\n")
        env = dict(os.environ, LD_PRELOAD=FAIL_RENAME, VARNHOLT_FAIL_RENAMES="1",
                   ASAN_OPTIONS="verify_asan_link_order=0")
        result = self.run_cli("metrics", self.file, "--output", target, env=env)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"varnholt.prom: rename: No space left on device", result.stderr)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"old contents\n")
        self.assertEqual(sorted(os.listdir(self.dir)), ["process.ini", "varnholt.prom"])
        nowhere = os.path.join(self.dir, "no-such-folder", "varnholt.prom")
        result = self.run_cli("metrics", self.file, "--output", nowhere)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"no-such-folder/varnholt.prom: new file: No such file or directory",
                      result.stderr)

    # The servers

    def test_node_exporter_and_prometheus_scrape_the_runs(self):
        self.needs(os.geteuid() == 0, "node_exporter runs as another user, which needs root")
        folder = os.path.join(self.dir, "textfile")
        os.mkdir(folder)
        os.chmod(self.dir, 0o755)
        os.chmod(folder, 0o755)
        other = os.path.join(folder, "other.prom")
        with open(other, "w") as f:
            f.write("# HELP other_thing Another collector's file.\n# TYPE other_thing gauge\n"
                    "other_thing 1\n")
        os.chmod(other, 0o644)
        odd = self.write('odd "run"\\.ini', b"[SYSTEM]\nINDEX=0\nCOUNT=1\n[0]\nNAME=\xff\"x\"\n")
        files = [self.file, os.fsdecode(odd), os.path.join(self.dir, "missing.ini")]
        target = os.path.join(folder, "varnholt.prom")
        self.assertEqual(self.run_cli("metrics", *files, "--output", target, umask=0o077).returncode, 2)
        with open(target) as f:
            ours = Samples(f.read())

        servers = []
        try:
            exporter_port = FreePort()
            servers.append(subprocess.Popen(
                ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", NODE_EXPORTER,
                 "--collector.disable-defaults", "--collector.textfile",
                 "--collector.textfile.directory=" + folder,
                 "--web.listen-address=127.0.0.1:%d" % exporter_port],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            exported = Poll("node_exporter", lambda: Get("http://127.0.0.1:%d/metrics" % exporter_port))
            served = Samples(exported)
            self.assertIn("node_textfile_scrape_error 0\n", exported)
            self.assertIn("other_thing 1\n", exported)
            self.assertEqual({key: served.get(key) for key in ours}, ours)

            prometheus_port = FreePort()
            config = os.path.join(self.dir, "prometheus.yml")
            with open(config, "w") as f:
                f.write("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                        "rule_files: [%s]\n"
                        "scrape_configs:\n  - job_name: node\n    static_configs:\n"
                        "      - targets: ['127.0.0.1:%d']\n" % (json.dumps(ALERTS), exporter_port))
            base = "http://127.0.0.1:%d" % prometheus_port
            servers.append(subprocess.Popen(
                [PROMETHEUS, "--config.file=" + config,
                 "--storage.tsdb.path=" + os.path.join(self.dir, "data"),
                 "--web.listen-address=127.0.0.1:%d" % prometheus_port],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            Poll("Prometheus to be ready", lambda: Get(base + "/-/ready"))

            def index_is(value):
                body = Get(base + "/api/v1/query?query=varnholt_module_index")
                results = json.loads(body)["data"]["result"] if body else []
                return [r for r in results
                        if r["metric"]["file"] == self.file and r["value"][1] == value]

            answer = Poll("the first scrape", lambda: index_is("4"))
            self.assertEqual(answer[0]["metric"], {
                "__name__": "varnholt_module_index", "file": self.file,
                "instance": "127.0.0.1:%d" % exporter_port, "job": "node"})
            print("query varnholt_module_index:", json.dumps(answer), file=sys.stderr)
            rules = json.loads(Get(base + "/api/v1/rules"))["data"]["groups"]
            self.assertEqual([r["name"] for g in rules for r in g["rules"]],
                             ["VarnholtRunStalled", "VarnholtInstallStatus",
                              "VarnholtProcessFileUnreadable"])

            # The run moves on; the next file written is the next answer.
            self.assertEqual(self.run_cli("progress", self.file, "--redayinstall", "4").returncode, 0)
            self.assertEqual(self.run_cli("metrics", *files, "--output", target).returncode, 2)
            answer = Poll("the scrape after progress", lambda: index_is("5"))
            print("after progress:", json.dumps(answer), file=sys.stderr)
        finally:
            for server in servers:
                os.kill(server.pid, signal.SIGTERM)
            for server in servers:
                server.wait(timeout=30)

    # The alert rules

    def test_alert_rules(self):
        check = subprocess.run([PROMTOOL, "check", "rules", ALERTS], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertIn("SUCCESS: 3 rules found", check.stdout)
        shutil.copy(ALERTS, os.path.join(self.dir, "alerts.yml"))
        shutil.copy(ALERTS_TEST, os.path.join(self.dir, "alerts_test.yml"))
        test = subprocess.run([PROMTOOL, "test", "rules", "alerts_test.yml"], cwd=self.dir,
                              capture_output=True, text=True)
        print(test.stdout, file=sys.stderr)
        self.assertEqual(test.returncode, 0, test.stdout + test.stderr)
        self.assertIn("SUCCESS", test.stdout)

    # docs/fleet.md

    def doc_sessions(self):
        """The shell sessions of docs/fleet.md: lists of (command, output)."""
        with open(FLEET_DOC) as f:
            blocks = re.findall(r"^```sh\n(.*?)^```", f.read(), re.M | re.S)
        sessions = []
        for block in blocks:
            steps = []
            for line in block.splitlines():
                if line.startswith("$ "):
                    steps.append([line[2:], ""])
                elif steps:
                    steps[-1][1] += line + "\n"
            if steps:
                sessions.append(steps)
        return sessions

    def test_fleet_doc_sessions_run_as_shown(self):
        """The example's metrics (all but the time, which is the checkout's),
        and the report through jq; the query needs a server of that name."""
        os.mkdir(os.path.join(self.dir, "examples"))
        shutil.copy(EXAMPLE, os.path.join(self.dir, "examples", "process.ini"))
        env = dict(os.environ, PATH=os.path.dirname(BINARY) + os.pathsep + os.environ["PATH"])
        sessions = self.doc_sessions()
        self.assertEqual([s[0][0].split()[:2] for s in sessions],
                         [["varnholt", "metrics"], ["curl", "-s"], ["cp", "examples/process.ini"]])
        del sessions[1]
        ran = 0
        for steps in sessions:
            for command, shown in steps:
                with self.subTest(command=command):
                    result = subprocess.run(["sh", "-c", command], cwd=self.dir, env=env,
                                            capture_output=True, text=True, timeout=60)
                    self.assertIn(result.returncode, (0, 2) if "metrics" in command else (0,))
                    time = re.compile(r"(varnholt_file_changed_timestamp_seconds\{.*\}) \d+$", re.M)
                    self.assertEqual(time.sub(r"\1 T", result.stdout), time.sub(r"\1 T", shown))
                    ran += 1
        self.assertEqual(ran, 4)

    def test_fleet_doc_units_are_valid(self):
        """The service and the timer, with the command where this build has it."""
        with open(FLEET_DOC) as f:
            units = re.findall(r"^```ini\n# /etc/systemd/system/(\S+)\n(.*?)^```", f.read(),
                               re.M | re.S)
        self.assertEqual([name for name, _ in units],
                         ["varnholt-metrics.service", "varnholt-metrics.timer"])
        for name, text in units:
            with open(os.path.join(self.dir, name), "w") as f:
                f.write(text.replace("/usr/bin/varnholt", BINARY))
        verify = subprocess.run([SYSTEMD_ANALYZE, "verify"] + [name for name, _ in units],
                                cwd=self.dir, capture_output=True, text=True, timeout=60)
        self.assertEqual((verify.returncode, verify.stderr), (0, ""))


if __name__ == "__main__":
    (BINARY, EXAMPLE, FAIL_RENAME, ALERTS, ALERTS_TEST, PROMTOOL, PROMETHEUS, NODE_EXPORTER,
     INOTIFYWAIT, FLEET_DOC, SYSTEMD_ANALYZE) = map(os.path.abspath, sys.argv[1:12])
    unittest.main(argv=sys.argv[:1], verbosity=2)
