"""Hostile members of real size: a DEFLATE bomb and a 200 MB image; and a
converter that writes a gigabyte of log. They take gigabytes of memory and disk and tens of seconds, so they carry the CTest
label "slow"."""

import os
import unittest

from hostile import MB, HostileTest, book_members, deflated, plain, write_zip

GB = 1 << 30


class HostileMembers(HostileTest):
    def test_deflate_bomb_image_converts_within_memory_of_its_real_size(self):
        zeros = bytes(16 * MB)
        bomb = deflated("images/bomb.png", (zeros for _ in range(GB // len(zeros))), GB)
        path = self.dir / "bomb.htmlz"
        write_zip(path, book_members(b'<img src="images/bomb.png"/>') + [bomb])
        result = self.convert("DEFLATE bomb: 1 GB of zeros as an image", path, 5 * GB,
                              outcome_pattern=r"^output ")
        # "data:image/png;base64," and the Base64 of 1 GB of zeros.
        self.assertGreater(result.output.stat().st_size, GB * 4 // 3)

    def test_two_hundred_megabyte_image(self):
        image = os.urandom(200 * MB)
        path = self.dir / "big-image.htmlz"
        write_zip(path, book_members(b'<img src="images/photo.jpg"/>')
                  + [plain("images/photo.jpg", image, method=0)])
        del image
        result = self.convert("200 MB image member", path, 5 * 200 * MB, outcome_pattern=r"^output ")
        self.assertGreater(result.output.stat().st_size, 200 * MB * 4 // 3)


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

if __name__ == "__main__":
    unittest.main()
