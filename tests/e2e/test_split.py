"""--split: split.log byte for byte, the files written, their names and page counts."""
import os
import re
import shutil
import subprocess
import time
import layers
import nav_targets as nav
import page_labels as labels
import struct_tree
import varnel as v


def report(fixture):
    """The fixture copied as Report.pdf into a folder of its own; its path."""
    d = os.path.join(v.tmpdir(), "src-" + fixture)
    os.makedirs(d, exist_ok=True)
    path = os.path.join(d, "Report.pdf")
    shutil.copyfile(v.fixture(fixture), path)
    return path


def pages(path):
    out = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return -1


def first_text(path, page):
    return subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), path, "-"], capture_output=True,
                          text=True).stdout.strip()


R7, R10 = report("report-7p.pdf"), report("report-10p.pdf")
BM, NESTED = report("report-bm-10p.pdf"), report("report-nested-10p.pdf")

# document, mode, ranges, expected split.log, expected files {name: first pages of the source in order}
CASES = [
    (R7, "0", "3", "SPLIT 3", {"Report-1-3.pdf": [1, 2, 3], "Report-4-6.pdf": [4, 5, 6], "Report-7.pdf": [7]}),
    (R7, "0", "abc", "ERROR: Pages per file must be a number of 1 or more", {}),
    (R10, "1", "1-3, 4-7; 8-", "SPLIT 3",
     {"Report-1-3.pdf": [1, 2, 3], "Report-4-7.pdf": [4, 5, 6, 7], "Report-8-10.pdf": [8, 9, 10]}),
    (R10, "1", "1-3, x", "ERROR: Invalid page range: x", {}),
    (R10, "1", "1-3,1-3", "SPLIT 2", {"Report-1-3.pdf": [1, 2, 3], "Report-1-3 (2).pdf": [1, 2, 3]}),
    (R10, "3", "1-2, 5", "SPLIT 1", {"Report-selected.pdf": [1, 2, 5]}),
    (R10, "1", "", "ERROR: There are no pages to split", {}),
    (BM, "2", "", "SPLIT 2", {"Report-1 A_B.pdf": list(range(1, 8)), "Report-2 C_.pdf": [8, 9, 10]}),
    (NESTED, "2", "", "ERROR: This document has no bookmarks", {}),
]

for k, (doc, mode, ranges, log, files) in enumerate(CASES):
    out = os.path.join(v.tmpdir(), "out-%d" % k)
    os.makedirs(out)
    spec = "%s|%s|%s" % (mode, ranges, v.winpath(out))
    v.shot([v.winpath(doc), "--split", spec], "split-%d.png" % k)
    what = "%s %r" % (os.path.basename(os.path.dirname(doc)), spec.split("|")[:2])
    log_path = os.path.join(out, "split.log")
    got = open(log_path, "rb").read() if os.path.exists(log_path) else None
    v.check(got == log.encode(), "%s: split.log holds %r, expected %r" % (what, got, log))
    written = sorted(f for f in os.listdir(out) if f != "split.log")
    v.check(written == sorted(files), "%s: files %s, expected %s" % (what, written, sorted(files)))
    for name, want in files.items():
        path = os.path.join(out, name)
        if not os.path.exists(path):
            continue
        v.check(pages(path) == len(want), "%s: %s has %d pages, expected %d" % (what, name, pages(path), len(want)))
        texts = [first_text(path, i + 1) for i in range(len(want))]
        expected = ["Report page %d" % p for p in want]
        v.check(texts == expected, "%s: %s holds %s, expected %s" % (what, name, texts, expected))
        check = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
        v.check(check.returncode == 0, "%s: %s fails qpdf --check: %s" % (what, name, check.stdout[-300:]))

# A start that gets no window (here: no display to be had) fails and says why, on standard error and in
# split.log, having written no part. (Wine may end such a process itself once it has said so.)
out = os.path.join(v.tmpdir(), "out-no-window")
os.makedirs(out)
p = v.run_to_exit([v.WINE, v.EXE, v.winpath(R7), "--split", "0|3|%s" % v.winpath(out)], 120,
                  env=dict(os.environ, DISPLAY=":9999"))
NO_WINDOW = "The program's window could not be made (error "
log_path = os.path.join(out, "split.log")
got = open(log_path, "rb").read().decode("utf-8") if os.path.exists(log_path) else None
v.check(p.returncode != 0 and ("VarnelDesk: " + NO_WINDOW).encode() in p.stderr,
        "no window: exited %d saying %r" % (p.returncode, p.stderr[-300:]))
v.check(got is not None and got.startswith("ERROR: " + NO_WINDOW) and got.endswith(")"),
        "no window: split.log holds %r" % got)
v.check(os.listdir(out) == ["split.log"], "no window: files %s" % os.listdir(out))

# A form split page by page: each part holds the fields of its page, the radio group spanning both pages only
# with the button of the part's page.
FORM = report("form-tree-2p.pdf")
out = os.path.join(v.tmpdir(), "out-form")
os.makedirs(out)
v.shot([v.winpath(FORM), "--split", "0|1|%s" % v.winpath(out)], "split-form.png")
for name, want in [("Report-1.pdf", [("person.name.first", "u:Ann", 1, ""), ("size", "/M", 1, "/Off")]),
                   ("Report-2.pdf", [("person.age", "u:41", 1, ""), ("size", "/M", 1, "/M")])]:
    path = os.path.join(out, name)
    check = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    v.check(check.returncode == 0, "form: %s fails qpdf --check: %s" % (name, check.stdout[-300:]))
    v.check(v.form_fields(path) == want, "form: %s holds the fields %s" % (name, v.form_fields(path)))
# Calculated fields keep their calculation order in each part; field trees deeper than 64 and than 10,000
# levels keep their fields (and the program survives them).
deep_parts = {"Report-1.pdf": ([], [("deep.one", "u:First", 1, "")]),
              "Report-2.pdf": ([], [("deep.two", "u:Second", 1, "")])}
for fixture, parts in [("form-calc-2p.pdf", {"Report-1.pdf": (["sum", "totals.half"], None),
                                             "Report-2.pdf": (["totals.all"], None)}),
                       ("form-deep.pdf", deep_parts), ("form-deep-10000.pdf", deep_parts)]:
    out = os.path.join(v.tmpdir(), "out-" + fixture)
    os.makedirs(out)
    v.shot([v.winpath(report(fixture)), "--split", "0|1|%s" % v.winpath(out)], "split-%s.png" % fixture)
    for name, (order, fields) in parts.items():
        path = os.path.join(out, name)
        check = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
        v.check(check.returncode == 0, "%s: %s fails qpdf --check: %s" % (fixture, name, check.stdout[-300:]))
        v.check(v.calc_order(path) == order, "%s: %s has the order %s" % (fixture, name, v.calc_order(path)))
        if fields is not None:
            v.check(v.form_fields(path) == fields, "%s: %s holds %s" % (fixture, name, v.form_fields(path)))
# Protected sources: the parts carry no protection, so what crypt filters of their own kept apart is written
# plain (poppler reads every page without a word, qpdf finds no /Crypt filter); a file whose parts encrypted
# apart cannot be decrypted writes no part and says so.
for fixture, password, want in [("crypt-identity-aes128.pdf", "user", ["Identity page one", "Identity page two"]),
                                ("crypt-other-method.pdf", "user", ["Own filter page", "Default filter page"]),
                                ("attach-only-locked.pdf", None, None)]:
    src = report(fixture)
    out = os.path.join(v.tmpdir(), "out-" + fixture)
    os.makedirs(out)
    v.shot([v.winpath(src)] + (["--password", password] if password else []) +
           ["--split", "0|1|%s" % v.winpath(out)], "split-%s.png" % fixture)
    log_path = os.path.join(out, "split.log")
    log = open(log_path, "rb").read() if os.path.exists(log_path) else b""
    written = sorted(f for f in os.listdir(out) if f != "split.log")
    if want is None:
        v.check(log.startswith(b"ERROR: "), "%s: split.log holds %r" % (fixture, log))
        v.check(written == [], "%s: parts written %s" % (fixture, written))
        continue
    v.check(log == b"SPLIT %d" % len(want), "%s: split.log holds %r" % (fixture, log))
    v.check(written == ["Report-%d.pdf" % (i + 1) for i in range(len(want))], "%s: files %s" % (fixture, written))
    for i, name in enumerate(written):
        path = os.path.join(out, name)
        text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True)
        v.check(text.stdout.strip() == want[i] and not text.stderr.strip(),
                "%s: %s reads %r (%s)" % (fixture, name, text.stdout.strip(), text.stderr.strip()[:200]))
        qdf = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", path, "-"], capture_output=True)
        v.check(qdf.returncode == 0 and b"/Crypt" not in qdf.stdout and b"/Encrypt" not in qdf.stdout,
                "%s: %s keeps crypt filters or fails qpdf (%d)" % (fixture, name, qdf.returncode))

# Navigation, resolved to page numbers with qpdf: a part of every page goes where the source goes; a part of
# some pages keeps the bookmarks and links that go into it, with their nesting, and nothing that goes nowhere.
# A name for a page that is gone goes alone, with the links that use it; a name tree written in objects of its
# own is read as any other.
src = nav.navigation(v.fixture("hyperref-6p.pdf"))
for fixture in ["hyperref-6p.pdf", "hyperref-stale-6p.pdf", "hyperref-indirect-6p.pdf"]:
    out = os.path.join(v.tmpdir(), "out-nav-" + fixture)
    os.makedirs(out)
    v.shot([v.winpath(report(fixture)), "--split", "1|1-6, 1-3, 4-6|%s" % v.winpath(out)], "split-nav.png")
    for name, want in [("Report-1-6.pdf", src),
                       ("Report-1-3.pdf", ([(0, "1 Introduction", 2), (1, "1.1 Scope", 3), (0, "Appendix", "-"),
                                            (1, "A Chapter", 3)], {1: [2, 3, "uri"]})),
                       ("Report-4-6.pdf", ([(0, "2 Methods", 1), (1, "2.1 Data", 2), (2, "2.1.1 Figure", 2),
                                            (0, "3 End", 3)], {3: [2]}))]:
        path = os.path.join(out, name)
        got = nav.navigation(path) if os.path.exists(path) else None
        v.check(got == want, "navigation of %s: %s goes to %s, expected %s" % (fixture, name, got, want))

# A tagged document split into pages: each part keeps a structure tree with the elements of its page (the link's
# text and annotation on page 2) below their Document, /MarkInfo, /Lang and the role map, and a parent tree numbered
# for the part. Read with qpdf and with poppler. A tree with an element written in place cannot be carried: its parts
# are untagged, and nothing in them numbers into a tree.
TAGGED_PARTS = {"Report-1.pdf": ("marked en-US Normal=P | Document(Normal(1.0))",
                                 ["Document", "  P (block)", '    "Paragraph one"']),
                "Report-2.pdf": ("marked en-US Normal=P | Document(Normal(1.0) Link(1.1 1.annot))",
                                 ["Document", "  P (block)", '    "Paragraph two"', "  Link (inline)",
                                  '    "Visit the site"', "    Object"])}
INPLACE_PARTS = {"Report-1.pdf": ("unmarked  | -", []), "Report-2.pdf": ("unmarked  | -", [])}


def tagged_part(what, path, want, shown):
    got, flaws = struct_tree.structure(path) if os.path.exists(path) else (None, [])
    v.check(got == want and not flaws, "%s: structure %s, expected %s; flaws %s" % (what, got, want, flaws))
    out = subprocess.run(["pdfinfo", "-struct-text", path], capture_output=True, text=True)
    lines = [re.sub(r"Object \d+ 0", "Object", line) for line in out.stdout.splitlines()]
    v.check(lines == shown and not out.stderr.strip(), "%s: poppler reads %s (%s)" % (what, lines, out.stderr[:200]))


for fixture, parts in [("tagged-2p.pdf", TAGGED_PARTS), ("tagged-inplace-2p.pdf", INPLACE_PARTS)]:
    out = os.path.join(v.tmpdir(), "out-" + fixture)
    os.makedirs(out)
    v.shot([v.winpath(report(fixture)), "--split", "0|1|%s" % v.winpath(out)], "split-%s.png" % fixture)
    for name, (want, shown) in parts.items():
        tagged_part("%s: %s" % (fixture, name), os.path.join(out, name), want, shown)

# Page labels, read with qpdf: each part's pages keep the labels they have in the source, in ranges of their own
# (a book and, when the corpus is there, a real document with labels).
book = report("labels-book-12p.pdf")
out = os.path.join(v.tmpdir(), "out-labels")
os.makedirs(out)
v.shot([v.winpath(book), "--split", "1|10-12, 1-2|%s" % v.winpath(out)], "split-labels.png")
for name, want, want_ranges in [
        ("Report-10-12.pdf", ["9", "App-A", "App-B"],
         [(0, {"/S": "/D", "/St": 9}), (1, {"/P": "u:App-", "/S": "/A", "/St": 1})]),
        ("Report-1-2.pdf", ["i", "1"], [(0, {"/S": "/r", "/St": 1}), (1, {"/S": "/D", "/St": 1})])]:
    path = os.path.join(out, name)
    got = (labels.labels(path), labels.ranges(path)) if os.path.exists(path) else None
    v.check(got == (want, want_ranges), "labels: %s has %s, expected %s" % (name, got, (want, want_ranges)))
corpus_doc = os.path.join(v.CORPUS, "outline-pagelabels-30p.pdf")
if os.path.exists(corpus_doc):
    src = os.path.join(v.tmpdir(), "src-corpus", "Report.pdf")
    os.makedirs(os.path.dirname(src))
    shutil.copyfile(corpus_doc, src)
    out = os.path.join(v.tmpdir(), "out-corpus-labels")
    os.makedirs(out)
    v.shot([v.winpath(src), "--split", "0|7|%s" % v.winpath(out)], "split-corpus-labels.png")
    whole = labels.labels(src)
    for k in range(0, 30, 7):
        name = "Report-%d-%d.pdf" % (k + 1, min(k + 7, 30))
        path = os.path.join(out, name)
        got = labels.labels(path) if os.path.exists(path) else None
        v.check(got == whole[k:k + 7], "corpus labels: %s has %s, expected %s" % (name, got, whole[k:k + 7]))
# A part whose file another tab holds is refused before any part is written: split.log gives the Save as
# message, and the held file and the folder stay as they were.
HELD_TEXT = ("This file is open in another tab, so it was not saved. Close that tab first, or save under another "
             "name:\n")
out = os.path.join(v.tmpdir(), "out-held")
os.makedirs(out)
held = os.path.join(out, "Report-4-6.pdf")
shutil.copyfile(v.fixture("single-1p.pdf"), held)
held_bytes = open(held, "rb").read()
v.shot([v.winpath(held), v.winpath(R7), "--split", "0|3|%s" % v.winpath(out)], "split-held.png")
log_path = os.path.join(out, "split.log")
got = open(log_path, "rb").read() if os.path.exists(log_path) else None
v.check(got == ("ERROR: " + HELD_TEXT + v.winpath(held)).encode(), "held part: split.log holds %r" % got)
v.check(sorted(os.listdir(out)) == ["Report-4-6.pdf", "split.log"], "held part: files %s" % os.listdir(out))
v.check(open(held, "rb").read() == held_bytes, "held part: the held file was replaced")

# A part that cannot be written ends the split there: split.log names the file and the reason and says how many
# of the 12 parts stand, and the old file of that name stays as it was. Another program holds the old
# alpha-3.pdf open without sharing (the probe), or the file is read-only.
STOPPED = "Split stopped. The files already written are kept: %d of %d file(s)"
alpha = report("labels-book-12p.pdf")
for how, reason in [("held", "the file is open in another program"), ("read-only", "the file is read-only")]:
    out = os.path.join(v.tmpdir(), "out-alpha-" + how)
    os.makedirs(out)
    old = os.path.join(out, "alpha-3.pdf")
    shutil.copyfile(v.fixture("report-7p.pdf"), old)
    old_bytes = open(old, "rb").read()
    src = os.path.join(os.path.dirname(alpha), "alpha.pdf")
    shutil.copyfile(alpha, src)
    holder = None
    if how == "held":
        holder = subprocess.Popen([v.WINE, v.PROBE, "hold", v.winpath(old), "120000"], stdout=subprocess.PIPE)
        v.check(holder.stdout.readline().strip() == b"held", "held: the probe does not hold alpha-3.pdf")
    else:
        os.chmod(old, 0o444)
    try:
        v.shot([v.winpath(src), "--split", "0|1|%s" % v.winpath(out)], "split-alpha-%s.png" % how)
    finally:
        if holder:
            holder.kill()
            holder.wait()
        os.chmod(old, 0o644)
    log_path = os.path.join(out, "split.log")
    got = open(log_path, "rb").read().decode("utf-8") if os.path.exists(log_path) else None
    want = "ERROR: Could not save the file:\n%s\n(%s)\n%s" % (v.winpath(old), reason, STOPPED % (2, 12))
    v.check(got == want, "%s: split.log holds %r, expected %r" % (how, got, want))
    v.check(open(old, "rb").read() == old_bytes, "%s: the old alpha-3.pdf was changed" % how)
    written = sorted(f for f in os.listdir(out) if f != "split.log")
    v.check(written == ["alpha-1.pdf", "alpha-2.pdf", "alpha-3.pdf"], "%s: files %s" % (how, written))
    for i, name in enumerate(written[:2]):
        text = first_text(os.path.join(out, name), 1)
        v.check(text == "Book page %d" % (i + 1), "%s: %s holds %r" % (how, name, text))

MAIN, MODAL, BOX, SYSTEM = "VarnelDeskMain", "VarnelModal", "VarnelMsg", "#32770"
WM_QUERYENDSESSION, WM_ENDSESSION, ENDSESSION_LOGOFF = 0x11, 0x16, 0x80000000


def stop(main):
    v.probe("close", MAIN)
    try:
        main.wait(30)
    except subprocess.TimeoutExpired:
        main.kill()


# Extract this page, named onto a file another tab holds, in the Save as dialog: the Save as message, and the
# file stays as it was.
src = report("report-7p.pdf")
held = os.path.join(os.path.dirname(src), "Held.pdf")
shutil.copyfile(v.fixture("single-1p.pdf"), held)
main = v.start(["--lang", "en", v.winpath(held), v.winpath(src), "--run", "1050"])
try:
    if v.check(v.probe("wait", SYSTEM, "1", "60000")[0] == 0, "extract: no Save as dialog"):
        named = any(v.probe("settext", SYSTEM, field, v.winpath(held))[0] == 0 for field in ("1152", "1148"))
        v.check(named, "extract: no file name field in the Save as dialog")
        v.probe("click", SYSTEM, "1")
        # The dialog asks whether to replace the file; Yes.
        v.wait_for(lambda: v.probe("text", SYSTEM, "0xFFFF")[0] == 0, 10)
        v.probe("click", SYSTEM, "6")
        if v.check(v.probe("wait", BOX, "1", "30000")[0] == 0, "extract: no message"):
            v.probe("snap", BOX, v.winpath(os.path.join(v.tmpdir(), "extract-held.png")))
            v.probe("answer", BOX, "13", "2000")
        v.check(open(held, "rb").read() == open(v.fixture("single-1p.pdf"), "rb").read(),
                "extract: the held file was replaced")
        v.check(sorted(os.listdir(os.path.dirname(src))) == ["Held.pdf", "Report.pdf"],
                "extract: files %s" % os.listdir(os.path.dirname(src)))
finally:
    stop(main)

# Extract this page, on page 2 of the tagged document: the file keeps the elements of that page, as a part does.
src = report("tagged-2p.pdf")
extracted = os.path.join(os.path.dirname(src), "Page-2.pdf")
main = v.start(["--lang", "en", v.winpath(src), "--run", "1008,1050"])
try:
    if v.check(v.probe("wait", SYSTEM, "1", "60000")[0] == 0, "extract tagged: no Save as dialog"):
        named = any(v.probe("settext", SYSTEM, field, v.winpath(extracted))[0] == 0 for field in ("1152", "1148"))
        v.check(named, "extract tagged: no file name field in the Save as dialog")
        v.probe("click", SYSTEM, "1")
        v.check(v.wait_for(lambda: os.path.exists(extracted), 30), "extract tagged: nothing written")
        tagged_part("extract tagged", extracted, *TAGGED_PARTS["Report-2.pdf"])
finally:
    stop(main)

# Long documents split page by page: the window answers all along and the box counts the parts. The 983-page
# document runs to its end, beside a tab with changes of its own: a log-off query during the run is refused
# without questions, and the run goes on with its own document. Cancel stops the 2415-page manual, whose parts
# already written stay: split.log says where the run stopped, never SPLIT for fewer parts than the plan.
def split_long(name, cancel):
    big = os.path.join(v.CORPUS, name)
    if not os.path.exists(big):
        print("skipped (no corpus file): " + name)
        return
    stem, total = name[:-4], pages(big)
    out = os.path.join(v.tmpdir(), "out-" + stem)
    os.makedirs(out)
    parts = lambda: sorted(f for f in os.listdir(out) if f.endswith(".pdf"))
    changed = os.path.join(v.tmpdir(), "changed-%s.pdf" % stem)
    shutil.copyfile(v.fixture("plain-3p.pdf"), changed)
    # The first tab turned (changed), then back to the long document, which is split.
    main = v.start(["--lang", "en", v.winpath(changed), v.winpath(big), "--run", "3000,1048,3001",
                    "--split", "0|1|%s" % v.winpath(out)])
    queried = cancel
    try:
        if not v.check(v.probe("wait", MODAL, "1", "120000")[0] == 0, "%s: no progress box" % stem):
            return
        answers, shown = [], []
        while v.probe("text", MODAL, "101")[0] == 0:
            shown.append(v.probe("text", MODAL, "101")[1])
            # One step may take seconds on a busy machine; a run that does not let messages through between its
            # steps keeps the window from answering for the whole run.
            answers.append(v.probe("ping", MAIN, "15000")[0] == 0)
            if not queried and len(parts()) >= 20:
                queried = True
                result = v.probe("send", MAIN, str(WM_QUERYENDSESSION), "0", str(ENDSESSION_LOGOFF))[1]
                v.check(result == "0", "%s: a log-off query during the run was answered %r" % (stem, result))
                v.check(v.probe("count", BOX)[1] in ("", "0"), "%s: a question came during the run" % stem)
                v.probe("answer", BOX, "27", "1000")  # what a user would do with one: call the log-off off
                v.probe("send", MAIN, str(WM_ENDSESSION), "0", str(ENDSESSION_LOGOFF))
            # Cancel as soon as a few parts stand: a fast machine finishes the manual in half a minute.
            if cancel and len(parts()) >= 3:
                v.probe("snap", MODAL, v.winpath(os.path.join(v.tmpdir(), "progress-%s.png" % stem)))
                v.probe("click", MODAL, "2")
                v.check(v.probe("gone", MODAL, "60000")[0] == 0, "%s: Cancel did not end the run" % stem)
                break
        v.check(answers and all(answers), "%s: the window did not answer while splitting: %s" % (stem, answers))
        numbers = [int(t.split()[1]) for t in shown if t.startswith("Part ") and t.endswith(" of %d" % total)]
        v.check(len(numbers) == len([t for t in shown if t]) and numbers == sorted(numbers),
                "%s: progress %r" % (stem, shown))
        log_path = os.path.join(out, "split.log")
        v.check(v.wait_for(lambda: os.path.exists(log_path), 30), "%s: no split.log" % stem)
        written = parts()
        log = open(log_path, "rb").read() if os.path.exists(log_path) else b""
        done = 3 <= len(written) < total if cancel else len(written) == total
        want = ("ERROR: " + STOPPED % (len(written), total)).encode() if cancel else b"SPLIT %d" % total
        v.check(log == want and done, "%s: split.log %r with %d parts written" % (stem, log, len(written)))
        v.check(written == sorted("%s-%d.pdf" % (stem, i + 1) for i in range(len(written))),
                "%s: parts %s" % (stem, written[:5]))
        for part in written[:3] + written[-1:]:
            v.check(pages(os.path.join(out, part)) == 1, "%s: %s is not a whole one-page file" % (stem, part))
        v.check(main.poll() is None and v.probe("ping", MAIN, "5000")[0] == 0,
                "%s: the window does not answer after the split" % stem)
        shown_tab = v.probe("title", MAIN)[1]
        v.check(shown_tab == name + " - VarnelDesk", "%s: the window shows %r after the split" % (stem, shown_tab))
    finally:
        stop(main)


# Layers: each part draws its page as the source does, what the source's default configuration hides staying
# hidden, and lists the groups its page uses with their state.
LAYERED = report("layers-2p.pdf")
out = os.path.join(v.tmpdir(), "out-layers")
os.makedirs(out)
v.shot([v.winpath(LAYERED), "--split", "0|1|%s" % v.winpath(out)], "split-layers.png")
source = layers.looks(LAYERED, "layers-source")
for i, (name, groups) in enumerate([("Report-1.pdf", ["Shown", "Hidden:off"]),
                                    ("Report-2.pdf", ["Hidden:off", "Notes", "Screen"])]):
    path = os.path.join(out, name)
    if not v.check(os.path.exists(path), "layers: %s not written" % name):
        continue
    v.check(layers.same_looks(layers.looks(path, "layers-part-%d" % (i + 1)), source[i:i + 1]),
            "layers: %s is not drawn as page %d of its source" % (name, i + 1))
    v.check(layers.groups(path) == groups, "layers: %s lists the groups %s" % (name, layers.groups(path)))

split_long("bench-deep-outline-pdf14-983p.pdf", cancel=False)
split_long("bench-text-outline-links-2415p.pdf", cancel=True)
v.finish()
