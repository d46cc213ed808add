#pragma once

#include <QString>

/// Runs a statement as the administrator of the PostgreSQL server that adminUrl names, around any
/// store: databases can be neither created in a transaction nor prepared. Ends the program on failure.
void RunOnPostgresServer(const QString& adminUrl, const QString& sql);

/// A PostgreSQL server of one test's own, which the test may restart or stop for a while: started by
/// tools/throwaway-postgres.sh apart from the suite's server, removed with this object.
class OwnPostgresServer
{
public:
    OwnPostgresServer();
    ~OwnPostgresServer();

    OwnPostgresServer(const OwnPostgresServer&) = delete;
    OwnPostgresServer& operator=(const OwnPostgresServer&) = delete;

    /// Empty once the server runs; else why it did not start.
    QString error() const { return m_error; }
    /// postgresql://postgres:postgres@127.0.0.1:PORT/postgres
    QString url() const { return m_url; }

    /// Restarts the server as pg_ctl restart does (every connection dropped); with downMs, stops it,
    /// waits that long and starts it again on the same port. True once it answers again.
    bool restart(int downMs = 0);

private:
    bool run(const QString& commands, QString* out = nullptr);

    QString m_url;
    QString m_dir;
    QString m_bin;
    QString m_error;
};
