# A terminal smaller than 80 x 25 shows a notice in place of the screen, and keys typed
# meanwhile do nothing: they would answer a question nobody can see.
source "$(dirname "$0")/lib.sh" "$1"

e2e_table SALES.DBF "NAME C 10" -- "Smith"
e2e_start
e2e_wait "SALES.DBF"
e2e_keys Enter
e2e_wait "Make SALES.ASC from SALES.DBF?"

e2e_tmux resize-window -t e2e -x 70 -y 20
e2e_wait "needs at least 80x25"
e2e_keys Down Enter
sleep 0.3
e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait "Make SALES.ASC from SALES.DBF?"
[ -e "$E2E_DIR/SALES.ASC" ] && e2e_fail "a key typed behind the notice answered the question"

# The question is as it was, Yes first.
e2e_keys Enter
e2e_wait "[SALES.ASC]"
e2e_keys Escape
e2e_wait "[ Pick a File ]"
e2e_keys Escape
[ "$(e2e_exited)" = 0 ] || e2e_fail "exit status: $(cat "$E2E_ROOT/status")"
e2e_expect_restored
e2e_pass
