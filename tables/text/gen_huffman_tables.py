#!/usr/bin/env python3
"""Writes the ATSC Huffman decode tables (tables/text/data/*.bin) as C++ array definitions."""
import sys

def main():
    if len(sys.argv) != 4:
        sys.exit("usage: gen_huffman_tables.py title.bin description.bin out.inc")
    out = ["// Generated from tables/text/data by tables/text/gen_huffman_tables.py; do not edit."]
    for path, name in ((sys.argv[1], "kAtscHuffmanTitle"), (sys.argv[2], "kAtscHuffmanDescription")):
        data = open(path, "rb").read()
        out.append("extern const uint8_t %s[%d] = {" % (name, len(data)))
        for i in range(0, len(data), 16):
            out.append("    " + ", ".join("0x%02X" % b for b in data[i:i + 16]) + ",")
        out.append("};")
    with open(sys.argv[3], "w") as f:
        f.write("\n".join(out) + "\n")

if __name__ == "__main__":
    main()
