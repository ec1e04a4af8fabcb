#!/usr/bin/env python3
"""The measures of bench/run, taken inside its confinement (bench/run sets up the display, the Wine
prefixes, the time page's server and the hosts file, then calls this). Prints one table.

Wine prefixes, each with its own Wine server, keep the long runs apart from the timed start-ups:
  - "calm" and "busy": the program idling for 60 s, with no timer and with all three timers, alone
    in its server so that it is the active window, its focused edit blinking its caret;
  - "long": copies held open (bench_driver hold): the bare window idling for 60 s, 2-minute
    countdowns and timed shutdowns in the call-log build;
  - "short": the start-ups (bench_driver startup) and the HTTP requests (bench_http), taken while
    the long runs sit idle, and done before the first firing is due.
CPU and memory are read from the Linux side: each copy's Wine process is found by the tag the driver
puts on its command line; CPU time is the sum of its threads' run time (/proc/<pid>/task/*/schedstat,
in nanoseconds), wake-ups their voluntary context switches, memory VmHWM and VmRSS.
"""
import argparse
import datetime
import glob
import os
import re
import statistics
import subprocess
import sys
import threading
import time

EPOCH_1601 = datetime.datetime(1601, 1, 1)
PRIVILEGE = "EnablePrivilege SeShutdownPrivilege on"


def winpath(path):
    return "Z:" + path.replace("/", "\\")


def log(*what):
    print("bench:", *what, file=sys.stderr, flush=True)


def median(values):
    return statistics.median(values) if values else None


# --- the Linux side of a Wine process --------------------------------------------------------------------


def find_pid(tag):
    """The Wine process whose Windows command line ends in the driver's tag (Wine shows it as argv)."""
    needle = b"\0--bench-tag=" + tag.encode() + b"\0"
    for cmdline in glob.glob("/proc/[0-9]*/cmdline"):
        try:
            with open(cmdline, "rb") as f:
                if needle in f.read():
                    return int(cmdline.split("/")[2])
        except OSError:
            continue
    return None


def cpu_ns(pid):
    total = 0
    for stat in glob.glob("/proc/%d/task/*/schedstat" % pid):
        try:
            with open(stat) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            continue
    return total


def wakeups_by_thread(pid):
    """Each thread's voluntary context switches, by its Linux thread ID."""
    counts = {}
    for status in glob.glob("/proc/%d/task/*/status" % pid):
        try:
            with open(status) as f:
                m = re.search(r"^voluntary_ctxt_switches:\s*(\d+)", f.read(), re.M)
            counts[int(status.split("/")[4])] = int(m.group(1)) if m else 0
        except (OSError, ValueError):
            continue
    return counts


def wakeups(pid):
    return sum(wakeups_by_thread(pid).values())


def memory_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        text = f.read()
    return {k: int(re.search(r"^%s:\s*(\d+)" % k, text, re.M).group(1)) for k in ("VmHWM", "VmRSS")}


# --- the call-log build's log --------------------------------------------------------------------------


def local_ms(text):
    """'yyyy-mm-dd hh:mm:ss.zzz' as milliseconds since 1601, the driver's clock."""
    t = datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S.%f")
    return round((t - EPOCH_1601).total_seconds() * 1000)


def read_calls(path):
    calls = []
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                if len(line) > 24:
                    calls.append((local_ms(line[:23]), line[24:].rstrip("\n")))
    except (OSError, ValueError):
        pass
    return calls


# --- the Windows side ------------------------------------------------------------------------------------


class Wine:
    def __init__(self, prefix, **env):
        self.env = dict(os.environ, WINEPREFIX=prefix, **env)

    def start(self, args, out, wine_debug=None, wine_out=None, hosts=None):
        """wine_debug: WINEDEBUG for this process and those it starts, whose Wine output goes to wine_out.
        hosts: a hosts file for this process and those it starts, in a mount namespace of their own, so
        that the time page's name leads them to a server of their own."""
        env = dict(self.env, WINEDEBUG=wine_debug) if wine_debug else self.env
        err = open(wine_out, "w") if wine_debug else subprocess.DEVNULL
        command = ["wine"] + args
        if hosts:
            command = ["unshare", "-m", "sh", "-c", 'mount --bind "$0" /etc/hosts && exec "$@"', hosts] + command
        return subprocess.Popen(command, env=env, stdout=open(out, "w"), stderr=err)


class Hold:
    """One bench_driver hold: copies of a program, armed, held open until stop()."""

    def __init__(self, wine, o, role, program, arm, copies, hosts=None, wine_debug=None, **extra):
        self.role, self.out = role, os.path.join(o.work, role + ".out")
        self.stop_file = os.path.join(o.work, role + ".stop")
        if os.path.exists(self.stop_file):
            os.remove(self.stop_file)
        args = [o.driver, "hold", "--role", role, "--copies", str(copies), "--program", winpath(program),
                "--workdir", winpath(o.appdir), "--stop", winpath(self.stop_file), "--arm", arm]
        for k, v in extra.items():
            args += ["--" + k, str(v)]
        self.process = wine.start(args, self.out, wine_debug, os.path.join(o.work, role + ".wine-debug"), hosts=hosts)
        self.tags, self.pids, self.lines = [], {}, []

    def read(self):
        with open(self.out) as f:
            self.lines = f.read().split("\n")
        return self.lines

    def wait_ready(self, limit):
        end = time.time() + limit
        while time.time() < end:
            lines = self.read()
            if "ready" in lines:
                self.tags = [l.split()[1] for l in lines if l.startswith("copy ")]
                for tag in self.tags:
                    self.pids[tag] = find_pid(tag)
                    if not self.pids[tag]:
                        raise RuntimeError("no Linux process for " + tag)
                return
            errors = [l for l in lines if l.startswith("error")]
            if errors or self.process.poll() is not None:
                raise RuntimeError("%s: %s" % (self.role, errors[0] if errors else "the driver ended"))
            time.sleep(0.2)
        raise RuntimeError(self.role + ": not ready in time")

    def field(self, word, tag):
        for l in self.lines:
            parts = l.split()
            if len(parts) >= 3 and parts[0] == word and parts[1] == tag:
                return [int(p) for p in parts[2:]]
        return None

    def stop(self):
        open(self.stop_file, "w").close()

    def wait_closed(self, limit=60):
        try:
            self.process.wait(limit)
        except subprocess.TimeoutExpired:
            self.process.kill()  # by its own PID: the driver this run started
            self.process.wait()


# --- measures -------------------------------------------------------------------------------------------


def idle_measure(holds, settle, seconds, results):
    """CPU and wake-ups over `seconds` of each copy, then its memory."""
    time.sleep(settle)
    start = {(h.role, t): (cpu_ns(p), wakeups_by_thread(p)) for h in holds for t, p in h.pids.items()}
    time.sleep(seconds)
    for h in holds:
        r = results.setdefault(h.role, {"cpu_ms": [], "wakeups": [], "window_wakeups": [], "other_wakeups": [],
                                        "threads": [], "hwm_mb": [], "rss_mb": []})
        for tag, pid in h.pids.items():
            c0, t0 = start[(h.role, tag)]
            r["cpu_ms"].append((cpu_ns(pid) - c0) / 1e6)
            by_thread = wakeups_by_thread(pid)
            r["wakeups"].append(sum(by_thread.values()) - sum(t0.values()))
            # The window's thread is the process's first (Wine runs a program's main thread on it); the
            # others are Wine's own and those of the libraries the program loaded.
            gained = {tid: n - t0.get(tid, 0) for tid, n in by_thread.items()}
            r["window_wakeups"].append(gained.get(pid, 0))
            r["other_wakeups"].append(sum(n for tid, n in gained.items() if tid != pid))
            r["threads"].append(len(by_thread))
            m = memory_kb(pid)
            r["hwm_mb"].append(m["VmHWM"] / 1024)
            r["rss_mb"].append(m["VmRSS"] / 1024)
        h.stop()


def watch_countdowns(hold, appdir, action, results, limit):
    """The firing moments from the logs, and each copy's CPU between the firing and the action."""
    pending = {t: None for t in hold.tags}
    logs = {t: os.path.join(appdir, t, "calls.log") for t in hold.tags}
    end = time.time() + limit
    while pending and time.time() < end:
        for tag in list(pending):
            whats = [w for _, w in read_calls(logs[tag])]
            if pending[tag] is None and PRIVILEGE in whats:
                pid = hold.pids[tag]
                pending[tag] = (cpu_ns(pid), wakeups(pid))
            if pending[tag] is not None and action in whats:
                pid = hold.pids[tag]
                c0, w0 = pending.pop(tag)
                results.setdefault("pause_cpu_ms", []).append((cpu_ns(pid) - c0) / 1e6)
                results.setdefault("pause_wakeups", []).append(wakeups(pid) - w0)
        time.sleep(0.01)
    hold.read()
    for tag in hold.tags:
        before, after = hold.field("armed", tag)
        armed = (before + after) / 2
        calls = read_calls(logs[tag])
        fired = [at for at, w in calls if w == PRIVILEGE]
        acted = [at for at, w in calls if w == action]
        if fired and acted:
            minutes = results["minutes"]
            results.setdefault("fire_ms", []).append(fired[0] - armed - minutes * 60_000)
            results.setdefault("act_ms", []).append(acted[0] - armed - minutes * 60_000 - 8000)
            results.setdefault("arm_uncertainty_ms", []).append((after - before) / 2)
        else:
            log("countdown %s did not fire in time: %s" % (tag, calls))
    hold.stop()


def watch_timed(hold, appdir, results, limit):
    logs = {t: os.path.join(appdir, t, "calls.log") for t in hold.tags}
    end = time.time() + limit
    logoff = "ExitWindowsEx 16 0x80000000"
    while time.time() < end and not all(logoff in [w for _, w in read_calls(p)] for p in logs.values()):
        time.sleep(0.1)
    hold.read()
    for tag in hold.tags:
        target = hold.field("target", tag)[0]
        calls = read_calls(logs[tag])
        if calls and calls[-1][1] == logoff:
            # The file is run at the firing tick, before the pause; the action follows the pause.
            results.setdefault("timed_fire_ms", []).append(calls[0][0] - target)
            results.setdefault("timed_act_ms", []).append(calls[-1][0] - target - 8000)
        else:
            log("timed shutdown %s did not fire in time: %s" % (tag, calls))
    hold.stop()


# --- time that holds: 自动校时 against time pages of known behaviour ---------------------------------------
# Each page is a bench/time-server.py of its own on a loopback address of its own; each hold's driver and
# the copies it starts run in a mount namespace whose hosts file sends the time page's name there.
# Each copy's requests keep the phase of the moment its box was ticked, so against a page that is off
# by whole seconds the error of a copy's settings hardly changes from cycle to cycle: the copies, armed
# at moments of no relation to the seconds, are what spreads the phases.
CLOCK_PAGES = (
    # role, page, address, time-server arguments, seconds ahead of the clock
    ("clock-silent", "silent", "127.0.0.2", ["--mode", "silent"], None),
    ("clock-agreeing", "agreeing", "127.0.0.3", ["--mode", "agreeing"], 0),
    ("clock-ahead", "5 s ahead", "127.0.0.4", ["--mode", "offset", "--offset", "5"], 5),
    ("clock-behind", "3 s behind", "127.0.0.5", ["--mode", "offset", "--offset", "-3"], -3),
)
SET_CLOCK = "SetLocalTime "


def now_ms():
    """The local clock as the call log's stamps count it."""
    return round((datetime.datetime.now() - EPOCH_1601).total_seconds() * 1000)


def start_time_pages(o):
    servers = []
    for role, _, address, mode, _ in CLOCK_PAGES:
        base = os.path.join(o.work, role)
        for f in (base + ".page.log", base + ".page.ready"):
            if os.path.exists(f):
                os.remove(f)
        with open(base + ".hosts", "w") as f:
            f.write("127.0.0.1 localhost\n%s www.hko.gov.hk\n" % address)
        servers.append(subprocess.Popen(
            [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "time-server.py"),
             "--routes", o.routes, "--address", address, "--count", base + ".page.count", "--log", base + ".page.log",
             "--ready", base + ".page.ready", "--lifetime", "1800"] + mode,
            stdout=subprocess.DEVNULL, stderr=open(base + ".page.out", "w")))
    for role, *_ in CLOCK_PAGES:
        ready = os.path.join(o.work, role + ".page.ready")
        for _ in range(100):
            if os.path.exists(ready):
                break
            time.sleep(0.1)
        else:
            raise RuntimeError("the time page of %s did not start" % role)
    return servers


def clock_holds(o):
    wine = Wine(o.prefix_clock)
    holds = []
    for role, *_ in CLOCK_PAGES:
        arm = "countdown-clock" if role == "clock-silent" else "clock"
        holds.append(Hold(wine, o, role, o.call_log_program, arm, o.copies,
                          hosts=os.path.join(o.work, role + ".hosts"), minutes=o.minutes))
    return holds


def page_log(role, o):
    entries = []
    try:
        with open(os.path.join(o.work, role + ".page.log")) as f:
            for line in f:
                what = line[24:].split(" ", 1)
                entries.append((local_ms(line[:23]), what[0], what[1].strip()))
    except (OSError, ValueError, IndexError):
        pass
    return entries


def page_ms(text):
    """The page's 'dd/mm/yyyy hh:mm:ss' as milliseconds since 1601."""
    return round((datetime.datetime.strptime(text, "%d/%m/%Y %H:%M:%S") - EPOCH_1601).total_seconds() * 1000)


def watch_clock_pages(holds, o, results):
    """Each copy's first o.clock_seconds of 自动校时: the settings of the clock its log shows. Against a page
    that runs ahead or behind, each setting's error: the value set − (the clock at the logged moment + the
    page's offset); and what the program added to the page's second beyond 500 ms (half the round trip,
    plus what passed since the answer arrived), matched with the page the server wrote last before it."""
    pages = {role: (offset, page) for role, page, _, _, offset in CLOCK_PAGES}
    ticked = {}
    for h in holds:
        for line in h.read():
            parts = line.split(" ", 3)
            if len(parts) == 4 and parts[0] == "clock":
                ticked[(h.role, parts[1])] = (int(parts[2]), parts[3])
    while ticked and now_ms() < max(t for t, _ in ticked.values()) + o.clock_seconds * 1000 + 1000:
        time.sleep(1)
    for h in holds:
        offset, page = pages[h.role]
        answers = [(at, page_ms(text)) for at, kind, text in page_log(h.role, o) if kind == "answered"]
        r = results.setdefault(h.role, {"page": page, "settings": [], "errors": [], "half_rt": [],
                                         "set_after_written": [], "answers": len(answers)})
        for tag in h.tags:
            start, client_time = ticked[(h.role, tag)]
            r["client_time"] = client_time
            calls = read_calls(os.path.join(o.appdir, tag, "calls.log"))
            sets = [(at, local_ms(w[len(SET_CLOCK):])) for at, w in calls
                    if w.startswith(SET_CLOCK) and start <= at < start + o.clock_seconds * 1000]
            r["settings"].append(len(sets))
            for at, value in sets:
                r["errors"].append(value - (at + offset * 1000))
                written = [(w, second) for w, second in answers if w <= at]
                if written:
                    w, second = written[-1]
                    r["half_rt"].append(value - second - 500)
                    r["set_after_written"].append(at - w)
        h.stop()


def silent_holds(o):
    """How long the silent page held each request: from accepting its connection to the client closing it."""
    opened, held = {}, []
    for at, kind, number in page_log("clock-silent", o):
        if kind == "accepted":
            opened[number] = at
        elif kind == "closed" and number in opened:
            held.append(at - opened.pop(number))
    return held


def countdown_leads(o):
    """Seconds from ticking 自动校时 to arming each countdown under the silent page, as the driver printed them."""
    ticked, leads = {}, []
    try:
        with open(os.path.join(o.work, "clock-silent.out")) as f:
            for parts in (line.split() for line in f):
                if len(parts) >= 3 and parts[0] == "clock":
                    ticked[parts[1]] = int(parts[2])
                elif len(parts) == 4 and parts[0] == "armed" and parts[1] in ticked:
                    leads.append("%.2f" % ((int(parts[2]) + int(parts[3])) / 2000 - ticked[parts[1]] / 1000))
    except (OSError, ValueError):
        pass
    return ", ".join(leads) or "—"


def clock_threads(holds, o, results):
    c = results.setdefault("clock", {"countdown": {"minutes": o.minutes}})
    silent = [h for h in holds if h.role == "clock-silent"]
    pages = [h for h in holds if h.role != "clock-silent"]
    return [
        threading.Thread(target=watch_countdowns, args=(silent[0], o.appdir, "ExitWindowsEx 13 0x80000000",
                                                        c["countdown"], o.minutes * 60 + 90)),
        threading.Thread(target=watch_clock_pages, args=(pages, o, c)),
    ]


def clock_rows(r, o, row):
    c = r.get("clock", {})
    f = median(c.get("countdown", {}).get("fire_ms"))
    row("countdown %d min, 自动校时 held by a silent page: fired − (arming + %d s) (ms)" % (o.minutes, o.minutes * 60),
        f, None, None, "|error| ≤ 50 ms", None if f is None else abs(f) <= 50)
    agreeing = c.get("clock-agreeing")
    n = sum(agreeing["settings"]) if agreeing and agreeing["settings"] else None
    row("settings of the clock in %d s, page agreeing, zh-CN" % o.clock_seconds, n, None, None, "0",
        None if n is None else n == 0, 0)
    for role in ("clock-ahead", "clock-behind"):
        p = c.get(role)
        e = median([abs(x) for x in p["errors"]]) if p else None
        half = median(p["half_rt"]) if p else None
        bound = None if half is None else 500 + half
        row("setting against a page %s: |set − (clock + offset)| (ms)" % (p["page"] if p else role), e, None, None,
            "≤ 500 + R/2 = %s ms" % fmt(bound, 0), None if e is None or bound is None else e <= bound)


def clock_notes(r, o):
    c = r.get("clock", {})
    lines = []
    held = silent_holds(o)
    if held:
        lines.append("silent page: %d requests held, median %.0f ms, longest %.0f ms; %d countdowns, armed %s s "
                     "after 自动校时" % (len(held), median(held), max(held), o.copies, countdown_leads(o)))
    for role in ("clock-agreeing", "clock-ahead", "clock-behind"):
        p = c.get(role)
        if not p:
            continue
        line = "page %s: %d answers, settings per copy %s" % (p["page"], p["answers"], p["settings"])
        if p["errors"]:
            line += "; error median %+.0f ms (range %+.0f to %+.0f); R/2 + after arrival median %.0f ms; set %.0f ms " \
                    "after the page wrote its second (median)" % (median(p["errors"]), min(p["errors"]), max(p["errors"]),
                                                                  median(p["half_rt"]), median(p["set_after_written"]))
        lines.append(line)
        if role == "clock-agreeing":
            lines.append("client time under the run's locale: " + p.get("client_time", "—"))
    return "\n".join(lines)


def startup_measure(wine, o, results):
    """The program, the bare window and any --compare builds, started in turn in each round."""
    out = os.path.join(o.work, "startup.out")
    programs = [o.program, o.bare] + o.compare + ([o.twin] if o.twin else [])
    args = [o.driver, "startup", "--runs", str(o.startups)]
    for program in programs:
        args += ["--program", winpath(program)]
    args += ["--workdir", winpath(os.path.join(o.appdir, "startup"))]
    p = wine.start(args, out, o.wine_debug, os.path.join(o.work, "startup.wine-debug"))
    p.wait(600)
    times = {str(i): [] for i in range(len(programs))}
    for line in open(out):
        parts = line.split()
        if parts and parts[0] == "startup":
            times[parts[1]].append(float(parts[2]))
        elif parts and parts[0] == "error":
            raise RuntimeError("start-up: " + line)
    results["startup_ms"], results["bare_startup_ms"] = times["0"], times["1"]
    results["compare_startup_ms"] = [(program, times[str(i + 2)]) for i, program in enumerate(o.compare)]
    if o.twin:
        results["twin_startup_ms"] = times[str(len(programs) - 1)]


def parse_http(out):
    r = {"fresh": [], "kept": [], "dropped": 0}
    for line in open(out):
        parts = line.split()
        if parts and parts[0] in ("fresh", "kept"):
            r[parts[0]].append(float(parts[1]))
        elif parts and parts[0] == "dropped":
            r["dropped"] += 1
        elif parts and parts[0] == "error":
            raise RuntimeError("http: " + line)
    return r


def http_measure(wine, o, results):
    count_before = server_count(o)
    out = os.path.join(o.work, "http.out")
    p = wine.start([o.http_win, "--url", o.url, "--rounds", str(o.rounds), "--kept", str(o.kept)], out)
    p.wait(300)
    results["http"] = parse_http(out)
    results["http"]["connections"] = server_count(o) - count_before
    if o.http_native:
        count_before = server_count(o)
        out = os.path.join(o.work, "http-native.out")
        with open(out, "w") as f:
            subprocess.run([o.http_native, "--url", o.url, "--rounds", str(o.rounds), "--kept", str(o.kept)],
                           stdout=f, timeout=300)
        results["http_native"] = parse_http(out)
        results["http_native"]["connections"] = server_count(o) - count_before


def server_count(o):
    try:
        return int(open(o.server_count).read())
    except (OSError, ValueError):
        return 0


def exe_facts(o):
    facts = file_facts(o.program, o.work, "x86_64-w64-mingw32")
    if o.program_32:
        facts["x86"] = file_facts(o.program_32, o.work, "i686-w64-mingw32")
    return facts


def file_facts(program, work, tools):
    size = os.path.getsize(program)
    heads = subprocess.run([tools + "-objdump", "-h", program], capture_output=True, text=True).stdout
    stripped_copy = os.path.join(work, "stripped.exe")
    subprocess.run([tools + "-strip", "-o", stripped_copy, program], check=True)
    return {"size": size, "debug": ".debug_" in heads, "stripped_size": os.path.getsize(stripped_copy)}


def size_rows(e):
    """The release program's size, the 32-bit build's beside it when it was given (ours: the 32-bit
    file, peer: the 64-bit one)."""
    rows = [("release .exe size (MB)", "%.2f" % (e["size"] / 1e6), "—", "—", "≤ 1 MB",
             "met" if e["size"] <= 1e6 else "MISSED")]
    rows.append(("  (carries debug sections; stripped: %.2f MB)" % (e["stripped_size"] / 1e6) if e["debug"] else
                 "  (stripped: no debug sections)", "", "", "", "", ""))
    x86 = e.get("x86")
    if x86:
        rows.append(("release .exe size, 32-bit beside 64-bit (MB)", "%.2f" % (x86["size"] / 1e6),
                     "%.2f" % (e["size"] / 1e6), "%.2f" % (x86["size"] / e["size"]), "≤ 1 MB",
                     "met" if x86["size"] <= 1e6 else "MISSED"))
        if x86["debug"]:
            rows.append(("  (32-bit carries debug sections; stripped: %.2f MB)" % (x86["stripped_size"] / 1e6),
                         "", "", "", "", ""))
    return rows


# --- the table ----------------------------------------------------------------------------------------------


def fmt(v, digits=1):
    return "—" if v is None else ("%.*f" % (digits, v))


def ratio(a, b):
    return None if a is None or not b else a / b


def row_adder(rows):
    def row(measure, ours, peer, rat, goal, met, digits=1):
        verdict = "—" if met is None else ("met" if met else "MISSED")
        rows.append((measure, fmt(ours, digits), fmt(peer, digits), "—" if rat is None else "%.2f×" % rat, goal,
                     verdict))
    return row


def idle_rows(r, o, row):
    """The program idling alone and active, against bare windows idling beside it."""
    # Indistinguishable: no more than 0.05 % of one core above the bare window, which top and the Task
    # Manager still show as no load at all.
    bare = r.get("bare", {})
    bare_cpu = median(bare.get("cpu_ms"))
    allowance = 0.0005 * o.idle * 1000
    for role, label in (("calm", "idle CPU %d s, no timer (ms)"), ("busy", "idle CPU %d s, 3 timers on (ms)")):
        c = median(r.get(role, {}).get("cpu_ms"))
        row(label % o.idle, c, bare_cpu, ratio(c, bare_cpu), "≤ bare + %.0f ms" % allowance,
            None if c is None else c <= bare_cpu + allowance)
    bare_wake = median(bare.get("wakeups"))
    for role, label in (("calm", "wake-ups %d s, no timer"), ("busy", "wake-ups %d s, 3 timers on")):
        w = median(r.get(role, {}).get("wakeups"))
        row(label % o.idle, w, bare_wake, ratio(w, bare_wake), "(why CPU)", None, 0)
    for key, label in (("hwm_mb", "working set, peak (MB)"), ("rss_mb", "working set, steady (MB)")):
        ours = median(r.get("busy", {}).get(key))
        peer = median(bare.get(key))
        row(label, ours, peer, ratio(ours, peer), "≤ 1.5× bare", None if ours is None else ours <= 1.5 * peer)


def twin_rows(r, o, rows):
    """Against the same window written by hand in plain Win32 (bench/handmade_window.cpp): the program's
    own overhead over what its controls cost anyway. The twin leaves its banner's area empty; the blocks
    after the first take both sides without the browser control, both with it, and both without it with the
    twin's client time also ticking on the clock's seconds, as the program's does."""
    if not o.twin:
        return
    row = row_adder(rows)
    blocks = [("against the hand-written window:", "busy", "twin", "twin"),
              ("  both without the browser control:", "busynoweb", "twin", "twin"),
              ("  both with the browser control:", "busy", "twinweb", "twin+web"),
              ("  both without it, the client time on the clock's seconds:", "busynoweb", "twinsec", "twin+sec")]
    for title, ours_role, peer_role, peer_name in blocks:
        ours_r, peer_r = r.get(ours_role), r.get(peer_role)
        if not ours_r or not peer_r:
            continue
        rows.append((title, "", peer_name, "", "", ""))
        if ours_role == "busy" and peer_role == "twin":
            s, t = median(r.get("startup_ms")), median(r.get("twin_startup_ms"))
            if s is not None and t is not None:
                row("  start-up to shown window (ms)", s, t, ratio(s, t), "≤ 1.1× twin", s <= 1.1 * t)
        for key, label, digits in (("hwm_mb", "  working set, peak (MB)", 1), ("rss_mb", "  working set, steady (MB)", 1),
                                   ("cpu_ms", "  idle CPU %d s, 3 timers on (ms)" % o.idle, 1),
                                   ("wakeups", "  wake-ups %d s, 3 timers on" % o.idle, 0)):
            ours, peer = median(ours_r.get(key)), median(peer_r.get(key))
            row(label, ours, peer, ratio(ours, peer), "≤ 1.1× twin",
                None if ours is None or peer is None else ours <= 1.1 * peer, digits)
        # Where the wake-ups are: the window's thread, and the others (Wine's own, the libraries').
        for key, label in (("window_wakeups", "    of them the window's thread"), ("other_wakeups", "    the other threads")):
            ours, peer = median(ours_r.get(key)), median(peer_r.get(key))
            row(label, ours, peer, ratio(ours, peer), "(why)", None, 0)
        ours, peer = median(ours_r.get("threads")), median(peer_r.get("threads"))
        row("  threads at the end", ours, peer, ratio(ours, peer), "(why)", None, 0)


def table(r, o):
    rows = []
    row = row_adder(rows)

    s, b = median(r.get("startup_ms")), median(r.get("bare_startup_ms"))
    row("start-up to shown window (ms)", s, b, ratio(s, b), "≤ 1.2× bare", None if s is None else s <= 1.2 * b)
    idle_rows(r, o, row)

    bare = r.get("bare", {})
    bare_cpu = median(bare.get("cpu_ms"))
    cd = r.get("countdown", {})
    pause = median(cd.get("pause_cpu_ms"))
    bare_8s = None if bare_cpu is None else bare_cpu * 8 / o.idle
    row("CPU over one 8 s pause (ms)", pause, bare_8s, ratio(pause, bare_8s), "≤ bare + %.0f ms" % (0.0005 * 8000),
        None if pause is None else pause <= bare_8s + 0.0005 * 8000)
    bare_wake = median(bare.get("wakeups"))
    w = median(cd.get("pause_wakeups"))
    bw = None if bare_wake is None else bare_wake * 8 / o.idle
    row("wake-ups over one 8 s pause", w, bw, ratio(w, bw), "(why CPU)", None, 0)

    f = median(cd.get("fire_ms"))
    # Within one timer period either way: the arming itself is known only to a few milliseconds.
    row("countdown %d min: fired − (arming + %d s) (ms)" % (o.minutes, o.minutes * 60), f, None, None, "|error| ≤ 16 ms",
        None if f is None else abs(f) <= 16)
    a = median(cd.get("act_ms"))
    row("countdown: action − (arming + %d s + 8 s) (ms)" % (o.minutes * 60), a, None, None, "|error| ≤ 16 ms",
        None if a is None else abs(a) <= 16)
    tf = median(r.get("timed", {}).get("timed_fire_ms"))
    row("timed shutdown: fired − start of its second (ms)", tf, None, None, "in its second (< 1000)",
        None if tf is None else 0 <= tf < 1000)
    ta = median(r.get("timed", {}).get("timed_act_ms"))
    row("timed shutdown: action − (its second + 8 s) (ms)", ta, None, None, "< 1000 ms", None if ta is None else 0 <= ta < 1000)

    # ---- time that holds: Timer2 on the clock's seconds ----
    row("timed shutdown on the seconds: fired − start of its second (ms)", tf, None, None, "≤ 30 ms",
        None if tf is None else 0 <= tf <= 30)
    clock_rows(r, o, row)
    # ---- end time that holds ----

    for key, where in (("http", "Wine"), ("http_native", "native")):
        h = r.get(key)
        if not h:
            continue
        kept, fresh = median(h["kept"]), median(h["fresh"])
        rat = ratio(fresh, kept)
        row("time page request, kept vs new (ms, %s)" % where, kept, fresh, rat, "new ≥ 2× kept",
            None if rat is None else rat >= 2, 2)

    twin_rows(r, o, rows)

    rows += size_rows(r["exe"])

    return render(rows)


def render(rows):
    header = ("measure", "ours", "bare/new", "ratio", "goal", "result")
    widths = [max(len(x[i]) for x in rows + [header]) for i in range(6)]
    lines = [" | ".join(c.ljust(widths[i]) if i in (0, 4, 5) else c.rjust(widths[i]) for i, c in enumerate(x)).rstrip()
             for x in [header] + rows]
    lines.insert(1, "-+-".join("-" * w for w in widths))
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--prefix-long", required=True)
    ap.add_argument("--prefix-short", required=True)
    ap.add_argument("--prefix-calm", required=True)
    ap.add_argument("--prefix-busy", required=True)
    ap.add_argument("--driver", required=True)
    ap.add_argument("--program", required=True)
    ap.add_argument("--call-log-program", required=True)
    ap.add_argument("--program-32", default="", help="the 32-bit build of the program, for its size")
    ap.add_argument("--bare", required=True)
    ap.add_argument("--http-win", required=True)
    ap.add_argument("--http-native", default="")
    ap.add_argument("--url", required=True)
    ap.add_argument("--server-count", required=True)
    ap.add_argument("--startups", type=int, default=9)
    ap.add_argument("--copies", type=int, default=3)
    ap.add_argument("--idle", type=int, default=60)
    ap.add_argument("--minutes", type=int, default=2)
    ap.add_argument("--rounds", type=int, default=10)
    ap.add_argument("--kept", type=int, default=10)
    ap.add_argument("--only-startup", action="store_true", help="just the start-ups, for quick comparisons")
    ap.add_argument("--only-clock", action="store_true", help="just the rows of 自动校时 against its time pages")
    ap.add_argument("--prefix-clock", required=True, help="the prefix of the copies with 自动校时 ticked")
    ap.add_argument("--routes", required=True, help="the time page's routes file, the pages' model")
    ap.add_argument("--clock-seconds", type=int, default=300, help="how long each copy runs 自动校时")
    ap.add_argument("--twin", default="", help="the program's window written by hand, the second peer")
    ap.add_argument("--prefix-twin", default="", help="the prefix the twin idles in, alone and active")
    ap.add_argument("--prefix-twin-web", default="",
                    help="the prefix the twin idles in with the browser control in its banner's area")
    ap.add_argument("--prefix-twin-seconds", default="",
                    help="the prefix the twin idles in with its client time ticking on the clock's seconds")
    ap.add_argument("--prefix-busy-noweb", default="",
                    help="the prefix the program idles in without the browser control (the system's left out)")
    ap.add_argument("--only-idle", action="store_true",
                    help="just the idle copies: CPU, wake-ups and memory against the bare window and the twin")
    ap.add_argument("--compare", action="append", default=[], metavar="EXE",
                    help="another build of the program, started in the same rounds as the program and the bare window")
    ap.add_argument("--wine-debug", metavar="CHANNELS",
                    help="WINEDEBUG for the start-ups, their Wine output in <work>/startup.wine-debug; with "
                         "--only-idle, for the idle copies of the program and the twin, in <work>/<role>.wine-debug")
    o = ap.parse_args()
    o.appdir = os.path.join(o.work, "appdir")
    os.makedirs(o.appdir, exist_ok=True)
    long_wine, short_wine = Wine(o.prefix_long), Wine(o.prefix_short)

    results = {"countdown": {"minutes": o.minutes}, "timed": {}}
    holds, servers = [], []
    if o.only_startup:
        startup_measure(short_wine, o, results)
        s, b = median(results["startup_ms"]), median(results["bare_startup_ms"])
        print("start-up to shown window: %.1f ms, bare %.1f ms, %.2f× (medians of %d)" % (s, b, s / b, o.startups))
        for program, times in results["compare_startup_ms"]:
            c = median(times)
            print("start-up of %s: %.1f ms, %.2f× bare" % (program, c, c / b))
        if o.twin:
            t = median(results["twin_startup_ms"])
            print("start-up of the hand-written window: %.1f ms; the program takes %.2f× it" % (t, s / t))
        return
    if not o.only_clock:
        results["exe"] = exe_facts(o)
    try:
        # 自动校时 against its own time pages, in a prefix of its own: the copies whose page is off set the
        # clock (logged) and broadcast the change, which must not reach the timed shutdowns' windows.
        clock, long_runs = [], []
        if not o.only_idle:
            log("starting the time pages and the copies with 自动校时")
            servers = start_time_pages(o)
            clock = clock_holds(o)
            holds += clock
        if not o.only_clock:
            if not o.only_idle:
                log("starting the long runs: %d copies each" % o.copies)
                cd = Hold(long_wine, o, "countdown", o.call_log_program, "countdown", o.copies, minutes=o.minutes)
                # The timed shutdowns fire after the start-ups and requests are done, before the countdowns.
                timed = Hold(long_wine, o, "timed", o.call_log_program, "timed", o.copies,
                             lead=o.minutes * 60 - 30)
                long_runs = [cd, timed]
            # Only the active window's focused edit blinks its caret, and each Wine server has one active
            # window: the program idles alone in a server of its own, active, as a user leaves it.
            # --only-idle --wine-debug traces the program and its twin as they idle.
            idle_debug = o.wine_debug if o.only_idle else None
            busy = Hold(Wine(o.prefix_busy), o, "busy", o.program, "timers", 1, wine_debug=idle_debug)
            calm = Hold(Wine(o.prefix_calm), o, "calm", o.program, "none", 1)
            bare = Hold(long_wine, o, "bare", o.bare, "none", o.copies)
            # The hand-written window with its three timers, as the program idles: alone and active.
            peers = [Hold(Wine(o.prefix_twin), o, "twin", o.twin, "timers", 1, wine_debug=idle_debug)] if o.twin else []
            # Both again with the browser control on the other side: the program in a prefix whose system
            # lacks it (its library left out, so the control cannot be made and the area stays empty), the
            # twin making it on the news page.
            if o.twin and o.prefix_twin_web:
                peers.append(Hold(Wine(o.prefix_twin_web, CZ_TWIN_BROWSER="1"), o, "twinweb", o.twin, "timers", 1,
                                 wine_debug=idle_debug))
            if o.twin and o.prefix_twin_seconds:
                peers.append(Hold(Wine(o.prefix_twin_seconds, CZ_TWIN_ON_SECONDS="1"), o, "twinsec", o.twin, "timers",
                                 1, wine_debug=idle_debug))
            if o.prefix_busy_noweb:
                overrides = ";".join(x for x in (os.environ.get("WINEDLLOVERRIDES", ""), "ieframe=d") if x)
                peers.append(Hold(Wine(o.prefix_busy_noweb, WINEDLLOVERRIDES=overrides), o, "busynoweb", o.program,
                                 "timers", 1, wine_debug=idle_debug))
            holds += long_runs + [busy, calm, bare] + peers
        for h in holds:
            h.wait_ready(300)
        log("all copies armed; measuring")
        threads = clock_threads(clock, o, results) if clock else []
        if not o.only_clock:
            threads.append(threading.Thread(target=idle_measure, args=([busy, calm, bare] + peers, 5, o.idle, results)))
        if long_runs:
            threads += [
                threading.Thread(target=watch_countdowns,
                                 args=(cd, o.appdir, "ExitWindowsEx 13 0x80000000", results["countdown"], o.minutes * 60 + 60)),
                threading.Thread(target=watch_timed, args=(timed, o.appdir, results["timed"], o.minutes * 60 + 30)),
            ]
        for t in threads:
            t.start()
        if not o.only_clock and not o.only_idle:
            # While the long runs sit idle: the start-ups, then the requests.
            startup_measure(short_wine, o, results)
            log("start-ups done")
            http_measure(short_wine, o, results)
            log("requests done; waiting for the long runs")
        for t in threads:
            t.join()
    finally:
        for h in holds:
            h.stop()
        for h in holds:
            h.wait_closed()
        for server in servers:
            server.terminate()  # by its own PID: a server this run started
            server.wait()
    if o.only_clock:
        rows = []
        clock_rows(results, o, row_adder(rows))
        print(render(rows))
        print(clock_notes(results, o))
        return
    if o.only_idle:
        rows = []
        idle_rows(results, o, row_adder(rows))
        twin_rows(results, o, rows)
        print(render(rows))
        return
    print(table(results, o))
    for program, times in results.get("compare_startup_ms", []):
        c, b = median(times), median(results["bare_startup_ms"])
        print("start-up of %s: %.1f ms, %.2f× bare" % (program, c, c / b))
    n = o.copies
    print("\nmedians of: %d start-ups of each program (taken in turn); %d bare windows idling %d s beside one "
          "active program for each idle row; %d %d-minute countdowns (arming known to ±%s ms) and %d timed "
          "shutdowns side by side; %d rounds of 1 new + %d kept-alive requests."
          % (o.startups, n, o.idle, n, o.minutes, fmt(median(results["countdown"].get("arm_uncertainty_ms"))), n,
             o.rounds, o.kept))
    print(clock_notes(results, o))
    print("The machine is shared (2 cores, others building and testing): figures are noisy; "
          "compare the ratios, taken side by side in this one run.")


if __name__ == "__main__":
    main()
