#!/usr/bin/env python3
"""Every relative link in the installed documents leads to a file installed
beside them: the README's to docs/, the documents' to each other.

usage: check_doc_links.py DOC_DIR
"""
import os
import re
import sys

from checks import expect, finish


def main():
    root = sys.argv[1]
    documents = [os.path.join(folder, name) for folder, _, names in os.walk(root) for name in names
                 if name.endswith(".md")]
    expect(documents, f"no documents under {root}")
    count = 0
    for document in documents:
        with open(document, encoding="utf-8") as f:
            text = f.read()
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            if re.match(r"[a-z]+:", target) or target.startswith("#"):
                continue
            count += 1
            path = os.path.normpath(os.path.join(os.path.dirname(document), target.split("#")[0]))
            expect(os.path.isfile(path) and path.startswith(os.path.normpath(root) + os.sep),
                   f"{os.path.relpath(document, root)} links {target}, which is not installed")
    finish(f"{count} links in {len(documents)} documents lead to installed files")


main()
