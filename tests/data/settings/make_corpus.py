#!/usr/bin/env python3
"""Writes the settings-file corpus: small config.ini files as editors and hands leave them
(encodings, line ends, blanks, comments, repeated sections and keys, long lines, number
forms). The comparison test reads each through the Windows profile reader under Wine and
through our own reader, and the two must give the same eight strings.

Usage: make_corpus.py OUTDIR    (writes NAME.ini files into OUTDIR, which must exist)
"""

from __future__ import annotations

import sys
from pathlib import Path

FULL = ("[MAIN]\nfulscreen=0\nwidth=800\nheight=600\ntop=10\nleft=20\n"
        "pixeldepth=16\nfrequency=60\ndepthbits=24\n")


def crlf(s: str) -> str:
    return s.replace("\n", "\r\n")


def utf16le(s: str, bom: bool = True) -> bytes:
    return (b"\xff\xfe" if bom else b"") + s.encode("utf-16-le", "surrogatepass")


def utf16be(s: str, bom: bool = True) -> bytes:
    return (b"\xfe\xff" if bom else b"") + s.encode("utf-16-be", "surrogatepass")


def utf8bom(s: str) -> bytes:
    return b"\xef\xbb\xbf" + s.encode("utf-8")


# name -> file bytes. A comment above a case says what it shows where that is not plain,
# and where Wine, the reference here, is known or suspected to read it otherwise than
# Windows does. The program's own reader follows Wine throughout.
CASES: dict[str, bytes] = {
    "empty": b"",
    "plain_lf": FULL.encode(),
    "plain_crlf": crlf(FULL).encode(),
    "plain_cr": FULL.replace("\n", "\r").encode(),
    "mixed_line_ends": b"[MAIN]\rwidth=1\r\nheight=2\n\rtop=3\n\nleft=4",
    "no_final_newline": b"[MAIN]\nwidth=640",
    "utf16le_bom": utf16le(crlf(FULL)),
    "utf16le_bom_lf": utf16le(FULL),
    "utf16le_bom_cr": utf16le(FULL.replace("\n", "\r")),
    # Without a byte-order mark the bytes are taken as ANSI text: every other byte is 0,
    # and names end at it. Windows, too, takes only the UTF-16LE mark as the sign of a
    # Unicode file.
    "utf16le_nobom": utf16le(crlf(FULL), bom=False),
    # Wine reads UTF-16BE after its mark; reports from Windows 10 could not confirm that
    # Windows does.
    "utf16be_bom": utf16be(crlf(FULL)),
    "utf16be_nobom": utf16be(crlf(FULL), bom=False),
    # Wine reads UTF-8 after its mark. Windows is reported (Windows 10) not to know the
    # mark: its three bytes then open the first line, so a section header there is lost
    # and every key of that section reads as missing (all defaults here).
    "utf8_bom": utf8bom(crlf(FULL)),
    "bom_utf16le_only": b"\xff\xfe",
    "bom_utf16be_only": b"\xfe\xff",
    "bom_utf8_only": b"\xef\xbb\xbf",
    # An odd byte count after a UTF-16 mark: the last byte is half a character. Wine reads
    # one byte past the file for it (so its character is undefined); the byte stands on a
    # line of its own here, where no character changes a value.
    "utf16le_odd_length": utf16le("[MAIN]\r\nwidth=800\r\n") + b"0",
    "utf16be_odd_length": utf16be("[MAIN]\r\nwidth=800\r\n") + b"0",
    "utf16le_fullwidth_number": utf16le("[MAIN]\r\nwidth=\uff10\uff58\uff13\uff12\uff10\r\n"
                                        "height=\uff0d\uff16\r\ntop=\uff04\uff21\r\n"),
    # Code page 1252 for the characters it holds, "?" for the rest (C1 controls that have
    # a character of their own in 1252 included); a pair of surrogates gives two.
    "utf16le_cp1252": utf16le("[MAIN]\r\nfulscreen=\u20ac\u0152\u0178\r\nwidth=\u0081\u008d\u008f\u0090\u009d\r\n"
                              "height=\u0082\u0098\u009f\r\ntop=\u00a0\u00ff\u00d7\r\nleft=1\U0001d7ce2\r\n"
                              "pixeldepth=1\ud8002\r\nfrequency=1\udc002\r\ndepthbits=1\x002\r\n"),
    "utf16le_nonascii": utf16le("[MAIN]\r\nwidth=\u00e9800\r\nheight=\u0417\r\ntop=\u20ac\r\n"
                                "left=\uff11\uff12\r\npixeldepth=\u4e2d\r\n"),
    "utf8_bom_nonascii": utf8bom("[MAIN]\nwidth=\u00e9800\nheight=\u0417\ntop=\u20ac\nleft=\uff11\uff12\n"),
    "ansi_high_bytes": b"[MAIN]\nwidth=\xe9800\nheight=\x81\x8d\x8f\x90\x9d\ntop=\xa0\xa05\xa0\nleft=\xff\n",
    # The dotted capital I lower-cases to a plain i in some tables.
    # Two marks: the second is a character (U+FEFF) that is not blank, so the first line
    # is no section header.
    "bom_utf8_twice": b"\xef\xbb\xbf\xef\xbb\xbf[MAIN]\nwidth=1\n",
    "bom_utf16le_twice": b"\xff\xfe\xff\xfe" + "[MAIN]\r\nwidth=1\r\n".encode("utf-16-le"),
    "bom_utf8_then_utf16": b"\xef\xbb\xbf" + "[MAIN]\r\nwidth=1\r\n".encode("utf-16-le"),
    "bom_utf16le_then_ansi": b"\xff\xfe[MAIN]\r\nwidth=1\r\n",
    # The section on the second line: read the same with or without the mark.
    "utf8_bom_section_second": utf8bom("; settings\n[MAIN]\nwidth=800\n"),
    # Bad UTF-8: each fault gives one "?" for the bytes it took (lead byte and the
    # continuation bytes before the fault), a lone continuation byte one of its own.
    "utf8_bom_invalid_a": b"\xef\xbb\xbf[MAIN]\nfulscreen=1\xff2\nwidth=1\xc3 2\nheight=1\xe2\x82 2\n"
                          b"top=1\xed\xa0\x802\nleft=1\xf0\x9f\x98\x802\npixeldepth=1\xc0\xaf2\n"
                          b"frequency=1\xf4\x90\x80\x802\ndepthbits=1\xe2\x822\n",
    "utf8_bom_invalid_b": b"\xef\xbb\xbf[MAIN]\nfulscreen=1\x80\x802\nwidth=1\xf0\x9f\x982\n"
                          b"height=1\xe0\x80\x802\ntop=1\xc2\xa02\nleft=1\xf5\x80\x802\ndepthbits=1\xe2",
    "utf16le_dotted_i": utf16le("[MA\u0130N]\r\nwidth=800\r\n[MAIN]\r\nheight=600\r\n"),
    "utf16le_section_case": utf16le("[main]\r\nWIDTH=800\r\n"),
    # Only the first section of a name is read: height, only in the second, is missing.
    "repeated_section": b"[MAIN]\nwidth=800\n[OTHER]\nwidth=1\n[MAIN]\nwidth=900\nheight=700\n",
    "repeated_section_case": b"[main]\nwidth=800\n[Main]\nheight=700\n",
    "repeated_key": b"[MAIN]\nwidth=800\nWidth=900\nwidth=1000\n",
    "repeated_key_empty_first": b"[MAIN]\nwidth=\nwidth=900\n",
    "keys_before_section": b"width=5\nheight=6\n[MAIN]\nheight=600\n",
    "no_main_section": b"[OTHER]\nwidth=800\n",
    "section_only": b"[MAIN]\n",
    "blanks": b"  [MAIN]  \n  width  =  800  \n\theight\t=\t600\t\n top = \t 10 \t \n left=  \nfrequency=   \t\n",
    "blank_inside_brackets": b"[ MAIN ]\nwidth=800\n[MAIN ]\nheight=600\n[ MAIN]\ntop=7\n",
    "blank_inside_brackets_right": b"[MAIN ]\nwidth=1\n",
    "blank_inside_brackets_left": b"[ MAIN]\nwidth=1\n",
    "blank_inside_brackets_tab_vt": b"[\tMAIN\x0b]\nwidth=1\n",
    "blank_inside_brackets_ctrl_z": b"[MAIN\x1a]\nwidth=1\n",
    "blank_inside_brackets_nbsp": b"[\xa0MAIN]\nwidth=1\n",
    "blank_inside_name": b"[MAIN]\nwid th=800\npixel depth=16\n",
    "other_blanks": b"[MAIN]\nwidth=\x0b800\x0b\nheight=\x0c600\x0c\ntop=\x1a5\x1a\nleft=\xa07\n",
    # ';' opens a comment line; '#' does not, it is part of a name; text after a value
    # is part of the value.
    "comments": b"; leading comment\n[MAIN]\n;width=1\n# height=2\nheight=600\n  ; top=3\ntop=4 ; trailing\n"
                b"left=5 # trailing\n#left=9\n;frequency=70\n",
    "comment_as_key": b"[MAIN]\n;width\n#height=7\n",
    "hash_section": b"#[MAIN]\nwidth=1\n[MAIN]\nheight=2\n",
    "semicolon_section": b";[MAIN]\n[MAIN]\nwidth=3\n",
    "no_equals": b"[MAIN]\nwidth\nheight 600\ntop=10\nleft\n",
    # The first line naming the key decides, even without '=': the key then reads as
    # missing, and a later line with a value is not looked at. (Seen under Wine; not
    # confirmed on Windows.)
    "no_equals_first": b"[MAIN]\nwidth\nwidth=800\nheight =\nheight=600\n",
    "equals_in_value": b"[MAIN]\nwidth=800=900\nheight==600\n=5\ntop =  = 1\n",
    "empty_values": b"[MAIN]\nwidth=\nheight= \ntop=\t\n",
    "header_trailing_text": b"[MAIN] trailing\nwidth=800\n[OTHER]x\nwidth=1\n[MAIN]]\nheight=600\n",
    "header_missing_bracket": b"[OTHER]\nwidth=1\n[MAIN\nwidth=800\nheight=600\n",
    "header_missing_bracket_in_main": b"[MAIN]\nwidth=800\n[OTHER\nheight=600\n",
    "header_empty": b"[]\nwidth=1\n[MAIN]\nheight=2\n",
    "header_brackets_inside": b"[[MAIN]]\nwidth=1\n[MA]IN]\nheight=2\n",
    "key_in_brackets": b"[MAIN]\n[width]=800\nheight=600\n",
    "quotes": b"[MAIN]\nwidth=\"800\"\nheight='600'\ntop=\"10'\nleft=\"\nfrequency=\"\"\n"
              b"pixeldepth=\" 16 \"\ndepthbits=\"24\n",
    "quotes_more": b"[MAIN]\nwidth=''\nheight=\"6\"00\"\ntop='\nleft=x\"5\"\n",
    "quoted_names": b"[\"MAIN\"]\nwidth=1\n[MAIN]\n\"height\"=600\n",
    "hex_forms": b"[MAIN]\nwidth=0x320\nheight=$258\ntop=x10\nleft=X14\npixeldepth=0X10\nfrequency=$3c\n"
                 b"depthbits=0x\n",
    "sign_forms": b"[MAIN]\nwidth=+800\nheight=-600\ntop=-$10\nleft=- 5\nfrequency=+-5\n",
    "number_junk": b"[MAIN]\nfulscreen=no\nwidth=800px\nheight=6 00\ntop=1.5\nleft=1e3\nfrequency=0x1G\n",
    "booleans": b"[MAIN]\nfulscreen=false\n",
    "boolean_zero": b"[MAIN]\nfulscreen=0\n",
    "boolean_hex_zero": b"[MAIN]\nfulscreen=$0\n",
    "case_names": b"[main]\nWIDTH=800\nHeIgHt=600\nFulScreen=0\n",
    # Wine reads past a NUL byte and ends the name or value there; how Windows treats a
    # NUL in a text file is not known here.
    "nul_in_value": b"[MAIN]\nwidth=8\x0000\nheight=600\n",
    "nul_in_name": b"[MAIN]\nwid\x00th=800\nheight\x00=600\n",
    "nul_in_section": b"[MA\x00IN]\nwidth=800\n[MAIN]\nheight=600\n",
    "nul_line": b"[MAIN]\n\x00\nwidth=800\n\x00height=600\n",
    # Names and values end at a NUL; blanks are removed before that cut, not after it.
    "nul_after_blank_in_section": b"[MAIN \x00]\nwidth=1\n",
    "nul_after_blank_in_name": b"[MAIN]\nwidth \x00=800\nheight\x00 =600\n",
    "nul_starts_value": b"[MAIN]\nwidth=\x00800\nheight= \x00 600\ntop=\"5\x00\"\nleft=\x00\"5\"\n",
    "nul_at_start": b"\x00[MAIN]\nwidth=800\n",
    # Ctrl-Z counts as a blank: removed around lines, names and values, kept inside.
    "ctrl_z_end": b"[MAIN]\nwidth=800\n\x1a",
    "ctrl_z_middle": b"[MAIN]\nwidth=800\x1a900\n\x1aheight=600\n",
    # The value buffer holds 2048 characters with the terminating zero: longer values are
    # cut to 2047 (a zero-padded number then loses its last digits). Lines, names and
    # sections have no length limit in Wine; Windows is not known to have one.
    "long_value_2047": b"[MAIN]\nwidth=" + b"0" * 2044 + b"800\nheight=600\n",
    "long_value_2048": b"[MAIN]\nwidth=" + b"0" * 2045 + b"800\nheight=600\n",
    "long_value_5000": b"[MAIN]\nwidth=" + b"0" * 4997 + b"800\nheight=600\n",
    "long_value_text": b"[MAIN]\nwidth=800" + b"x" * 3000 + b"\nheight=600\n",
    "long_value_quoted": b"[MAIN]\nwidth=\"" + b"0" * 2046 + b"\"\nheight=\"" + b"7" * 3000 + b"\"\n",
    # Around the buffer: a quoted value whose rest after the opening quote is exactly
    # the buffer's size loses its last digit as well as the closing quote (Wine's copy
    # drops the last character copied whenever the rest would have fitted; Windows is
    # not known to do the same).
    "long_value_quoted_edges": b"[MAIN]\nwidth=\"" + b"0" * 2047 + b"\"\nheight=\"" + b"0" * 2045 + b"\"\n"
                               b"top=\"" + b"0" * 2048 + b"\"\nleft='" + b"0" * 2047 + b"'\n"
                               b"pixeldepth=" + b"0" * 2047 + b"\nfrequency=" + b"0" * 2046 + b"\n",
    "long_blank_value": b"[MAIN]\nwidth=" + b" " * 5000 + b"800" + b" " * 5000 + b"\n",
    "long_key_line": b"[MAIN]\n" + b"k" * 70000 + b"=1\nwidth=800\n",
    "long_comment": b"[MAIN]\n;" + b"c" * 70000 + b"\nwidth=800\n",
    "long_section_name": b"[" + b"S" * 70000 + b"]\nwidth=1\n[MAIN]\nheight=600\n",
    "many_lines": b"[MAIN]\n" + b"".join(b"k%d=%d\n" % (i, i) for i in range(5000)) + b"depthbits=16\n",
    "utf16le_long_value": utf16le("[MAIN]\r\nwidth=" + "0" * 3000 + "800\r\n"),
}


def main(argv: list[str]) -> int:
    if len(argv) != 2 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) == 2 else 2
    out = Path(argv[1])
    if not out.is_dir():
        print(f"make_corpus.py: {out}: not a directory", file=sys.stderr)
        return 1
    for name, data in CASES.items():
        (out / f"{name}.ini").write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
