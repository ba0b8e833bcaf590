"""What tavrel prints when it fails: the report of a failed conversion, with the quoted form
of a path, and a usage error."""
import os


def quoted(path):
    """A path as the failure report shows it (no control characters expected)."""
    text = os.fsdecode(path)
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("'", "\\'") + '"'


def failure_report(ebook_path, *causes):
    """The report for a failed conversion: "Error: failed to convert input file
    PATH", then the causes, numbered when there are several, each continuation
    line of a cause indented under its first."""
    lines = ["Error: failed to convert input file " + quoted(ebook_path)]
    if causes:
        lines += ["", "Caused by:"]
        single = len(causes) == 1
        for i, cause in enumerate(causes):
            first, *rest = cause.split("\n")
            lines.append(("    " if single else "%5d: " % i) + first)
            lines += [("    " if single else "       ") + line for line in rest]
    return ("\n".join(lines) + "\n").encode()


def usage_error(message):
    """A usage error's whole text on standard error."""
    return (f"error: {message}\n\nUsage: tavrel [OPTIONS] <EBOOK_PATH>...\n\n"
            "For more information, try '--help'.\n")
