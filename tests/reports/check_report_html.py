#!/usr/bin/env python3
"""Reads a DiskFacts report (Windows-1252) with Python's HTML parser and checks that every element and
attribute is one the report itself writes, and that the given texts arrive as text data.

Usage: check_report_html.py REPORT.html [TEXT ...]   (TEXT in UTF-8; control characters as the report
shows them, i.e. replaced by ".")  Exit status 0 when everything holds, 1 otherwise (reasons on stdout).
"""
import re
import sys
from html.parser import HTMLParser

TAGS = {"html", "head", "meta", "style", "body", "span", "br", "hr", "b", "a", "h3", "h4", "h5", "u",
        "table", "tbody", "tr", "td"}
ATTRS = {
    "meta": {"name", "content"},
    "body": {"bgcolor"},
    "span": {"class"},
    "a": {"href"},
    "table": {"style", "border", "cellpadding", "cellspacing"},
    "td": {"style"},
}
STYLE = re.compile(r"^(width: \d+px;|text-align: left; width: (100%|200px);)$")


class Checker(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.problems = []
        self.data = []

    def handle_starttag(self, tag, attrs):
        if tag not in TAGS:
            self.problems.append(f"element <{tag}> at line {self.getpos()[0]}")
            return
        for name, value in attrs:
            if name not in ATTRS.get(tag, set()):
                self.problems.append(f"attribute {name}= on <{tag}> at line {self.getpos()[0]}")
            elif name == "style" and not STYLE.match(value or ""):
                self.problems.append(f"style {value!r} at line {self.getpos()[0]}")
            elif name == "class" and value not in ("ha", "hb"):
                self.problems.append(f"class {value!r} at line {self.getpos()[0]}")

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        if tag not in TAGS:
            self.problems.append(f"end tag </{tag}> at line {self.getpos()[0]}")

    def handle_data(self, data):
        self.data.append(data)

    def handle_comment(self, data):
        self.problems.append(f"comment at line {self.getpos()[0]}")

    def handle_decl(self, decl):
        self.problems.append(f"declaration at line {self.getpos()[0]}")

    def handle_pi(self, data):
        self.problems.append(f"processing instruction at line {self.getpos()[0]}")

    def unknown_decl(self, data):
        self.problems.append(f"unknown declaration at line {self.getpos()[0]}")


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    with open(sys.argv[1], "rb") as f:
        text = f.read().decode("cp1252", errors="strict")
    checker = Checker()
    checker.feed(text)
    checker.close()
    data = "".join(checker.data)
    for wanted in sys.argv[2:]:
        if wanted not in data:
            checker.problems.append(f"text {wanted!r} is not in the report's text")
    for p in checker.problems:
        print(p)
    return 1 if checker.problems else 0


if __name__ == "__main__":
    sys.exit(main())
