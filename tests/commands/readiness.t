Databases that will not do are refused with a remedy, and one that is away is waited for.

  $ . "$TESTDIR/helpers.sh"
  $ refused 'check --dsn sqlite:new.db' 'backup b.db --dsn sqlite:new.db' 'copy --to sqlite:b.db --from sqlite:new.db'
  check --dsn sqlite:new.db:
  surva: there is no file "new.db"; see --dsn
  backup b.db --dsn sqlite:new.db:
  surva: there is no file "new.db"; see --dsn
  copy --to sqlite:b.db --from sqlite:new.db:
  surva: there is no file "new.db"; see --dsn
  $ refused 'anonymise --before 2024-01-31 --dsn sqlite:new.db'
  anonymise --before 2024-01-31 --dsn sqlite:new.db:
  surva: there is no file "new.db"; see --dsn
  $ ls *.db
  ls: cannot access '*.db': No such file or directory
  [2]
  $ echo 'Dear all, this is a letter and no database, and it is long enough to be read.' >letter
  $ sqlite3 other.db 'create table Recipe (Name)'
  $ cp other.db before.db
  $ refused 'init --dsn sqlite:'{none/new.db,.,letter,other.db}
  init --dsn sqlite:none/new.db:
  surva: "none/new.db": there is no folder "none"; make it
  init --dsn sqlite:.:
  surva: "." is a folder; name a file in it
  init --dsn sqlite:letter:
  surva: "letter" is no SQLite database; name another file
  init --dsn sqlite:other.db:
  surva: "other.db" is another program's database; give a new file with --dsn
  $ cmp other.db before.db
  $ for dsn in '' sqlite sqlite: mysql://x/y /var/lib/surva.db Postgresql://x; do surva init --dsn "$dsn"; done
  surva: the database is named sqlite:PATH or by a postgresql:// address
  surva: the database is named sqlite:PATH or by a postgresql:// address
  surva: the database is named sqlite:PATH or by a postgresql:// address
  surva: the database is named sqlite:PATH or by a postgresql:// address
  surva: the database is named sqlite:PATH or by a postgresql:// address
  surva: the database is named sqlite:PATH or by a postgresql:// address
  [2]

Nor is one of a later version touched, or one where others have tables of our names.

  $ surva init --dsn sqlite:later.db && sqlite3 later.db 'update SchemaVersion set Version=Version+1' && cp later.db before.db
  $ surva init --dsn sqlite:later.db
  surva: the database was made by a later version of surva; install that version
  [2]
  $ cmp later.db before.db
  $ make surva_foreign && psql -qd surva_foreign -c 'create table SURVAVERSION (Answer integer)'
  $ surva init --dsn postgresql:///surva_foreign
  surva: the database holds tables that surva did not make; give another --dsn or empty the database
  [2]
  $ psql -qAtd surva_foreign -c '\d'
  public|survaversion|table|postgres

An ordinary user needs no special rights in a database of his own, nor in another's where he may make schemas.

  $ make surva_own && make surva_lent && dropuser --if-exists surva_plain 2>/dev/null; createuser surva_plain
  $ psql -qc 'alter database surva_own owner to surva_plain' -c 'grant create on database surva_lent to surva_plain'
  $ for name in surva_own surva_lent; do
  >   for verb in init init check; do surva $verb --dsn postgresql://surva_plain@/$name; done
  >   psql -qAt -U surva_plain $name -c 'set search_path="$user", public, pg_catalog' -c "insert into Message (Message) values ('mine')" \
  >     -c "select Message from Message where Message like 'MI%' and month(now())>0"
  > done
  The configuration is fine. The database is sound.
  mine
  The configuration is fine. The database is sound.
  mine

  $ fits() { make surva_unfit "$@" && surva init --dsn postgresql:///surva_unfit; }
  $ fits -E LATIN1 --locale=C
  surva: the database "surva_unfit" keeps its texts in LATIN1, not in UTF8; make another with createdb -E UTF8 --locale=C.UTF-8 -T template0
  [2]
  $ fits -E SQL_ASCII --locale=C
  surva: the database "surva_unfit" keeps its texts in SQL_ASCII, not in UTF8; make another with createdb -E UTF8 --locale=C.UTF-8 -T template0
  [2]
  $ fits -E UTF8 --locale=C
  surva: the database "surva_unfit" has a locale without letters beyond ASCII, so that searches would find half; make another with createdb -E UTF8 --locale=C.UTF-8 -T template0
  [2]
  $ fits -E UTF8 --locale=C.UTF-8
  $ psql -qc 'alter database surva_unfit set default_transaction_read_only = on'
  $ refused 'init --dsn postgresql://'{/surva_unfit,/surva_nowhere,nobody_of_this_name@/surva_unfit} 2>&1 | sed 's/".*\.s\.PGSQL/"PGSQL/'
  init --dsn postgresql:///surva_unfit:
  surva: the database "surva_unfit" is read-only; see default_transaction_read_only of the database and the user
  init --dsn postgresql:///surva_nowhere:
  surva: PostgreSQL refuses: the server has no such database; make it with createdb -E UTF8 -T template0 (connection to server on socket "PGSQL.5432" failed: FATAL:  database "surva_nowhere" does not exist)
  init --dsn postgresql://nobody_of_this_name@/surva_unfit:
  surva: PostgreSQL refuses: the server has no such user; make him with createuser -P (connection to server on socket "PGSQL.5432" failed: FATAL:  role "nobody_of_this_name" does not exist)

No message tells a piece of a password.

  $ refused 'check --database-wait 0 --dsn postgresql://anna:'{geh/eim,geh@eim,geh?eim,geh%eim}@127.0.0.1:1/surva
  check --database-wait 0 --dsn postgresql://anna:geh/eim@127.0.0.1:1/surva:
  surva: the address in --dsn cannot be read; in user, password and database name write @ as %40, / as %2F, : as %3A, ? as %3F, % as %25; the port is a number; behind ? stand libpq's own words alone
  check --database-wait 0 --dsn postgresql://anna:geh@eim@127.0.0.1:1/surva:
  surva: the address in --dsn cannot be read; in user, password and database name write @ as %40, / as %2F, : as %3A, ? as %3F, % as %25; the port is a number; behind ? stand libpq's own words alone
  check --database-wait 0 --dsn postgresql://anna:geh?eim@127.0.0.1:1/surva:
  surva: the address in --dsn cannot be read; in user, password and database name write @ as %40, / as %2F, : as %3A, ? as %3F, % as %25; the port is a number; behind ? stand libpq's own words alone
  check --database-wait 0 --dsn postgresql://anna:geh%eim@127.0.0.1:1/surva:
  surva: the address in --dsn cannot be read; in user, password and database name write @ as %40, / as %2F, : as %3A, ? as %3F, % as %25; the port is a number; behind ? stand libpq's own words alone
  $ refused 'check --database-wait 0 --dsn postgresql://anna:'geheim{/surva,}
  check --database-wait 0 --dsn postgresql://anna:geheim/surva:
  surva: the address in --dsn cannot be read; in user, password and database name write @ as %40, / as %2F, : as %3A, ? as %3F, % as %25; the port is a number; behind ? stand libpq's own words alone
  check --database-wait 0 --dsn postgresql://anna:geheim:
  surva: the address in --dsn cannot be read; in user, password and database name write @ as %40, / as %2F, : as %3A, ? as %3F, % as %25; the port is a number; behind ? stand libpq's own words alone
  $ surva check --database-wait 0 --dsn postgresql://127.0.0.1:1,127.0.0.1:2/surva
  surva: PostgreSQL does not answer; start it, or see host and port in --dsn (connection to server at "127.0.0.1", port 1 failed: Connection refused; connection to server at "127.0.0.1", port 2 failed: Connection refused)
  [69]
  $ surva check --dsn postgresql://anna:geheim@127.0.0.1:1/surva --database-wait 0
  surva: PostgreSQL does not answer; start it, or see host and port in --dsn (connection to server at "127.0.0.1", port 1 failed: Connection refused)
  [69]

A server that is away is waited for: this one's socket comes when the waiting has begun. Told once, what it waits for.

  $ make surva_ready; mkdir run
  $ surva init --dsn "postgresql:///surva_ready?host=$PWD/run" --database-wait 60 2>told & waiting=$!
  $ comes "grep -q . told"
  $ ln -s $PGHOST/.s.PGSQL.5432 run
  $ wait $waiting
  $ sed 's/(.*//' told
  surva: waiting for PostgreSQL 

One that has only just started may refuse at first.

  $ cat >starting.py <<'END'
  > import os, socket
  > server = socket.socket(socket.AF_UNIX)
  > server.bind("run/starting")
  > server.listen()
  > os.replace("run/starting", "run/.s.PGSQL.5432")
  > visitor = server.accept()[0]
  > os.remove("run/.s.PGSQL.5432")
  > os.symlink(os.environ["PGHOST"] + "/.s.PGSQL.5432", "run/.s.PGSQL.5432")
  > visitor.sendall(b"E\0\0\0\x32SFATAL\0VFATAL\0C57P03\0Mthe database starts up\0\0")
  > END
  $ python3 starting.py & starting=$!
  $ comes '[ ! -L run/.s.PGSQL.5432 ]'
  $ surva check --dsn "postgresql:///surva_ready?host=$PWD/run" --database-wait 60
  The configuration is fine. The database is sound.
  $ wait $starting
