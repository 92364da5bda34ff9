#!/usr/bin/env python3
# make-message-block.py -- writes the message block of a translated installer from a readable
# translation file, computing every record's key, and optionally puts it after a module.
"""Write a message block from a translation file.

  make-message-block.py de.txt -o de.block
  make-message-block.py de.txt --module velkor-sfx.exe -o velkor-sfx-de.exe

The second form writes the module followed by the block; append the ZIP archive to that file
as usual. The translation file's own header comment (see translations/de.txt) describes its
lines. The file is read as UTF-8; the block is written in the ANSI code page of the language
(--codepage, cp1252 by default), the code page the installer shows its texts in.
"""

import argparse
import re
import sys
import zlib

# The line the installer searches its own file for; its first 13 bytes are the marker, and the
# rest of the line is ignored.
MARKER_LINE = b"***messages***"
# The installer looks for the marker in the first 64 windows of 8176 new bytes each.
SEARCH_LIMIT = 64 * 8176
# The installer reads at most this many bytes of the block.
BLOCK_LIMIT = 131072
# The search gives up at this signature; the installer stops there.
ZEQ_SIGNATURE = b"Zeq!\x1a\x07"

KIND_MESSAGE = "s"
KIND_DIALOG = "$"

# A wvsprintfA directive: the translation must keep the original's, in the same order.
PLACEHOLDER = re.compile(r"%[-#0]*\d*(?:\.\d+)?[hl]?[a-zA-Z%]")


class TranslationError(Exception):
    pass


def key_of(kind, context, text, codepage):
    data = (kind + context + text).encode(codepage)
    return "%08x" % (zlib.crc32(data) & 0xFFFFFFFF)


def split_fields(body):
    """Splits at "|" that is not written as "\\|"; each field is trimmed."""
    fields, current, i = [], "", 0
    while i < len(body):
        if body[i] == "\\" and i + 1 < len(body) and body[i + 1] == "|":
            current += "\\|"
            i += 2
            continue
        if body[i] == "|":
            fields.append(current.strip())
            current = ""
        else:
            current += body[i]
        i += 1
    fields.append(current.strip())
    return fields


def field_text(field):
    """The text a field stands for: quotes around it keep blanks at its ends; \\n, \\t, \\\\
    and \\| stand for a line break, a tab, a backslash and a bar."""
    if len(field) >= 2 and field[0] == '"' and field[-1] == '"':
        field = field[1:-1]
    out, i = "", 0
    while i < len(field):
        c = field[i]
        if c == "\\" and i + 1 < len(field):
            n = field[i + 1]
            if n in "nt\\|":
                out += {"n": "\n", "t": "\t", "\\": "\\", "|": "|"}[n]
                i += 2
                continue
        out += c
        i += 1
    return out


def parse(lines):
    """The records of a translation file as (key source, value, line number) tuples, where the
    key source is (kind, context, original)."""
    records = []
    for number, raw in enumerate(lines, 1):
        line = raw.rstrip("\r\n")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        head, _, body = line.partition(" ")
        head = head.strip()
        fields = split_fields(body)
        where = "line %d" % number

        def need(count):
            if len(fields) != count:
                raise TranslationError("%s: %s takes %d fields separated by |, has %d"
                                       % (where, head, count, len(fields)))

        if head == "message":
            # "message ID | original | translation"; the id is for the reader, the key is
            # computed from the original text.
            need(3)
            if not fields[0].isdigit():
                raise TranslationError("%s: message id %r is not a number" % (where, fields[0]))
            source = (KIND_MESSAGE, "", field_text(fields[1]))
            value = fields[2]
        elif head in ("dialog", "title"):
            # "dialog NAME | control text | translation", "title NAME | title | translation".
            need(3)
            name = fields[0]
            if not name:
                raise TranslationError("%s: %s without a dialog name" % (where, head))
            source = (KIND_DIALOG, name, field_text(fields[1]))
            value = fields[2]
            if source[2] == "":
                raise TranslationError("%s: an empty original; use a size line for sizes" % where)
        elif head == "size":
            # "size NAME | 120*110": width and height in percent.
            need(2)
            if not re.fullmatch(r"\d+\*\d+", fields[1]):
                raise TranslationError("%s: size %r is not WIDTH*HEIGHT in percent"
                                       % (where, fields[1]))
            source = (KIND_DIALOG, fields[0], "")
            value = fields[1]
        elif head == "direction":
            # "direction | RTL" mirrors every dialog; "direction | LTR" is the default.
            need(2)
            if fields[0] or fields[1] not in ("RTL", "LTR"):
                raise TranslationError("%s: direction is RTL or LTR, not %r" % (where, fields[1]))
            source = (KIND_DIALOG, "LTR", "LTR")
            value = fields[1]
        else:
            raise TranslationError("%s: unknown line %r" % (where, line))

        if value == "":
            continue  # not translated yet: the original stays
        text = field_text(value)
        original = source[2]
        if PLACEHOLDER.findall(original) != PLACEHOLDER.findall(text):
            raise TranslationError("%s: the translation must keep the placeholders %s in order"
                                   % (where, " ".join(PLACEHOLDER.findall(original)) or "(none)"))
        records.append((source, text, number))
    return records


def escape(text):
    out = text.replace("\\", "\\\\").replace('"', '\\"')
    return out.replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


def make_block(records, codepage):
    lines = [MARKER_LINE]
    seen = {}
    for (kind, context, original), text, number in records:
        key = key_of(kind, context, original, codepage)
        if key in seen:
            raise TranslationError("line %d: %r is translated already on line %d"
                                   % (number, original, seen[key]))
        seen[key] = number
        try:
            value = escape(text).encode(codepage)
        except UnicodeEncodeError as error:
            raise TranslationError("line %d: %s cannot be written in %s"
                                   % (number, error.object[error.start:error.end], codepage))
        if b"\0" in value:
            raise TranslationError("line %d: a zero byte would end the block" % number)
        lines.append(key.encode("ascii") + b'="' + value + b'"')
    # Every line ends in CR LF, so that whatever follows the block starts a line of its own;
    # the zero byte ends the block before the archive.
    block = b"\r\n".join(lines) + b"\r\n"
    if len(block) > BLOCK_LIMIT:
        raise TranslationError("the block has %d bytes; the installer reads %d"
                               % (len(block), BLOCK_LIMIT))
    return block + b"\0"


def check_module(module):
    if len(module) > SEARCH_LIMIT:
        raise TranslationError("the module has %d bytes; the block must start within %d"
                               % (len(module), SEARCH_LIMIT))
    if ZEQ_SIGNATURE in module:
        raise TranslationError("the module holds an archive signature before the block")
    if MARKER_LINE[:13] in module:
        raise TranslationError("the module holds a message block already")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("translation", help="translation file (UTF-8)")
    parser.add_argument("-o", "--output", required=True, help="block or translated module")
    parser.add_argument("--module", help="write this module first, then the block")
    parser.add_argument("--codepage", default="cp1252",
                        help="ANSI code page of the language (default cp1252)")
    args = parser.parse_args(argv)
    try:
        with open(args.translation, encoding="utf-8-sig") as source:
            records = parse(source.readlines())
        block = make_block(records, args.codepage)
        prefix = b""
        if args.module:
            with open(args.module, "rb") as module:
                prefix = module.read()
            check_module(prefix)
    except (TranslationError, OSError, LookupError) as error:
        print("make-message-block: %s: %s" % (args.translation, error), file=sys.stderr)
        return 1
    with open(args.output, "wb") as out:
        out.write(prefix + block)
    print("make-message-block: %d texts -> %s" % (len(records), args.output))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
