"""What the Python tests of several folders share. CTest puts tests/ on PYTHONPATH; by hand,
run a test with PYTHONPATH=tests from the checkout (see the README).

    program             the binary under test and its version, and running it
    outputs             how every output begins, the expected outputs, an output cut in parts
    report              the failure report and the usage error as tavrel prints them
    scratch             a scratch folder for each test
    recipes             the books that the ebook-convert test double acts on, and running with it
    fake_ebook_convert  that test double (a script that tavrel runs as its converter)
    htmlz               HTMLZ archives as Calibre writes them
    zip_entries         ZIP archives written entry by entry, with what their headers claim
    epub                EPUB books: the container, the package document, the NCX, the archive
    images              GIF, PNG, JPEG and SVG images
"""
