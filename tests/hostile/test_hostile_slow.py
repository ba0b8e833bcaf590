"""Hostile members of real size: a DEFLATE bomb, a 200 MB image, an image
shown hundreds of times and a member larger than the memory; and a
converter that writes a gigabyte of log. They take gigabytes of memory and disk and tens of seconds, so they carry the CTest
label "slow"."""

import os
import shutil
import unittest

from hostile import (MB, SANITIZED, HostileTest, book_members, deflated, deflated_zeros, plain,
                     write_zip)
from support import failure_report, quoted  # noqa: E402  (on the path hostile sets)

GB = 1 << 30


class HostileMembers(HostileTest):
    def test_deflate_bomb_image_converts_within_memory_of_its_real_size(self):
        zeros = bytes(16 * MB)
        bomb = deflated("images/bomb.png", (zeros for _ in range(GB // len(zeros))), GB)
        path = self.dir / "bomb.htmlz"
        write_zip(path, book_members(b'<img src="images/bomb.png"/>') + [bomb])
        # The member is held whole while it is embedded, in memory taken once
        # at its size (and its 1 MB of DEFLATE beside it); the output is not.
        result = self.convert("DEFLATE bomb: 1 GB of zeros as an image", path,
                              64 * MB + GB * 11 // 10, outcome_pattern=r"^output ")
        # "data:image/png;base64," and the Base64 of 1 GB of zeros.
        self.assertGreater(result.output.stat().st_size, GB * 4 // 3)

    def test_two_hundred_megabyte_image(self):
        image = os.urandom(200 * MB)
        path = self.dir / "big-image.htmlz"
        write_zip(path, book_members(b'<img src="images/photo.jpg"/>')
                  + [plain("images/photo.jpg", image, method=0)])
        del image
        # A stored member is read into a buffer of its own size, once.
        result = self.convert("200 MB image member", path, 64 * MB + 200 * MB,
                              outcome_pattern=r"^output ")
        self.assertGreater(result.output.stat().st_size, 200 * MB * 4 // 3)


    def test_deflated_index_html_is_held_once(self):
        # Its memory is taken at the size the central directory claims (which
        # DEFLATE can make of its data) and filled once: no buffer that grows
        # by doubling, with the old one alive while the new one fills.
        paragraph = b"<p>A line of the book, as long as most of them are.</p>\n"
        block = paragraph * (MB // len(paragraph))
        blocks = 256
        head, tail = b"<html><head><title>Long</title></head><body>", b"</body></html>"
        size = len(head) + blocks * len(block) + len(tail)
        index = deflated("index.html", [head] + [block] * blocks + [tail], size)
        path = self.dir / "long-index.htmlz"
        write_zip(path, [index] + book_members()[1:])
        self.convert("deflated index.html of 256 MB, 1.25 times its size of address space", path,
                     64 * MB + size * 11 // 10, outcome_pattern=r"^output ",
                     address_space=96 * MB + size * 5 // 4)


class HostileConverter(HostileTest):
    def test_gigabyte_conversion_log_is_held_once_and_once_sanitised(self):
        line = "Parsing content: a line of the conversion log, as Calibre writes it\n"
        repeat = GB // len(line)
        log_size = repeat * len(line)
        path = self.dir / "small.htmlz"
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


class HostileMemory(HostileTest):
    def test_image_shown_three_hundred_times_streams_in_the_memory_of_one(self):
        # 1.3 GB of output from one 4 MB member: read once, encoded into the
        # output for each reference, the output never held.
        image = os.urandom(4 * MB)
        path = self.dir / "shown-300-times.htmlz"
        write_zip(path, book_members(b'<img src="images/a.jpg"/>' * 300)
                  + [plain("images/a.jpg", image, method=0)])
        result = self.convert("4 MB image shown 300 times", path, 64 * MB + 4 * len(image),
                              outcome_pattern=r"^output ")
        self.assertGreater(result.output.stat().st_size, 300 * len(image) * 4 // 3)

    @unittest.skipIf(SANITIZED, "AddressSanitizer needs more address space than the limit")
    def test_running_out_of_memory_is_reported_and_the_temporary_htmlz_removed(self):
        # A member of 4 GiB of zeros is held whole while it is embedded; with
        # 3 GiB of address space an allocation fails within seconds.
        member = deflated_zeros("images/a.png", 4 * GB, 4 * GB)
        path = self.dir / "four-gigabytes.htmlz"
        write_zip(path, book_members(b'<img src="images/a.png"/>') + [member])
        del member
        for keep in (False, True):
            with self.subTest(keep_temporary_htmlz=keep):
                result = self.convert("4 GiB image member, 3 GiB of address space", path,
                                      3 * GB, seconds_bound=120, address_space=3 * GB,
                                      options=["--keep-temporary-htmlz"] if keep else [])
                self.assertEqual(result.returncode, 1)
                left = list((self.dir / "tmp").iterdir())
                self.assertEqual(len(left), 1 if keep else 0, left)
                note = (b"note: kept the temporary HTMLZ file at %s\n"
                        % quoted(left[0] / "book.htmlz").encode() if keep else b"")
                self.assertEqual(result.stderr, note + failure_report(result.book, "out of memory"))
                for p in left:
                    shutil.rmtree(p)


if __name__ == "__main__":
    unittest.main()
