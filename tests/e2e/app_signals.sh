# The full screen and its signals: SIGPIPE is ignored (a write to a closed pipe is only a
# failed write), and a signal whose default would end the program, such as SIGUSR1, ends it
# through the quit operation: 128 + N, the terminal restored.
source "$(dirname "$0")/lib.sh" "$1"

e2e_table SALES.DBF "NAME C 10" -- "Smith"
e2e_start
e2e_wait "[ Pick a File ]"
pid=$(e2e_pid)
kill -PIPE "$pid"
e2e_keys Enter
e2e_wait "Make SALES.ASC from SALES.DBF?"
[ ! -f "$E2E_ROOT/status" ] || e2e_fail "SIGPIPE ended the program: status $(cat "$E2E_ROOT/status")"
kill -USR1 "$pid"
[ "$(e2e_exited)" = 138 ] || e2e_fail "exit status after SIGUSR1: $(cat "$E2E_ROOT/status")"
e2e_expect_restored
[ -z "$(find "$E2E_DIR" -name '.*.tmp')" ] || e2e_fail "a temporary file is left"
e2e_pass
