#!/bin/sh
# The reference for bench_grid_copy: the sqlite3 shell writing the same 100,000 rows by 10
# columns with .mode tabs, csv and insert, its time and peak RSS from /usr/bin/time.
# Usage: bench/grid_copy_compare.sh [path of bench_grid_copy]
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
sqlite3 "$dir/rows.db" <<'SQL'
CREATE TABLE orders (column_0 TEXT, column_1 INTEGER, column_2 TEXT, column_3 INTEGER, column_4 TEXT,
                     column_5 INTEGER, column_6 TEXT, column_7 INTEGER, column_8 TEXT, column_9 INTEGER);
WITH RECURSIVE r(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM r WHERE n < 99999)
INSERT INTO orders SELECT 'name, "' || n || '" O''Brien', n * 10 + 1, 'name, "' || n || '" O''Brien', n * 10 + 3,
  'name, "' || n || '" O''Brien', n * 10 + 5, 'name, "' || n || '" O''Brien', n * 10 + 7,
  'name, "' || n || '" O''Brien', n * 10 + 9 FROM r;
SQL
for mode in tabs csv "insert orders"; do
    printf '%s: ' "$mode"
    /usr/bin/time -f '%e s, %M KB peak RSS' sqlite3 -header -cmd ".mode $mode" "$dir/rows.db" \
        'SELECT * FROM orders' >"$dir/out" 2>"$dir/time" || true
    printf '%s, %s bytes\n' "$(tail -1 "$dir/time")" "$(wc -c <"$dir/out")"
done
if [ $# -ge 1 ]; then "$1"; fi
