# tavrel's warm Calibre. calibre-debug runs this with Calibre's modules at
# hand: it loads Calibre's conversion code once, and then starts each book as
# a copy of itself (os.fork) that becomes what a fresh ebook-convert process
# would be (its arguments, environment, working directory, standard streams,
# Calibre's temporary folder) and runs Calibre's own ebook-convert script.
# It speaks the protocol of tavrel's fork server (platform/fork_server.h) on
# descriptor 3: messages of a 4-byte big-endian length and fields of a
# 4-byte length and bytes. A copy of it asked for ("serve") goes on serving on
# a socket of its own, Calibre loaded already.
#
# calibre-debug runs the text with exec inside a function, where names
# defined at the top would not be seen from functions: all is in one.


def tavrel_warm_calibre():
    import builtins
    import gc
    import importlib
    import importlib.machinery
    import os
    import signal
    import socket
    import struct
    import sys
    import time
    import types

    # The socket served, in a list so that a copy can take another.
    channel = [socket.socket(fileno=3)]
    parent = os.getppid()
    # What Python added to the environment it was started with (its locale
    # coercion), which a process started with a book's environment adds too.
    with open("/proc/self/environ", "rb") as started_with:
        given = {entry.split(b"=", 1)[0] for entry in started_with.read().split(b"\0") if entry}
    added = {k: v for k, v in os.environ.items() if os.fsencode(k) not in given}

    def send(*fields):
        body = b"".join(struct.pack(">I", len(f)) + f for f in fields)
        channel[0].sendall(struct.pack(">I", len(body)) + body)

    def receive_exactly(size, descriptors):
        data = b""
        while len(data) < size:
            chunk, ancillary, _, _ = channel[0].recvmsg(
                size - len(data), socket.CMSG_SPACE(8 * 4), socket.MSG_CMSG_CLOEXEC)
            for level, kind, payload in ancillary:
                if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                    count = len(payload) // 4
                    descriptors.extend(struct.unpack("%di" % count, payload[:count * 4]))
            if not chunk:
                return None
            data += chunk
        return data

    def receive():
        """The next request's fields and descriptors; None at the end."""
        descriptors = []
        header = receive_exactly(4, descriptors)
        body = header and receive_exactly(struct.unpack(">I", header)[0], descriptors)
        if body is None:
            for fd in descriptors:
                os.close(fd)
            return None
        fields = []
        while body:
            (size,) = struct.unpack(">I", body[:4])
            fields.append(body[4:4 + size])
            body = body[4 + size:]
        return fields, descriptors

    # What a conversion needs that calibre-debug has not loaded yet. Modules
    # of other versions may be missing: whatever is not there loads in the
    # book's process, as it would have anyway.
    preloaded = (
        "calibre.ebooks.conversion.plumber", "calibre.ebooks.oeb.reader",
        "calibre.ebooks.oeb.writer", "calibre.ebooks.oeb.stylizer",
        "calibre.ebooks.oeb.normalize_css", "calibre.ebooks.oeb.transforms.flatcss",
        "calibre.ebooks.oeb.transforms.structure", "calibre.ebooks.oeb.transforms.jacket",
        "calibre.ebooks.oeb.transforms.metadata", "calibre.ebooks.oeb.transforms.guide",
        "calibre.ebooks.oeb.transforms.trimmanifest", "calibre.ebooks.oeb.transforms.data_url",
        "calibre.ebooks.oeb.transforms.page_margin", "calibre.ebooks.htmlz.oeb2html",
        "calibre.ebooks.metadata.opf2", "calibre.ebooks.metadata.toc",
        "calibre.ebooks.metadata.sources.identify", "calibre.ebooks.mobi.reader.mobi6",
        "calibre.ebooks.mobi.reader.mobi8", "calibre.ebooks.mobi.writer2.resources",
        "calibre.ebooks.compression.palmdoc", "calibre.ebooks.BeautifulSoup",
        "calibre.ebooks.unihandecode", "calibre.library.comments", "calibre.utils.html2text",
        "calibre.utils.img", "calibre.utils.zipfile", "css_parser", "html5lib", "chardet",
        "PIL.Image", "dateutil.parser", "tinycss", "soupsieve", "bs4",
    )
    try:
        import atexit
        import calibre.customize.ui
        import calibre.ptempfile as ptempfile
        from calibre.ebooks.conversion import cli

        # The script's main() must see the book's arguments in sys.argv.
        if cli.main.__defaults__ is None or cli.main.__defaults__[0] is not sys.argv:
            send(b"refused", b"ebook-convert's entry does not read sys.argv")
            return
        calibre.customize.ui.initialized_plugins()
        for name in preloaded:
            try:
                importlib.import_module(name)
            except Exception:
                pass
        # Every Calibre process makes its own temporary folder as it starts
        # and removes it as it ends: this one's goes, each book makes its own.
        if ptempfile._base_dir is not None:
            atexit.unregister(ptempfile.remove_dir)
            ptempfile.remove_dir(ptempfile._base_dir)
            ptempfile._base_dir = None
    except Exception as error:
        send(b"refused", repr(error).encode("utf-8", "replace"))
        return
    # A copy of a process with threads holds what they held at the fork.
    if len(os.listdir("/proc/self/task")) != 1:
        send(b"refused", b"threads are running")
        return
    if not hasattr(sys, "orig_argv"):
        send(b"refused", b"Python before 3.10")
        return
    # What is loaded now stays: no book's collections walk through it.
    gc.freeze()
    libc = None
    try:
        import ctypes
        libc = ctypes.CDLL(None, use_errno=True)
    except Exception:
        pass

    def take_in(report):
        """In a new child: its own process group, tavrel's child that dies
        with it. Its process id goes to the server first."""
        os.write(report, struct.pack(">i", os.getpid()))
        os.setpgid(0, 0)
        # The first copy ends at once, and tavrel takes this one in.
        deadline = time.monotonic() + 10
        while os.getppid() != parent:
            if time.monotonic() > deadline:
                os._exit(127)
            time.sleep(0.0002)
        if libc is None or libc.prctl(1, 9, 0, 0, 0) != 0:  # PR_SET_PDEATHSIG, SIGKILL
            os._exit(127)
        if os.getppid() != parent:
            os._exit(127)

    def become_server(descriptors, report):
        """In a copy asked for: serves on the socket it was given."""
        try:
            take_in(report)
            channel[0].close()
            channel[0] = socket.socket(fileno=descriptors[0])
            os.write(report, b"\1")
            os.close(report)
            send(b"ready")
        except BaseException:
            os._exit(127)

    def become_book(path, arguments, environment, descriptors, report):
        """In the book's process: made what a fresh one would be, once
        tavrel says it may go on, and then Calibre's ebook-convert script at
        `path` run as Python runs the script it is started with. Returns only
        by SystemExit, which takes the process to the interpreter's own end
        (atexit, the streams flushed); ends at once where the making fails."""
        try:
            take_in(report)
            stdin, stdout, stderr, here, go = descriptors
            os.fchdir(here)
            for target, fd in enumerate((stdin, stdout, stderr)):
                os.dup2(fd, target)
            channel[0].close()
            for fd in (stdin, stdout, stderr, here):
                os.close(fd)
            os.write(report, b"\1")
            os.close(report)
            if os.read(go, 1) != b"\1":
                os._exit(127)
            os.close(go)
            os.environ.clear()
            for entry in environment:
                name, _, value = entry.partition(b"=")
                os.environ[os.fsdecode(name)] = os.fsdecode(value)
            for name, value in added.items():
                os.environ.setdefault(name, value)
            # The temporary directory as this environment says, and Calibre's
            # folder in it, as a fresh process finds them.
            import tempfile
            tempfile.tempdir = None
            ptempfile.base_dir()
            name = os.fsdecode(path)
            filename = name if name.startswith("/") else os.getcwd() + "/" + name
            sys.argv[:] = [name] + [os.fsdecode(a) for a in arguments]
            sys.orig_argv[:] = sys.orig_argv[:1] + sys.argv
            sys.path[0] = os.path.dirname(os.path.realpath(filename))
            main = types.ModuleType("__main__")
            main.__file__ = filename
            main.__cached__ = None
            main.__builtins__ = builtins
            main.__loader__ = importlib.machinery.SourceFileLoader("__main__", filename)
            sys.modules["__main__"] = main
            with open(filename, "rb") as script:
                code = compile(script.read(), filename, "exec", dont_inherit=True)
        except BaseException:
            os._exit(127)
        try:
            exec(code, main.__dict__)
        except SystemExit:
            raise
        except BaseException as error:
            # Reported as the interpreter reports it, from the script down.
            trace = error.__traceback__
            if trace is not None:
                error.__traceback__ = trace.tb_next
            sys.excepthook(type(error), error, error.__traceback__)
            if isinstance(error, KeyboardInterrupt):
                atexit._run_exitfuncs()
                sys.stdout.flush()
                signal.signal(signal.SIGINT, signal.SIG_DFL)
                os.kill(os.getpid(), signal.SIGINT)
            raise SystemExit(1)
        raise SystemExit(0)

    def make_child(become):
        """Forks the child that `become` makes of a copy of this process; the
        answer to tavrel, or None in the copy once it serves."""
        report_read, report_write = os.pipe()
        first = os.fork()
        if first == 0:
            try:
                child = os.fork()
            except BaseException:
                os._exit(1)
            if child == 0:
                os.close(report_read)
                become(report_write)
                return None
            try:
                os.setpgid(child, child)
            except OSError:
                pass
            os._exit(0)
        os.close(report_write)
        os.waitpid(first, 0)
        with os.fdopen(report_read, "rb") as report:
            said = report.read()
        if len(said) < 4:
            return b"failed", b"0", b"the process was not made"
        pid = str(struct.unpack(">i", said[:4])[0]).encode()
        if said[4:] != b"\1":
            return b"failed", pid, b"the process could not be set up"
        return b"started", pid

    send(b"ready")
    while True:
        request = receive()
        if request is None:
            return
        fields, descriptors = request
        kind = fields[0] if fields else b""
        count = int(fields[3]) if kind == b"start" and len(fields) >= 4 and fields[3].isdigit() else -1
        if 0 <= count <= len(fields) - 4 and len(descriptors) == 5:
            answer = make_child(lambda report: become_book(
                fields[1], fields[4:4 + count], fields[4 + count:], descriptors, report))
        elif kind == b"serve" and len(fields) == 1 and len(descriptors) == 1:
            answer = make_child(lambda report: become_server(descriptors, report))
            if answer is None:
                continue
        else:
            answer = (b"failed", b"0", b"the request is not understood")
        for fd in descriptors:
            os.close(fd)
        send(*answer)


tavrel_warm_calibre()
