# Names in UTF-8 on the screen: the list, the question and the viewer's title show their
# letters (a small square for a character with no glyph), long ones shortened in the
# middle so that no box leaves the screen; the files written keep the names' bytes.
source "$(dirname "$0")/lib.sh" "$1"

long="Kundenübersicht_Quartalsberichte_Nord_Süd_xxxxxxxxxxxxxxxxxxx_2024"  # 70 with .DBF
e2e_table "Kundenübersicht.DBF" "NAME C 5" -- "Anna"
e2e_table "$long.DBF" "NAME C 5" -- "Ben"
e2e_table "客户.DBF" "NAME C 5" -- "Chen"
e2e_start
e2e_wait "[ Pick a File ]"
e2e_wait_stable
e2e_expect_at 11 30 "│Kundenübersicht.DBF│"
e2e_expect_at 12 30 "│Kundenübe»_2024.DBF│"
e2e_expect_at 13 30 "│■■.DBF             │"

e2e_keys Enter
e2e_wait "Make Kundenübersicht.ASC from Kundenübersicht.DBF?"
e2e_keys Enter
e2e_wait "[KUNDENüBERSICHT.ASC]"
e2e_expect_at 3 2 "┌─[KUNDENüBERSICHT.ASC]─"
e2e_expect_at 4 3 '"Anna"'
e2e_expect_file "$E2E_DIR/Kundenübersicht.ASC" '"Anna"\r\n\x1a'
e2e_keys Escape
e2e_wait_gone "[KUNDENüBERSICHT.ASC]"

# The long name: both names shortened alike, the box with its frame and its shadow on
# the screen (columns 2 to 79), the title whole in the viewer's frame.
e2e_wait "[ Pick a File ]"
e2e_keys Down Enter
e2e_wait "Make Kundenübersich»"
e2e_expect_at 11 2 "│ Make Kundenübersich»xxxxx_2024.ASC from Kundenübersich»xxxxx_2024.DBF?   │"
e2e_expect_at 9 2 "┌"
e2e_expect_at 14 77 "┘"
e2e_keys Enter
e2e_wait "_2024.ASC]"
e2e_expect_at 3 2 "┌─[KUNDENüBERSICHT_QUARTALSBERICHTE_NORD_SüD_XXXXXXXXXXXXXXXXXXX_2024.ASC]─┐"
e2e_expect_file "$E2E_DIR/$long.ASC" '"Ben"\r\n\x1a'
e2e_keys Escape
e2e_wait_gone "_2024.ASC]"

# A name outside code page 437: one square for each character it has no glyph for.
e2e_wait "[ Pick a File ]"
e2e_keys Down Down Enter
e2e_wait "Make ■■.ASC from ■■.DBF?"
e2e_keys Enter
e2e_wait "[■■.ASC]"
e2e_expect_file "$E2E_DIR/客户.ASC" '"Chen"\r\n\x1a'
e2e_keys Escape
e2e_wait "[ Pick a File ]"
e2e_keys Escape
[ "$(e2e_exited)" = 0 ] || e2e_fail "exit status: $(cat "$E2E_ROOT/status")"

# The batch names the file as it is, and a count of one takes the singular.
out=$(cd "$E2E_DIR" && "$E2E_PROG" 客户.DBF)
[ "$out" = "客户.ASC: 1 record" ] || e2e_fail "batch line: $out"
e2e_pass
