"""Hostile members of real size: a DEFLATE bomb, a 200 MB image, an image
shown hundreds of times and a member larger than the memory, a large
picture book repaired for Calibre; and a converter that writes a gigabyte
of log. They take gigabytes of memory and disk and tens of seconds, so they carry the CTest
label "slow"."""

import os
import shutil
import threading
import unittest

from hostile import SANITIZED, HostileTest
from support.report import failure_report, quoted
from support.zip_entries import (MB, book_members, deflated, deflated_repeats, deflated_zeros,
                                 plain, write_zip)

GB = 1 << 30


class HostileMembers(HostileTest):
    def test_deflate_bomb_image_converts_within_memory_of_its_real_size(self):
        zeros = bytes(16 * MB)
        bomb = deflated("images/bomb.png", (zeros for _ in range(GB // len(zeros))), GB)
        path = self.tmp / "bomb.htmlz"
        write_zip(path, book_members(b'<img src="images/bomb.png"/>') + [bomb])
        # The member is held whole while it is embedded, in memory taken once
        # at its size (and its 1 MB of DEFLATE beside it); the output is not.
        result = self.convert("DEFLATE bomb: 1 GB of zeros as an image", path,
                              64 * MB + GB * 11 // 10, outcome_pattern=r"^output ")
        # "data:image/png;base64," and the Base64 of 1 GB of zeros.
        self.assertGreater(result.output.stat().st_size, GB * 4 // 3)

    def test_two_hundred_megabyte_image(self):
        image = os.urandom(200 * MB)
        path = self.tmp / "big-image.htmlz"
        write_zip(path, book_members(b'<img src="images/photo.jpg"/>')
                  + [plain("images/photo.jpg", image, method=0)])
        del image
        # A stored member is read into a buffer of its own size, once.
        result = self.convert("200 MB image member", path, 64 * MB + 200 * MB,
                              outcome_pattern=r"^output ")
        self.assertGreater(result.output.stat().st_size, 200 * MB * 4 // 3)


    def test_deflated_index_html_is_held_once(self):
        # Held, its memory would be taken at the size the central directory
        # claims (which DEFLATE can make of its data) and filled once: no
        # buffer that grows by doubling, with the old one alive while the new
        # one fills. Past the member budget it is mapped from a file instead
        # (see HostileIndexHtml), well within the same bounds.
        paragraph = b"<p>A line of the book, as long as most of them are.</p>\n"
        block = paragraph * (MB // len(paragraph))
        blocks = 256
        head, tail = b"<html><head><title>Long</title></head><body>", b"</body></html>"
        size = len(head) + blocks * len(block) + len(tail)
        index = deflated("index.html", [head] + [block] * blocks + [tail], size)
        path = self.tmp / "long-index.htmlz"
        write_zip(path, [index] + book_members()[1:])
        self.convert("deflated index.html of 256 MB, 1.25 times its size of address space", path,
                     64 * MB + size * 11 // 10, outcome_pattern=r"^output ",
                     address_space=96 * MB + size * 5 // 4)


class HostileIndexHtml(HostileTest):
    @unittest.skipIf(SANITIZED, "AddressSanitizer needs more address space than the limit")
    def test_a_gigabyte_of_index_html_takes_the_memory_of_its_other_members(self):
        # Held whole for both passes, it took a gigabyte of memory. Past the
        # member budget it is inflated into a file of the private folder and
        # mapped, each pass letting go of the pages behind it: the mapping
        # takes the document's address space, but memory only where a pass
        # reads, and no copy of the document fits beside it.
        image = os.urandom(8 * MB)
        paragraph = (b'<p class="calibre1">The quiet harbour lay under a silver morning; '
                     b'lanterns swung over the ferry and the <i>market bell</i> rang twice.</p>\n')
        block = b'<h2 class="calibre2">A chapter</h2>\n' + paragraph * (MB // len(paragraph))
        count = GB // len(block)
        head = (b'<html><head><title>Long</title><link href="style.css" rel="stylesheet" '
                b'type="text/css"/></head><body class="calibre"><img src="images/a.jpg"/>')
        tail = b'<img src="images/a.jpg"/><img src="images/none.png"/></body></html>\n'
        index = deflated_repeats("index.html", head, block, count, tail)
        path = self.tmp / "long-index.htmlz"
        write_zip(path, [index] + book_members()[1:] + [plain("images/a.jpg", image, method=0)])
        del index
        result = self.convert("index.html of 1 GB and an image of 8 MB, 1 GB + 128 MB of "
                              "address space", path, 64 * MB + len(image),
                              outcome_pattern=r"^output ", address_space=GB + 128 * MB)
        size = len(head) + count * len(block) + len(tail)
        with open(result.output, "rb") as f:
            f.seek(-4096, os.SEEK_END)
            end = f.read()
        self.assertTrue(end.endswith(b"</body></html>\n"), end[-200:])
        # The image twice as a data: URI, the rest of the document as it was.
        self.assertGreater(result.output.stat().st_size, size + 2 * len(image) * 4 // 3)
        self.assertLess(result.output.stat().st_size, size + 2 * len(image) * 4 // 3 + MB)
        self.assertEqual(list((self.tmp / "tmp").iterdir()), [])


class HostileStylesheetResources(HostileTest):
    """The stylesheet's resources stream as the document's images do: each
    url() gets its member's URI written into the output, and neither the
    stylesheet, the head nor the reader's styles hold one."""

    OPTIONS = ("--inline-stylesheet-resources",)

    @unittest.skipIf(SANITIZED, "AddressSanitizer needs more address space than the limit")
    def test_a_font_of_the_book_named_by_five_hundred_rules_streams_in_the_memory_of_one(self):
        # Calibre leaves the font out of the HTMLZ; it comes from the EPUB.
        font = os.urandom(MB)
        style = b"".join(b"@font-face {\n    font-family: F%d;\n    src: url(fonts/f.ttf);\n}\n"
                         % i for i in range(500))
        path = self.tmp / "fonts.htmlz"
        write_zip(path, book_members(style_css=style))
        bound = 64 * MB + 4 * len(font)
        result = self.convert("1 MB font of the EPUB named by 500 @font-face rules", path, bound,
                              outcome_pattern=r"^output ", options=self.OPTIONS,
                              address_space=bound + 256 * MB,
                              book_entries=[plain("fonts/f.ttf", font, method=0)])
        html = result.output.read_bytes()
        self.assertEqual(html.count(b'src: url("data:font/ttf;base64,'), 500)

    @unittest.skipIf(SANITIZED, "AddressSanitizer needs more address space than the limit")
    def test_an_image_behind_five_hundred_urls_with_the_reading_styles(self):
        # The dark scheme and the small screens read the book's rules; before,
        # they read them with every URI in them.
        image = os.urandom(MB)
        style = b"".join(b".c%d {\n    background: #fff url(images/a.png);\n    color: #000;\n"
                         b"    min-width: 40em;\n}\n" % i for i in range(500))
        path = self.tmp / "backgrounds.htmlz"
        write_zip(path, book_members(style_css=style)
                  + [plain("images/a.png", image, method=0)])
        bound = 64 * MB + 4 * len(image)
        result = self.convert("1 MB image behind 500 url(), dark and small screens", path, bound,
                              outcome_pattern=r"^output ", address_space=bound + 256 * MB,
                              options=self.OPTIONS + ("--color-scheme", "dark",
                                                      "--fit-small-screens"))
        html = result.output.read_bytes()
        self.assertEqual(html.count(b'url("data:image/png;base64,'), 500)
        self.assertEqual(html.count(b"\n.c499 {\n    color: #dedede;\n}\n"), 1)
        self.assertEqual(html.count(b"\n    .c499 {\n        min-width: min(40em, 100%);\n"), 1)

    @unittest.skipIf(SANITIZED, "AddressSanitizer needs more address space than the limit")
    def test_a_gigabyte_font_in_a_small_book_is_held_once(self):
        # 1 GiB of zeros in a 1 MB EPUB: before, the font, its URI in the
        # stylesheet and the head's copy of that were held at once (3.76 GB).
        font = deflated_zeros("fonts/zeros.ttf", GB, GB)
        style = b"@font-face {\n    font-family: Z;\n    src: url(fonts/zeros.ttf);\n}\n"
        path = self.tmp / "zeros.htmlz"
        write_zip(path, book_members(style_css=style))
        # The member's buffer grows by doubling while it is inflated.
        bound = 64 * MB + 3 * GB // 2
        result = self.convert("1 GiB font of zeros in a 1 MB EPUB", path, bound,
                              outcome_pattern=r"^output ", options=self.OPTIONS,
                              address_space=bound + 256 * MB, book_entries=[font])
        self.assertGreater(result.output.stat().st_size, GB * 4 // 3)


class HostileConverter(HostileTest):
    def test_gigabyte_conversion_log_is_held_once_and_once_sanitised(self):
        line = "Parsing content: a line of the conversion log, as Calibre writes it\n"
        repeat = GB // len(line)
        log_size = repeat * len(line)
        path = self.tmp / "small.htmlz"
        write_zip(path, book_members())
        # The log as it came, and the head that holds its sanitised form (two
        # tabs longer a line): no intermediate copies.
        result = self.convert("1 GB conversion log on standard output", path,
                              64 * MB + 5 * log_size // 2, outcome_pattern=r"^output ",
                              converter={"stdout": line, "stdout_repeat": repeat})
        self.assertGreater(result.output.stat().st_size, log_size)
        with open(result.output, "rb") as f:
            head = f.read(64 * 1024)
        self.assertIn(b"\tcalibre conversion log:\n\t\t" + line.encode() + b"\t\t" +
                      line.encode(), head)


class HostileRepair(HostileTest):
    @unittest.skipIf(SANITIZED, "AddressSanitizer needs more address space than the limit")
    def test_a_large_picture_book_is_copied_for_calibre_as_a_stream(self):
        # A comic of 20 pages of 15 MB: before, the book was held whole, then
        # its copy, then the copy's bytes (2.7 times the book).
        count, size = 20, 15 * MB
        container = (b'<?xml version="1.0"?><container version="1.0" '
                     b'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
                     b'<rootfile full-path="OEBPS/content.opf" '
                     b'media-type="application/oebps-package+xml"/></rootfiles></container>')
        items = b"".join(b'<item id="p%d" href="p%d.jpg" media-type="image/jpeg"/>' % (i, i)
                         for i in range(count))
        refs = b"".join(b'<itemref idref="p%d"/>' % i for i in range(count))
        opf = (b'<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" '
               b'version="3.0"><metadata/><manifest>' + items + b'</manifest><spine>' + refs
               + b'</spine></package>')
        pages = [plain("OEBPS/p%d.jpg" % i, os.urandom(size), method=0) for i in range(count)]
        path = self.tmp / "small.htmlz"
        write_zip(path, book_members())
        result = self.convert("a 300 MB comic repaired for Calibre", path, 64 * MB,
                              outcome_pattern=r"^output ", address_space=512 * MB,
                              book_entries=[plain("META-INF/container.xml", container),
                                            plain("OEBPS/content.opf", opf)] + pages)
        self.assertIn(b"repaired for Calibre, in a copy that it converted (count: 20)",
                      result.output.read_bytes())


class HostileMemory(HostileTest):
    def test_image_shown_three_hundred_times_streams_in_the_memory_of_one(self):
        # 1.3 GB of output from one 4 MB member: read once, encoded into the
        # output for each reference, the output never held.
        image = os.urandom(4 * MB)
        path = self.tmp / "shown-300-times.htmlz"
        write_zip(path, book_members(b'<img src="images/a.jpg"/>' * 300)
                  + [plain("images/a.jpg", image, method=0)])
        result = self.convert("4 MB image shown 300 times", path, 64 * MB + 4 * len(image),
                              outcome_pattern=r"^output ")
        self.assertGreater(result.output.stat().st_size, 300 * len(image) * 4 // 3)

    @unittest.skipIf(SANITIZED, "AddressSanitizer needs more address space than the limit")
    def test_members_shown_in_turn_and_again_are_kept_within_a_budget(self):
        # 40 members of 8 MB, each shown once and then each once more: keeping
        # every one until its second showing held 320 MB. Past a budget of
        # 64 MB a member is read again instead.
        count, size = 40, 8 * MB
        members = [deflated("images/%02d.png" % i, [bytes(size)], size) for i in range(count)]
        refs = b"".join(b'<img src="images/%02d.png"/>' % i for i in range(count))
        path = self.tmp / "interleaved.htmlz"
        write_zip(path, book_members(refs * 2) + members)
        bound = 64 * MB + 64 * MB + 2 * size
        # The address space is the memory bound and room for ten threads' stacks and the
        # allocator's regions for each thread, whose number varies with the threads' timing
        # (330-400 MB measured): the peak memory is what the test bounds.
        result = self.convert("40 members of 8 MB, shown in turn twice", path, bound,
                              outcome_pattern=r"^output ", address_space=bound + 512 * MB)
        self.assertGreater(result.output.stat().st_size, 2 * count * size * 4 // 3)

    @unittest.skipIf(SANITIZED, "AddressSanitizer needs more address space than the limit")
    def test_a_device_or_a_pipe_is_written_as_the_document_streams(self):
        # 340 MB of output from one 32 MB image shown 8 times: built whole in
        # memory before, since such an output has no old content to keep.
        image = os.urandom(32 * MB)
        path = self.tmp / "into-a-pipe.htmlz"
        write_zip(path, book_members(b'<img src="images/a.jpg"/>' * 8)
                  + [plain("images/a.jpg", image, method=0)])
        bound = 64 * MB + 2 * len(image)
        output = self.tmp / "book.html"
        for into in ("/dev/null", "a pipe"):
            with self.subTest(into=into):
                received = []
                if into == "a pipe":
                    os.mkfifo(output)

                    def drain():
                        with open(output, "rb") as f:
                            received.append(sum(len(b) for b in iter(lambda: f.read(MB), b"")))
                    reader = threading.Thread(target=drain)
                    reader.start()
                else:
                    os.symlink(into, output)
                try:
                    self.convert("32 MB image shown 8 times into " + into, path, bound,
                                 outcome_pattern=r"^output ", options=("-f",),
                                 address_space=bound + 256 * MB)
                finally:
                    if into == "a pipe":
                        # A run that never opened the pipe leaves the reader waiting.
                        if reader.is_alive():
                            try:
                                os.close(os.open(output, os.O_WRONLY | os.O_NONBLOCK))
                            except OSError:
                                pass
                        reader.join()
                    output.unlink()
                if into == "a pipe":
                    self.assertGreater(received[0], 8 * len(image) * 4 // 3)

    @unittest.skipIf(SANITIZED, "AddressSanitizer needs more address space than the limit")
    def test_running_out_of_memory_is_reported_and_the_temporary_htmlz_removed(self):
        # A member of 4 GiB of zeros is held whole while it is embedded; with
        # 3 GiB of address space an allocation fails within seconds.
        member = deflated_zeros("images/a.png", 4 * GB, 4 * GB)
        path = self.tmp / "four-gigabytes.htmlz"
        write_zip(path, book_members(b'<img src="images/a.png"/>') + [member])
        del member
        for keep in (False, True):
            with self.subTest(keep_temporary_htmlz=keep):
                result = self.convert("4 GiB image member, 3 GiB of address space", path,
                                      3 * GB, seconds_bound=120, address_space=3 * GB,
                                      options=["--keep-temporary-htmlz"] if keep else [])
                self.assertEqual(result.returncode, 1)
                left = list((self.tmp / "tmp").iterdir())
                self.assertEqual(len(left), 1 if keep else 0, left)
                note = (b"note: kept the temporary HTMLZ file at %s\n"
                        % quoted(left[0] / "book.htmlz").encode() if keep else b"")
                self.assertEqual(result.stderr, note + failure_report(result.book, "out of memory"))
                for p in left:
                    shutil.rmtree(p)


if __name__ == "__main__":
    unittest.main()
