#!/bin/sh
# The reference for bench_result_export: psql's \copy (SELECT ...) TO a file CSV HEADER of the same
# 1,000,000 rows by 10 columns, its time and peak RSS from /usr/bin/time. Needs a PostgreSQL
# server: PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE as psql reads them.
# Usage: bench/result_export_compare.sh [path of bench_result_export]
set -eu
out=$(mktemp)
trap 'rm -f "$out"' EXIT
query="SELECT 'name, \"' || n || '\" O''Brien' AS column_0, n * 10 + 1 AS column_1,
  'name, \"' || n || '\" O''Brien' AS column_2, n * 10 + 3 AS column_3, 'name, \"' || n || '\" O''Brien' AS column_4,
  n * 10 + 5 AS column_5, 'name, \"' || n || '\" O''Brien' AS column_6, n * 10 + 7 AS column_7,
  'name, \"' || n || '\" O''Brien' AS column_8, n * 10 + 9 AS column_9 FROM generate_series(0, 999999) AS n"
/usr/bin/time -f '%e s, %M KB peak RSS' psql -X -q -c "\\copy ($(echo "$query" | tr '\n' ' ')) TO '$out' CSV HEADER" 2>&1 | tail -1
printf 'psql \\copy CSV HEADER: %s bytes\n' "$(wc -c <"$out")"
if [ $# -ge 1 ]; then "$1"; fi
