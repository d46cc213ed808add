#include "StoreLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

bool StoreLocation::parse(const QString& url, StoreLocation* location, QString* error)
{
    const QString text = url.trimmed();
    if (text.isEmpty()) {
        *error = QStringLiteral("no store given");
        return false;
    }
    StoreLocation result;
    if (text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
        text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive)) {
        const QUrl parsed(text, QUrl::StrictMode);
        const QString database = parsed.path().mid(1);
        if (!parsed.isValid() || parsed.host().isEmpty() || database.isEmpty() || database.contains(u'/')) {
            *error =
                QStringLiteral("not a store URL of the form postgresql://USER:PASSWORD@HOST:PORT/DBNAME");
            return false;
        }
        result.m_engine = Engine::Postgres;
        result.m_host = parsed.host();
        result.m_port = parsed.port(5432);
        result.m_userName = parsed.userName(QUrl::FullyDecoded);
        result.m_password = parsed.password(QUrl::FullyDecoded);
        result.m_databaseName = QUrl::fromPercentEncoding(database.toUtf8());
    } else {
        result.m_engine = Engine::Sqlite;
        result.m_sqlitePath = QFileInfo(text).absoluteFilePath();
    }
    *location = result;
    return true;
}

QString StoreLocation::resolveDataDir(const QString& option)
{
    QString dir = option;
    if (dir.isEmpty())
        dir = qEnvironmentVariable("KELVRA_HOME");
    if (dir.isEmpty()) {
        QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        if (dataHome.isEmpty())
            dataHome = QDir::homePath() + QStringLiteral("/.local/share");
        dir = dataHome + QStringLiteral("/Kelvra");
    }
    return QFileInfo(dir).absoluteFilePath();
}

bool StoreLocation::makeDataDir(const QString& dataDir, QString* error)
{
    if (QDir().mkpath(dataDir))
        return true;
    *error = QStringLiteral("cannot create the application folder %1").arg(dataDir);
    return false;
}

QString StoreLocation::resolveStoreUrl(const QString& option, const QString& dataDir)
{
    if (!option.isEmpty())
        return option;
    const QString fromEnvironment = qEnvironmentVariable("KELVRA_STORE");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QDir(dataDir).filePath(QStringLiteral("SMSDB.db"));
}

bool StoreLocation::resolve(const QString& storeOption, const QString& dataDir, StoreLocation* location,
                            QString* error)
{
    QString reason;
    if (!parse(resolveStoreUrl(storeOption, dataDir), location, &reason)) {
        *error = QStringLiteral("cannot open the message store: %1").arg(reason);
        return false;
    }
    if (location->engine() == Engine::Sqlite &&
        QFileInfo(location->sqlitePath()).absolutePath() == QDir::cleanPath(dataDir))
        return makeDataDir(dataDir, error);
    return true;
}

QString StoreLocation::displayName() const
{
    if (m_engine == Engine::Sqlite)
        return m_sqlitePath;
    QString user = m_userName.isEmpty() ? QString() : m_userName + u'@';
    return QStringLiteral("postgresql://%1%2:%3/%4").arg(user, m_host).arg(m_port).arg(m_databaseName);
}
