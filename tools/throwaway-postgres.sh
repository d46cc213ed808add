#!/usr/bin/env bash
# A throw-away PostgreSQL server on a free loopback port, for the test suite and the benchmarks.
# Source this file, then: pg_throwaway_start (sets KELVRA_PG_URL) ... pg_throwaway_stop.
# As root the server runs as the postgres user, which PostgreSQL requires.

pg_throwaway_bin() {
    local dir
    dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    [ -n "$dir" ] || { echo "PostgreSQL server binaries not found (Debian package postgresql)" >&2; return 1; }
    echo "$dir"
}

# A port that is probably free; pg_throwaway_start tries again when it is not.
pg_throwaway_free_port() {
    echo $((20000 + RANDOM % 40000))
}

pg_throwaway_as_owner() {
    if [ "$(id -u)" = 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

pg_throwaway_start() {
    local bin port
    bin=$(pg_throwaway_bin) || return 1
    PG_THROWAWAY_DIR=$(mktemp -d /tmp/kelvra-pg.XXXXXX)
    chmod 755 "$PG_THROWAWAY_DIR"
    [ "$(id -u)" = 0 ] && chown postgres "$PG_THROWAWAY_DIR"
    pg_throwaway_as_owner "$bin/initdb" -D "$PG_THROWAWAY_DIR/data" -A trust -U postgres -E UTF8 \
        --locale=C.UTF-8 >"$PG_THROWAWAY_DIR/initdb.log" 2>&1 \
        || { cat "$PG_THROWAWAY_DIR/initdb.log" >&2; return 1; }
    for attempt in 1 2 3 4 5; do
        port=$(pg_throwaway_free_port)
        if pg_throwaway_as_owner "$bin/pg_ctl" -D "$PG_THROWAWAY_DIR/data" -l "$PG_THROWAWAY_DIR/server.log" -w \
            -o "-p $port -k $PG_THROWAWAY_DIR -c listen_addresses=127.0.0.1 -c max_connections=200 ${PG_THROWAWAY_OPTIONS:-}" \
            start >/dev/null; then
            export KELVRA_PG_URL="postgresql://postgres:postgres@127.0.0.1:$port/postgres"
            PG_THROWAWAY_BINDIR=$bin
            return 0
        fi
    done
    cat "$PG_THROWAWAY_DIR/server.log" >&2
    return 1
}

pg_throwaway_stop() {
    [ -n "${PG_THROWAWAY_DIR:-}" ] || return 0
    pg_throwaway_as_owner "$PG_THROWAWAY_BINDIR/pg_ctl" -D "$PG_THROWAWAY_DIR/data" -m immediate stop \
        >/dev/null 2>&1 || true
    rm -rf "$PG_THROWAWAY_DIR"
    PG_THROWAWAY_DIR=
}
