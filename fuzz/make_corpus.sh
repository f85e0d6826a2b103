#!/usr/bin/env bash
# Writes the tiny seed files of the fuzz targets into fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/corpus"

# Bytes from hex pairs: hex 03 1A ...
hex() { for b in "$@"; do printf "\\x$b"; done; }
le16() { hex "$(printf %02x $(($1 & 255)))" "$(printf %02x $(($1 >> 8)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16)); }
zeros() { head -c "$1" /dev/zero; }
# name (at most 11 bytes), padded with zeros to n bytes
name() { printf %s "$1"; zeros $(($2 - ${#1})); }

# table header: version count header-length record-length [byte-12 byte-13]; the fuzz
# target takes the two reserved bytes as its buffer size and delimiter choice
table_header() {
  hex "$1" 7E 0C 16; le32 "$2"; le16 "$3"; le16 "$4"; hex "${5:-00}" "${6:-00}"; zeros 18
}
descriptor() { name "$1" 11; printf %s "$2"; zeros 4; hex "$(printf %02x "$3")" "$(printf %02x "$4")"; zeros 14; }

mkdir -p fuzz_table fuzz_restore fuzz_key_decoder fuzz_line_reader fuzz_memo_file

# NAME C10, AGE N3, BORN D8, ACTIVE L1: two records, the second deleted
{
  table_header 03 2 $((32 + 4 * 32 + 1)) 23
  descriptor NAME C 10 0; descriptor AGE N 3 0; descriptor BORN D 8 0; descriptor ACTIVE L 1 0
  hex 0D
  printf ' Smith      4219500317T'
  printf '*Jones     1.520000229F'
  hex 1A
} > fuzz_table/people.dbf
# a memo field among others, one record
{
  table_header 83 1 $((32 + 3 * 32 + 1)) 20
  descriptor ID N 5 2; descriptor NOTE M 10 0; descriptor K C 4 0
  hex 0D
  printf '  7.50         1abc '
  hex 1A
} > fuzz_table/memo.dbf
# no records, and a header that claims more records than the file holds
{ table_header 03 0 $((32 + 32 + 1)) 2; descriptor F C 1 0; hex 0D 1A; } > fuzz_table/empty.dbf
{ table_header 03 9 $((32 + 32 + 1)) 4 01 01; descriptor X C 3 0; hex 0D; printf ' abc de'; } > fuzz_table/short.dbf

# memo files: a header naming the next free block, then one text in block 1 (the fuzz
# target reads the blocks that the first bytes name, here 1)
{ le32 2; zeros 508; printf 'first memo'; hex 1A 1A; zeros 500; } > fuzz_memo_file/dbase3.dbt
{ le32 1; zeros 16; le16 512; zeros 490; hex FF FF 08 00; le32 13; printf 'hello'; zeros 499; } > fuzz_memo_file/dbase4.dbt
{ hex 00 00 00 01 00 00 00 40; zeros 56; hex 00 00 00 01 00 00 00 05; printf 'howdy'; zeros 51; } > fuzz_memo_file/fox.fpt

# memory variables: a text, a number, a date, a logical, then the end byte
mem_entry() { name "$1" 11; hex "$2"; zeros 4; hex "$3" "$4"; zeros 14; }
{
  mem_entry C_POPCOL C3 09 00; printf 'W+/B,N/W'; hex 00
  mem_entry WIDTH CE 08 02; hex 00 00 00 00 00 00 29 40   # 12.5
  mem_entry DAY C4 01 00; hex 00 00 00 80 2C B4 42 41     # day 2451545
  mem_entry ON CC 01 00; hex 54
  hex 1A
} > fuzz_restore/colors.mem
{ mem_entry CUT C3 20 00; printf 'short'; } > fuzz_restore/cut.mem

# terminal bytes (the first byte is the Escape delay)
k() { printf '\x19'; printf "$1"; }
k 'abc\r\x7f' > fuzz_key_decoder/plain
k '\x1b[A\x1b[1;5D\x1bOP\x1b[15~\x1b[2;3~' > fuzz_key_decoder/cursor_and_function
k '\x1b\x1bx\x1b[[A\x1bO5Q\x1bOj' > fuzz_key_decoder/escapes
k '\xc3\xa9\xe2\x94\x80\xf0\x9f\x98\x80' > fuzz_key_decoder/utf8

# line moves: count, moves (0 line, 1 back, 2 top, 3 bottom, 4 seek), repeat, text
lines() { printf "\\x$(printf %02x $((${#1} / 4)))"; printf "$1"; printf "$2"; printf "$3"; }
lines '\x00\x00\x00\x01\x01\x01\x03\x01' '\x00' 'AB\r\n\r\nCD\r\n' > fuzz_line_reader/example
lines '\x00\x00\x00\x00\x04\x01\x09\x01' '\x03' 'A\nB\r\nCD\rEF\r\n\x00GH\r\n' > fuzz_line_reader/quirks
