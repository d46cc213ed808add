#pragma once

#include <QString>

/// Where the message store lies: an SQLite file or a PostgreSQL database, and the application folder.
class StoreLocation
{
public:
    enum class Engine { Sqlite, Postgres };

    /// Reads a store URL: a path to an SQLite file, or postgresql://USER:PASSWORD@HOST:PORT/DBNAME.
    /// Returns false with a reason when the URL cannot be used.
    static bool parse(const QString& url, StoreLocation* location, QString* error);

    /// The application folder, as an absolute path: the option, else $KELVRA_HOME, else
    /// $XDG_DATA_HOME/Kelvra (~/.local/share/Kelvra). Not created here: whatever writes there does.
    static QString resolveDataDir(const QString& option);
    /// Creates the application folder when missing; false with a reason when it cannot be.
    static bool makeDataDir(const QString& dataDir, QString* error);

    /// The store URL: the option, else $KELVRA_STORE, else SMSDB.db in the application folder.
    static QString resolveStoreUrl(const QString& option, const QString& dataDir);

    /// The store that the options name (see resolveStoreUrl), ready to open: an SQLite store kept in
    /// the application folder gets the folder made; any other store leaves it alone. False with a
    /// reason when the URL cannot be used or the folder cannot be made.
    static bool resolve(const QString& storeOption, const QString& dataDir, StoreLocation* location,
                        QString* error);

    Engine engine() const { return m_engine; }
    QString sqlitePath() const { return m_sqlitePath; }
    QString host() const { return m_host; }
    int port() const { return m_port; }
    QString userName() const { return m_userName; }
    QString password() const { return m_password; }
    QString databaseName() const { return m_databaseName; }

    /// The store as a person reads it, without any password.
    QString displayName() const;

private:
    Engine m_engine = Engine::Sqlite;
    QString m_sqlitePath;
    QString m_host;
    int m_port = 5432;
    QString m_userName;
    QString m_password;
    QString m_databaseName;
};
