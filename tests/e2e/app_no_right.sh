# Right chooses the first table whatever is highlighted; No writes nothing and goes back
# to a picker where F1 works again.
source "$(dirname "$0")/lib.sh" "$1"

e2e_table ALPHA.DBF "NAME C 10" -- "a"
e2e_table BETA.DBF "NAME C 10" -- "b"
e2e_start
e2e_wait "BETA.DBF"
e2e_keys Down Right
e2e_wait "Make ALPHA.ASC from ALPHA.DBF?"

e2e_keys n
e2e_wait_gone "Make ALPHA.ASC"
e2e_wait "[ Pick a File ]"
ls "$E2E_DIR" | grep -qi '\.asc$' && e2e_fail "No wrote a file: $(ls "$E2E_DIR")"

e2e_keys F1
e2e_wait "Quarnel 1.0"
e2e_keys x
e2e_wait_gone "Quarnel 1.0"

e2e_keys Left
[ "$(e2e_exited)" = 0 ] || e2e_fail "exit status: $(cat "$E2E_ROOT/status")"
e2e_expect_restored
e2e_pass
