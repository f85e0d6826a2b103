# The full screen's closing report, written again on standard error once the terminal is
# restored, holds a table's name in the shell's $'...' quoting: a name with the title and
# clear sequences neither sets the terminal's title nor clears it, and a name with a
# newline keeps the report on one line. Row 0 shows the names as the screen shows names.
source "$(dirname "$0")/lib.sh" "$1"

# open_held NAME: the table NAME, held by another program, picked in the list, so that its
# open fails ("open error ... (32)") and the retry question waits.
open_held() {
  e2e_table "$1" "NAME C 5" -- "Anna"
  exec 9<"$E2E_DIR/$1"
  flock -x 9
  e2e_start
  e2e_wait "[ Pick a File ]"
  e2e_keys Enter
  e2e_wait "Retry? (Y/N)"
}
release_table() { exec 9<&-; }

name=$'P\e]0;PWNED\a\e[2J.DBF'
open_held "$name"
# ESC and BEL as their glyphs, one cell each.
e2e_expect_at 0 0 "Proc QUARNEL1 line 35, open error P←]0;PWNED•←[2J.DBF (32)"
e2e_keys n
[ "$(e2e_exited)" = 1 ] || e2e_fail "exit status after No: $(cat "$E2E_ROOT/status")"
e2e_expect_restored
e2e_wait "Proc QUARNEL1 line 35, open error \$'P\\033]0;PWNED\\a\\033[2J.DBF' (32)"
title=$(e2e_tmux display-message -p -t e2e '#{pane_title}')
[ "$title" != PWNED ] || e2e_fail "the name set the terminal's title"
release_table

# A newline in the name: the report is one line, which pasted back into bash names the table.
e2e_fresh
name=$'NL\nfake.DBF'
open_held "$name"
e2e_expect_at 0 0 "Proc QUARNEL1 line 35, open error NL◙fake.DBF (32)"
e2e_keys n
[ "$(e2e_exited)" = 1 ] || e2e_fail "exit status after No: $(cat "$E2E_ROOT/status")"
line=$(e2e_screen | grep -F "Proc QUARNEL1 line 35, open error") || e2e_fail "no closing report"
[ "$line" = "Proc QUARNEL1 line 35, open error \$'NL\\nfake.DBF' (32)" ] || e2e_fail "closing report: $line"
quoted=${line#*open error }
quoted=${quoted% (32)}
[ "$(eval "printf %s $quoted")" = "$name" ] || e2e_fail "the quoted name does not paste back: $quoted"
release_table
e2e_pass
