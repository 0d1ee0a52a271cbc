#!/bin/sh
# Creates the demo's embedded ERP database: make_demo_db.sh FILE
set -eu
here=$(dirname "$0")
rm -f "$1"
cat "$here/sqlite.sql" "$here/demo_data.sql" | sqlite3 "$1"
