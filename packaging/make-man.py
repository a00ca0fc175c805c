#!/usr/bin/env python3
"""Writes a man page (troff) for a program from its own --help, and for diskfacts-cli from the --help
of each of its commands too.   make-man.py PROGRAM NAME VERSION [SECTION] > NAME.SECTION"""
import re
import subprocess
import sys


def help_of(args):
    r = subprocess.run(args + ["--help"], capture_output=True, text=True, timeout=60)
    return r.stdout if r.stdout.strip() else r.stderr


def roff(text):
    out = []
    for line in text.rstrip().splitlines():
        line = line.replace("\\", "\\e").replace("-", "\\-")
        if line.startswith((".", "'")):
            line = "\\&" + line
        out.append(line if line.strip() else "")
    return out


def commands(text):
    """The command names listed under "Subcommands:" (CLI11; older versions write "SUBCOMMANDS:")."""
    names, inside = [], False
    for line in text.splitlines():
        if re.match(r"^[A-Za-z]+:$", line):
            inside = line.strip().lower() == "subcommands:"
            continue
        m = re.match(r"^\s{2}(\S+)\s", line)
        if inside and m:
            names.append(m.group(1))
    return names


def main():
    program, name, version = sys.argv[1], sys.argv[2], sys.argv[3]
    section = sys.argv[4] if len(sys.argv) > 4 else "1"
    text = help_of([program])
    first = next((l.strip() for l in text.splitlines() if l.strip()), name)
    summary = first.split(":", 1)[1].strip() if ":" in first and not first.lower().startswith("usage") else \
        "disk information and S.M.A.R.T."
    if name == "diskfacts-helper":
        summary = "the privileged helper of DiskFacts"
    roff_name = name.replace("-", "\\-")
    title = "User Commands" if section == "1" else "System Administration"
    page = ['.TH ' + roff_name.upper() + ' ' + section + ' "" "DiskFacts ' + version + '" "' + title + '"',
            ".SH NAME", roff_name + " \\- " + summary,
            ".SH SYNOPSIS", f".B {name}", "[\\fIOPTIONS\\fR]" + (" \\fICOMMAND\\fR [\\fIARGS\\fR]" if name.endswith("cli") else ""),
            ".SH DESCRIPTION", ".nf"] + roff(text) + [".fi"]
    for cmd in commands(text):
        page += [".SS " + cmd.replace("-", "\\-"), ".nf"] + roff(help_of([program, cmd])) + [".fi"]
    page += [".SH PRIVILEGES",
             "Without root rights the drives are reached through the privileged helper",
             ".I diskfacts\\-helper",
             "(started once per session through",
             ".BR pkexec (1),",
             "polkit action org.orlo.diskfacts.helper); without it only what sysfs gives is shown.",
             ".SH SEE ALSO", ".BR diskfacts (1), " if name != "diskfacts" else ".BR diskfacts\\-cli (1), ",
             ".BR smartctl (8)"]
    print("\n".join(page))


if __name__ == "__main__":
    main()
