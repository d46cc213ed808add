#include "TestEnvironment.h"

#include "PostgresAdmin.h"
#include "Schema.h"
#include "Store.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>

namespace {

QString adminUrl()
{
    const QString url = qEnvironmentVariable("KELVRA_PG_URL");
    if (url.isEmpty())
        qFatal("the PostgreSQL run of the tests needs a server: run ./test, or set KELVRA_PG_URL to "
               "postgresql://USER:PASSWORD@HOST:PORT/DBNAME of a server where USER may create databases");
    return url;
}

void runAsAdmin(const QString& sql)
{
    RunOnPostgresServer(adminUrl(), sql);
}

bool withoutStore()
{
    return qEnvironmentVariable("KELVRA_TEST_ENGINE") == QLatin1String("none");
}

} // namespace

TestEnvironment::TestEnvironment()
{
    if (!m_dir.isValid())
        qFatal("cannot create a temporary folder");
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    QDir(m_dir.path()).mkpath(QStringLiteral("app"));
    qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toUtf8());
    // QSettings keeps the folder it found first; point it at this test's folder again.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path(QStringLiteral("config")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path(QStringLiteral("config")));
    qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toUtf8());
    qunsetenv("KELVRA_HOME");
    qunsetenv("KELVRA_STORE");
}

TestEnvironment::~TestEnvironment()
{
    for (const QString& database : std::as_const(m_databases))
        runAsAdmin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
}

bool TestEnvironment::onPostgres()
{
    return qEnvironmentVariable("KELVRA_TEST_ENGINE") == QLatin1String("postgres");
}

QString TestEnvironment::dataDir() const
{
    return path(QStringLiteral("app"));
}

QString TestEnvironment::path(const QString& name) const
{
    return QDir(m_dir.path()).filePath(name);
}

QString TestEnvironment::writeFile(const QString& name, const QByteArray& content) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

QString TestEnvironment::storeUrl()
{
    if (m_storeUrl.isEmpty())
        m_storeUrl = newStoreUrl();
    return m_storeUrl;
}

QString TestEnvironment::newStoreUrl()
{
    if (withoutStore())
        qFatal("this test is registered NO_STORE, yet asks for a store");
    if (!onPostgres()) {
        if (m_storeUrl.isEmpty())
            return QDir(dataDir()).filePath(QStringLiteral("SMSDB.db"));
        return QDir(dataDir()).filePath(QStringLiteral("store%1.db").arg(m_databases.size() + 2));
    }
    const QString database = QStringLiteral("kelvra_test_%1_%2")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QRandomGenerator::global()->generate64(), 0, 36);
    runAsAdmin(QStringLiteral("CREATE DATABASE %1").arg(database));
    m_databases << database;
    QUrl url(adminUrl());
    url.setPath(u'/' + database);
    return url.toString();
}

std::unique_ptr<Store> TestEnvironment::openStore()
{
    StoreLocation location;
    QString error;
    if (!StoreLocation::parse(storeUrl(), &location, &error))
        qFatal("bad test store URL: %s", qPrintable(error));
    return Store::open(location);
}

QProcessEnvironment TestEnvironment::processEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    environment.insert(QStringLiteral("KELVRA_HOME"), dataDir());
    if (!withoutStore())
        environment.insert(QStringLiteral("KELVRA_STORE"), storeUrl());
    return environment;
}

bool TestEnvironment::upgradeRestoresIndex(const QString& index, int versionBefore)
{
    {
        auto store = openStore();
        store->exec(QStringLiteral("DROP INDEX %1").arg(index));
        store->exec(QStringLiteral("UPDATE schema_version SET version = ?"), {versionBefore});
    }
    auto store = openStore();
    if (store->schemaVersion() != Schema::kCurrentVersion)
        return false;
    const QString existing =
        store->engine() == Store::Engine::Sqlite
            ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE lower(name) = ?")
            : QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE lower(indexname) = ?");
    QSqlQuery count = store->exec(existing, {index.toLower()});
    return count.next() && count.value(0).toInt() == 1;
}
