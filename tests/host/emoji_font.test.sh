# The new-page popup and the help show "📄": without a font covering it the
# sign is drawn as an empty box.
source "$HOST_TESTS_DIR/lib.sh"

fonts=$(fc-list ':charset=1f4c4' family)
[ -n "$fonts" ] || fail "no installed font covers U+1F4C4 (the page sign of the popup and the help)"
echo "fonts covering U+1F4C4: $fonts"
