#!/bin/sh
# A throwaway PostgreSQL cluster on a free loopback port for the ERP tests.
#   pg_cluster.sh start STATE SCHEMA   initdb, start, create database erp_template with SCHEMA
#   pg_cluster.sh stop STATE           stop the server and remove its folder
# STATE receives DIR=... and PORT=... lines.
set -eu
cmd=$1
state=$2

bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_owner() {
  # initdb and the server refuse to run as root.
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case $cmd in
start)
  schema=$3
  if [ -f "$state" ]; then "$0" stop "$state" || true; fi
  dir=$(mktemp -d "${TMPDIR:-/tmp}/erp-pg.XXXXXX")
  chmod 755 "$dir"
  if [ "$(id -u)" = 0 ]; then chown postgres:postgres "$dir"; fi
  as_owner "$bin/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log"; exit 1; }
  started=
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    port=$(shuf -i 20000-60999 -n 1)
    if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 120 \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c max_connections=60" start >/dev/null; then
      started=1
      break
    fi
  done
  if [ -z "$started" ]; then cat "$dir/server.log"; exit 1; fi
  printf 'DIR=%s\nPORT=%s\n' "$dir" "$port" >"$state"
  psql -q -X -h "$dir" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 -c "CREATE DATABASE erp_template"
  psql -q -X -h "$dir" -p "$port" -U postgres -d erp_template -v ON_ERROR_STOP=1 \
    -c "CREATE EXTENSION citext" -f "$schema"
  echo "PostgreSQL on 127.0.0.1:$port ($dir)"
  ;;
stop)
  [ -f "$state" ] || exit 0
  dir=$(sed -n 's/^DIR=//p' "$state")
  as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$dir" "$state"
  ;;
*)
  echo "usage: $0 start|stop STATE [SCHEMA]" >&2
  exit 2
  ;;
esac
