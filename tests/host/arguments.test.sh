# Arguments reach the command exactly as the page passed them, or the call
# is rejected: the outcomes are checked in the page, the rows that remain in
# the database file here.
set -euo pipefail
. "$HOST_TESTS_DIR/lib.sh"

"$HOST_RUN" "$HOST_TESTS_DIR/arguments_cases.js" >"$TEST_HOME/out" || {
  cat "$TEST_HOME/out"; fail "the cases did not pass in the page"; }

rows=$(sqlite3 "$DATABASE" "SELECT key || '=' || hex(value) FROM kv WHERE key LIKE 'arg%' ORDER BY key;")
expected="arg_extra=$(printf kept | xxd -p -u)
arg_pair=$(printf '\xf0\x9f\x98\x80 ok\x00end' | xxd -p -u)
arg_target=$(printf original | xxd -p -u)"
expect_eq "$rows" "$expected" "rows left by the cases"
# Only whole texts are stored, never one cut at a bad place.
expect_eq "$(sqlite3 "$DATABASE" "SELECT count(*) FROM kv WHERE key GLOB 'arg_target?*';")" 0 "keys cut short"
echo "arguments: ok"
