#!/usr/bin/env python3
"""A stand-in for Calibre's ebook-convert in the end-to-end tests.

It is called as ebook-convert is: INPUT OUTPUT.htmlz OPTIONS... . The child
gets a reduced environment, so its instructions travel in the input file: a
JSON "book" such as

    {"htmlz": "/abs/fixture.htmlz"            # copied to OUTPUT
     | "members": {"index.html": "...", "images/a.png": {"base64": "..."}},
     "stdout": "...", "stdout_base64": "...",  # what to print (base64: raw bytes)
     "stderr": "...", "stderr_base64": "...",
     "stdout_repeat": 1,                       # times to write stdout (a huge log)
     "steps": [{"stdout": "1% Converting...\\n", "sleep": 0.2}, ...],
                                               # written, each flushed, before stdout
     "exit": 0, "signal": null,                # how to end ("signal": "KILL" or 9)
     "record": "/abs/record.json",             # argv, environment, working directory and
                                               #   standard input written here
     "append": "/abs/log",                     # INPUT added to it, one line
     "raise": "message",                       # an uncaught exception, once all is written
     "copy_input": "/abs/copy",                # the input as it arrived, copied here
     "temporary_files": true,                  # a folder of files in TMPDIR, left there
     "fifo": true,                             # a FIFO at OUTPUT in place of the HTMLZ
     "spawn": ["sleep", "300"],                # a grandchild left holding the streams,
     "spawn_pid_file": "/abs/pid",             #   its process id written here
     "pid_file": "/abs/pid",                   # own process id, once all is written
     "kill_parent": "TERM",                    # a signal sent to the parent then
     "sleep": 300}                             # seconds to wait before ending

A ZIP input (an EPUB made for a test) carries that JSON in its member
"tavrel-recipe.json", so that the book can hold members of its own beside it.

Any other input (a real e-book, an empty file) gives a minimal valid HTMLZ.
"""

import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import zipfile

# Beside this script, so that the import needs nothing of the environment, which tavrel
# reduces to PATH, TEMP and TMP.
import htmlz


RECIPE_MEMBER = "tavrel-recipe.json"


def load_book(path):
    try:
        with open(path, "rb") as f:
            # A large book is no larger in the test double's memory.
            raw = f.read(2)
            if raw == b"PK":
                with zipfile.ZipFile(f) as archive:
                    raw = archive.read(RECIPE_MEMBER)
            else:
                raw += f.read()
        book = json.loads(raw.decode("utf-8"))
    except (OSError, UnicodeDecodeError, ValueError, KeyError, zipfile.BadZipFile):
        return {}
    return book if isinstance(book, dict) else {}


def member_bytes(value):
    if isinstance(value, dict):
        return base64.b64decode(value["base64"])
    return value.encode("utf-8")


def stream_bytes(book, name):
    if name + "_base64" in book:
        return base64.b64decode(book[name + "_base64"])
    return book.get(name, "").encode("utf-8")


def main(argv):
    if len(argv) < 3:
        sys.stderr.write("usage: fake_ebook_convert.py INPUT OUTPUT [OPTIONS]\n")
        return 1
    book = load_book(argv[1])
    output = argv[2]

    if "record" in book:
        with open(book["record"], "w", encoding="utf-8") as f:
            json.dump({"argv": argv, "environ": read_own_environment(),
                       "os_environ": dict(os.environ), "cwd": os.getcwd(),
                       "stdin": standard_input()}, f)
    if "append" in book:
        with open(book["append"], "a", encoding="utf-8") as f:
            f.write(argv[1] + "\n")

    if "copy_input" in book:
        shutil.copyfile(argv[1], book["copy_input"])
    if book.get("temporary_files"):
        # As Calibre's own calibre_*_tmp_* folder, which it leaves when ended.
        import tempfile
        leftover = tempfile.mkdtemp(prefix="calibre_6.13.0_tmp_")
        os.mkdir(os.path.join(leftover, "inner"))
        with open(os.path.join(leftover, "inner", "page.html"), "w") as f:
            f.write("x" * 1000)
        os.symlink("/", os.path.join(leftover, "link to root"))

    if book.get("fifo"):
        os.mkfifo(output)
    elif "htmlz" in book:
        shutil.copyfile(book["htmlz"], output)
    elif "members" in book:
        htmlz.write_htmlz(
            output, [htmlz.Member(name, member_bytes(v)) for name, v in book["members"].items()]
        )
    elif book.get("write", True):
        htmlz.write_htmlz(output, htmlz.minimal_members())

    for step in book.get("steps", []):
        sys.stdout.buffer.write(stream_bytes(step, "stdout"))
        sys.stdout.flush()
        time.sleep(step.get("sleep", 0))

    out = stream_bytes(book, "stdout")
    for _ in range(int(book.get("stdout_repeat", 1))):
        sys.stdout.buffer.write(out)
    sys.stdout.flush()
    sys.stderr.buffer.write(stream_bytes(book, "stderr"))
    sys.stderr.flush()

    if "spawn" in book:
        grandchild = subprocess.Popen(book["spawn"], stdin=subprocess.DEVNULL)
        if "spawn_pid_file" in book:
            write_pid(book["spawn_pid_file"], grandchild.pid)
    if "pid_file" in book:
        write_pid(book["pid_file"], os.getpid())
    if "kill_parent" in book:
        os.kill(os.getppid(), signal_number(book["kill_parent"]))
    if "sleep" in book:
        time.sleep(book["sleep"])

    if "raise" in book:
        raise RuntimeError(book["raise"])
    if book.get("signal") is not None:
        number = signal_number(book["signal"])
        if number not in (signal.SIGKILL, signal.SIGSTOP):
            signal.signal(number, signal.SIG_DFL)
        os.kill(os.getpid(), number)
    return int(book.get("exit", 0))


def signal_number(sig):
    return sig if isinstance(sig, int) else getattr(signal, "SIG" + str(sig).removeprefix("SIG"))


def write_pid(path, pid):
    """Written whole under a temporary name, so that a reader never sees half of it."""
    with open(path + ".part", "w", encoding="utf-8") as f:
        f.write(str(pid))
    os.rename(path + ".part", path)


def standard_input():
    """What standard input is open on, where the system says."""
    try:
        return os.readlink("/proc/self/fd/0")
    except OSError:
        return None


def read_own_environment():
    """The environment this process was started with: Python may add
    variables of its own (locale coercion) to os.environ."""
    try:
        with open("/proc/self/environ", "rb") as f:
            raw = f.read()
        pairs = [entry.split(b"=", 1) for entry in raw.split(b"\0") if entry]
        return {k.decode("utf-8", "surrogateescape"): v.decode("utf-8", "surrogateescape") for k, v in pairs}
    except OSError:
        return dict(os.environ)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
