"""Driver for end-to-end tests: runs VarnelDesk.exe under Wine and checks what it writes."""
import atexit
import base64
import contextlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

EXE = os.environ.get("VARNEL_EXE", "")
WINE = os.environ.get("VARNEL_WINE", "wine")
PROBE = os.environ.get("VARNEL_PROBE", "")
FIXTURES = os.environ.get("VARNEL_FIXTURES", "")
CORPUS = os.environ.get("VARNEL_CORPUS", os.path.expanduser("~/.cache/varneldesk/corpus"))

failures = []


def winpath(path):
    """Unix path as the program sees it under Wine (Z: drive)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def fixture(name):
    return os.path.join(FIXTURES, name)


def run_to_exit(cmd, timeout, env=None, cwd=None):
    """Runs a Windows program to its exit; its output goes through files, not pipes: a Wine program that starts
    the desktop or a service (explorer, winedevice) hands it its pipes, and those live on after the program, so
    reading a pipe to its end would wait for them. TimeoutExpired when the program outlives the time."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen(cmd, stdout=out, stderr=err, stdin=subprocess.DEVNULL, env=env, cwd=cwd)
        try:
            p.wait(timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            raise
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(cmd, p.returncode, out.read(), err.read())


def no_window(p, silent_too=False):
    """Whether the run failed before it had a window: Wine had no driver or desktop for it, or the program
    said it could not make its window. With `silent_too`, a run that ended with 1 having said nothing at all is
    counted too: the viewer says why whenever it ends a run with 1 itself, and a crash makes Wine say so; on a busy
    machine Wine was seen to end a start that way."""
    silent = silent_too and p.returncode == 1 and not p.stderr.strip() and not p.stdout.strip()
    return silent or (p.returncode != 0 and (b"nodrv_CreateWindow" in p.stderr or b"VarnelDesk: " in p.stderr))


def run(args, timeout=120, check_exit=True):
    """Runs VarnelDesk with arguments (Unix paths already converted by the caller). A start that got no window
    (the program ends with 1 before it does anything, and says why) is made again, twice at most; so is a run
    expected to succeed that Wine ended with 1 before anything was said (no_window)."""
    p = run_to_exit([WINE, EXE, *args], timeout)
    for _ in range(2):
        if not no_window(p, silent_too=check_exit):
            break
        print("note: VarnelDesk got no window (exit %d: %s); started again" % (p.returncode, p.stderr.strip()[-300:]),
              flush=True)
        time.sleep(2)
        p = run_to_exit([WINE, EXE, *args], timeout)
    if check_exit and p.returncode != 0:
        fail("VarnelDesk %s exited %d: %s" % (args, p.returncode, p.stderr[-500:]))
    return p


def start(args):
    """Starts VarnelDesk in the background; returns the process."""
    return subprocess.Popen([WINE, EXE, *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# Probe commands whose last argument is a time in milliseconds they may wait, and the longest a send waits.
WAITING = ("wait", "gone", "ping", "answer", "mainwin", "hold", "desktop")
SEND_WAIT_S = 600


def probe(*args, timeout=None):
    """Runs the probe; its own wait, plus a minute for a slow start, bounds how long it may take."""
    if timeout is None:
        waits = int(args[-1]) // 1000 if args and args[0] in WAITING and str(args[-1]).isdigit() else 0
        timeout = 60 + (SEND_WAIT_S if args and args[0] == "send" else waits)
    p = run_to_exit([WINE, PROBE, *args], timeout)
    return p.returncode, p.stdout.decode("utf-8", "replace").strip()


def shot(args, name="shot.png"):
    """Runs with --shot; returns the PNG path (or None when it was not written)."""
    out = os.path.join(tmpdir(), name)
    run([*args, "--shot", winpath(out)])
    return out if os.path.exists(out) else None


def form_fields(path):
    """(full name, value, page, appearance state) of each field widget, as qpdf reads the form."""
    out = subprocess.run(["qpdf", "--json", "--json-key=acroform", path], capture_output=True, text=True).stdout
    try:
        form = json.loads(out)["acroform"]
    except (ValueError, KeyError):
        return None
    return [(f["fullname"], f["value"], f.get("pageposfrom1"), f["annotation"].get("appearancestate"))
            for f in form["fields"]]


def calc_order(path):
    """The full names of the fields in the form's calculation order (/CO), in that order, as qpdf reads them."""
    out = subprocess.run(["qpdf", "--json", "--json-key=qpdf", path], capture_output=True, text=True).stdout
    try:
        objs = json.loads(out)["qpdf"][1]
    except (ValueError, KeyError):
        return None

    def get(value):
        while isinstance(value, str) and value.endswith(" R"):
            value = objs.get("obj:" + value, {}).get("value")
        return value

    def text(t):
        return t[2:] if t.startswith("u:") else bytes.fromhex(t[2:]).decode("latin-1")

    root = get(objs["trailer"]["value"]["/Root"])
    order = get(get(root.get("/AcroForm", {})).get("/CO", []))
    names = []
    for ref in order:
        parts, node, seen = [], get(ref), 0
        while isinstance(node, dict) and seen < 1000:
            if "/T" in node:
                parts.insert(0, text(get(node["/T"])))
            node, seen = get(node.get("/Parent")), seen + 1
        names.append(".".join(parts))
    return names


def form_scripts(path):
    """{full name: [script, ...]} of the fields with additional actions (/AA), each action's JavaScript in the
    order of the entries, then those run next (/Next), as qpdf reads them, streams decoded."""
    out = subprocess.run(["qpdf", "--json", "--json-key=qpdf", "--json-stream-data=inline",
                          "--decode-level=generalized", path], capture_output=True, text=True).stdout
    try:
        objs = json.loads(out)["qpdf"][1]
    except (ValueError, KeyError):
        return None

    def get(value):
        while isinstance(value, str) and value.endswith(" R"):
            o = objs.get("obj:" + value, {})
            value = o.get("value", o.get("stream"))
        return value

    def text(t):
        if isinstance(t, dict):  # a stream
            return base64.b64decode(t.get("data", "")).decode("latin-1")
        return t[2:] if t.startswith("u:") else bytes.fromhex(t[2:]).decode("latin-1")

    found = {}
    for o in objs.values():
        field = o.get("value") if isinstance(o, dict) else None
        if not isinstance(field, dict) or "/AA" not in field:
            continue
        parts, node, seen = [], field, 0
        while isinstance(node, dict) and seen < 1000:
            if "/T" in node:
                parts.insert(0, text(get(node["/T"])))
            node, seen = get(node.get("/Parent")), seen + 1
        scripts = []
        for key, action in sorted(get(field["/AA"]).items()):
            actions = [action]
            while actions:
                a = get(actions.pop(0))
                if isinstance(a, list):
                    actions = a + actions
                    continue
                if isinstance(a, dict) and "/JS" in a:
                    scripts.append(text(get(a["/JS"])))
                if isinstance(a, dict) and "/Next" in a:
                    actions.append(a["/Next"])
        found[".".join(parts)] = scripts
    return found


def metadata_streams(path, pw):
    """The decoded data of every /Type /Metadata stream as qpdf reads it with the password, sorted."""
    p = subprocess.run(["qpdf", "--json", "--json-key=qpdf", "--json-stream-data=inline", "--decode-level=generalized",
                        "--password=" + pw, path], capture_output=True, text=True)
    if p.returncode not in (0, 3):
        return "qpdf failed: " + p.stderr[-300:]
    found = []
    for o in json.loads(p.stdout)["qpdf"][1].values():
        s = o.get("stream") if isinstance(o, dict) else None
        if s and s["dict"].get("/Type") == "/Metadata":
            found.append(base64.b64decode(s.get("data", "")))
    return sorted(found)


def image_size(png):
    out = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True, text=True, check=True).stdout
    w, h = out.split()
    return int(w), int(h)


def pixel(png, x, y):
    """(r, g, b) of one pixel, 0..255."""
    out = subprocess.run(["convert", png, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                         capture_output=True, text=True, check=True).stdout
    rgb = out.splitlines()[1].split("(")[1].split(")")[0].split(",")[:3]
    return tuple(int(float(v)) for v in rgb)


def mean(png, region):
    """Mean brightness 0..1 of a WxH+X+Y region."""
    out = subprocess.run(["convert", png, "-crop", region, "+repage", "-colorspace", "gray", "-format", "%[fx:mean]",
                          "info:"], capture_output=True, text=True, check=True).stdout
    return float(out)


def colours(png, region=None):
    """Number of distinct colours (optionally in a WxH+X+Y region)."""
    cmd = ["convert", png]
    if region:
        cmd += ["-crop", region, "+repage"]
    cmd += ["-format", "%k", "info:"]
    return int(subprocess.run(cmd, capture_output=True, text=True, check=True).stdout)


_tmp = None

USER_KEY = r"HKCU\Software\VarnelDesk"


def _put_user_settings_aside():
    """The program stores settings for its user as it closes (window placement, zoom, recent files). The
    settings found are put aside while a test runs and given back when it ends, so that every test starts
    from the defaults and leaves nothing to the next one."""
    fd, saved = tempfile.mkstemp(prefix="varnel-settings-", suffix=".reg")
    os.close(fd)
    wine = [WINE, "reg"]
    kept = subprocess.run(wine + ["export", USER_KEY, winpath(saved), "/y"], capture_output=True,
                          timeout=120).returncode == 0
    subprocess.run(wine + ["delete", USER_KEY, "/f"], capture_output=True, timeout=120)

    def give_back():
        subprocess.run(wine + ["delete", USER_KEY, "/f"], capture_output=True, timeout=120)
        if kept:
            subprocess.run(wine + ["import", winpath(saved)], capture_output=True, timeout=120)
        os.remove(saved)
    atexit.register(give_back)


if EXE:
    _put_user_settings_aside()


def tmpdir():
    global _tmp
    if _tmp is None:
        _tmp = tempfile.mkdtemp(prefix="varnel-e2e-")
    return _tmp


def check(cond, message):
    if not cond:
        fail(message)
    return cond


def fail(message):
    failures.append(message)
    print("FAIL:", message, flush=True)


def finish():
    """Exits 1 when a check failed, keeping the run's files; a passing run removes them unless VARNEL_KEEP is set."""
    if failures:
        print("%d check(s) failed" % len(failures))
        if _tmp:
            print("files of this run:", _tmp)
        sys.exit(1)
    print("ok")
    if _tmp and not os.environ.get("VARNEL_KEEP"):
        shutil.rmtree(_tmp, ignore_errors=True)
    sys.exit(0)


def file_bytes(path):
    """The file's bytes, or None while it is not there: Wine's ReplaceFileW moves the old file away before it
    moves the new one in, so a file being saved is missing for a moment."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def wait_for(predicate, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.2)
    return False


@contextlib.contextmanager
def powershell_standin():
    """Puts the PowerShell stand-in where Windows keeps PowerShell for the block; what was there comes back."""
    prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
    folder = os.path.join(prefix, "drive_c", "windows", "system32", "WindowsPowerShell", "v1.0")
    target = os.path.join(folder, "powershell.exe")
    saved = target + ".system"
    os.makedirs(folder, exist_ok=True)
    had = os.path.exists(target)
    if had:
        shutil.copyfile(target, saved)
    try:
        shutil.copyfile(os.environ["VARNEL_POWERSHELL"], target)
        yield
    finally:
        if had:
            shutil.copyfile(saved, target)
            os.remove(saved)
        else:
            os.remove(target)
