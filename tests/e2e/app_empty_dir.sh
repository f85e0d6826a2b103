# A directory without tables: a message, a key, and the normal end.
source "$(dirname "$0")/lib.sh" "$1"

echo "not a table" >"$E2E_DIR/README.TXT"
e2e_start
e2e_wait "This directory holds no .DBF tables."
e2e_wait "Press a key..."
e2e_keys x
[ "$(e2e_exited)" = 0 ] || e2e_fail "exit status: $(cat "$E2E_ROOT/status")"
e2e_expect_restored
e2e_pass
