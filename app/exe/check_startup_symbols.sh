#!/bin/sh
# check_startup_symbols.sh EXECUTABLE LIST: warns (never fails the build) when
# many functions of the start-function list no longer exist in the linked
# executable: they were renamed or removed since scripts/startup-symbols last
# made the list, and the functions that replaced them now lie among the rest
# of the code. Functions that joined the start under new names are not seen
# here; only a profiled start (scripts/startup-symbols) finds those.
executable=$1
list=$2
nm --defined-only "$executable" 2>/dev/null | awk -v list="$list" '
  $2 ~ /^[tTwW]$/ { defined[$3] = 1 }
  END {
    while ((getline name < list) > 0) {
      if (name == "") continue
      listed++
      if (!(name in defined)) missing++
    }
    if (listed > 0 && missing * 10 > listed)
      printf "warning: %d of the %d functions in %s are gone from the " \
             "executable; run scripts/startup-symbols to make the list " \
             "again\n", missing, listed, list
  }'
exit 0
