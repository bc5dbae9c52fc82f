# The search results' dates equal toLocaleString under other languages and
# time zones too (digits, calendars, 12- and 24-hour clocks, offsets).
source "$HOST_TESTS_DIR/lib.sh"
for setting in "de_DE.UTF-8 Europe/Berlin" "ar_EG.UTF-8 Africa/Cairo" "th_TH.UTF-8 Asia/Bangkok" \
    "ja_JP.UTF-8 Asia/Tokyo" "en_IN.UTF-8 Asia/Kolkata" "en_US.UTF-8 America/New_York"; do
  read -r language zone <<<"$setting"
  out=$(LANGUAGE= LC_ALL= LANG=$language TZ=$zone "$HOST_RUN" "$HOST_TESTS_DIR/search_dates.host.js") \
    || fail "dates under $language in $zone"
  echo "$language $zone: $out"
done
