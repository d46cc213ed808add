#include "ProgramRun.h"
#include "Store.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {

ProgramRun brisant(const QStringList& arguments, const QProcessEnvironment& environment)
{
    return RunProgram(QStringLiteral(BRISANT_EXE), arguments, environment);
}

} // namespace

/// The desk program's command-line frame, run as the real executable.
class TestBrisantCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initStoreCreatesTheStoreWhereAsked();
    void initStoreOnTheTestEngine();
    void applicationFolderDefaults_data();
    void applicationFolderDefaults();
    void storeElsewhereMakesNoApplicationFolder_data();
    void storeElsewhereMakesNoApplicationFolder();
    void usageErrors_data();
    void usageErrors();
    void unusableStoreEndsWithOneLine();
    void helpListsTheCommands();
};

void TestBrisantCli::initStoreCreatesTheStoreWhereAsked()
{
    TestEnvironment env;
    QProcessEnvironment environment = env.processEnvironment();
    environment.remove(QStringLiteral("KELVRA_STORE"));
    const QString folder = env.path(QStringLiteral("office/app"));
    for (const QStringList& arguments :
         {QStringList{"--data-dir", folder, "init-store"}, QStringList{"init-store", "--data-dir", folder}}) {
        const ProgramRun run = brisant(arguments, environment);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QDir(folder).filePath(QStringLiteral("SMSDB.db")) + u'\n');
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("SMSDB.db"))));
    }
}

void TestBrisantCli::initStoreOnTheTestEngine()
{
    TestEnvironment env;
    const ProgramRun first = brisant(
        {QStringLiteral("--store"), env.storeUrl(), QStringLiteral("init-store")}, env.processEnvironment());
    QCOMPARE(first.err, QString());
    QCOMPARE(first.exitCode, 0);
    QVERIFY(!first.out.isEmpty());
    QVERIFY2(!first.out.contains(QLatin1String(":postgres@")), "the password is printed");
    // Through KELVRA_STORE, and a second time on the existing store.
    const ProgramRun second = brisant({QStringLiteral("init-store")}, env.processEnvironment());
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(second.out, first.out);
    auto store = env.openStore();
    QSqlQuery users = store->exec(QStringLiteral("SELECT COUNT(*) FROM UserMaster"));
    QVERIFY(users.next());
    QCOMPARE(users.value(0).toInt(), 1);
}

void TestBrisantCli::applicationFolderDefaults_data()
{
    QTest::addColumn<QString>("kelvraHome");
    QTest::addColumn<QString>("expectedFolder");
    QTest::newRow("KELVRA_HOME") << QStringLiteral("home") << QStringLiteral("home");
    QTest::newRow("XDG_DATA_HOME") << QString() << QStringLiteral("data/Kelvra");
}

void TestBrisantCli::applicationFolderDefaults()
{
    QFETCH(QString, kelvraHome);
    QFETCH(QString, expectedFolder);
    TestEnvironment env;
    QProcessEnvironment environment = env.processEnvironment();
    environment.remove(QStringLiteral("KELVRA_STORE"));
    environment.remove(QStringLiteral("KELVRA_HOME"));
    if (!kelvraHome.isEmpty())
        environment.insert(QStringLiteral("KELVRA_HOME"), env.path(kelvraHome));
    const ProgramRun run = brisant({QStringLiteral("init-store")}, environment);
    QCOMPARE(run.exitCode, 0);
    const QString expected = QDir(env.path(expectedFolder)).filePath(QStringLiteral("SMSDB.db"));
    QCOMPARE(run.out.trimmed(), expected);
    QVERIFY(QFileInfo::exists(expected));
}

void TestBrisantCli::storeElsewhereMakesNoApplicationFolder_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("brisant init-store") << QStringLiteral(BRISANT_EXE) << QStringList{"init-store"} << 0;
    // Both programs find the folder the same way; the server ends at once on a gateway that refuses.
    QTest::newRow("quaylink") << QStringLiteral(QUAYLINK_EXE)
                              << QStringList{"--headless", "--connect",   "--user",          "demo",
                                             "--password", "demo",        "--server",        "9",
                                             "--gateway",  "127.0.0.1:1", "--exit-when-idle"}
                              << 1;
}

void TestBrisantCli::storeElsewhereMakesNoApplicationFolder()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    TestEnvironment env;
    QProcessEnvironment environment = env.processEnvironment();
    environment.remove(QStringLiteral("KELVRA_STORE"));
    environment.remove(QStringLiteral("KELVRA_HOME"));
    const ProgramRun run =
        RunProgram(program, QStringList{"--store", env.storeUrl()} + arguments, environment);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(!QFileInfo::exists(env.path(QStringLiteral("data/Kelvra"))), qPrintable(run.err));
}

void TestBrisantCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown command") << QStringList{"sendall"} << QStringLiteral("unknown command 'sendall'");
    QTest::newRow("unknown option") << QStringList{"--colour", "init-store"} << QStringLiteral("colour");
    QTest::newRow("unknown command option")
        << QStringList{"init-store", "--force"} << QStringLiteral("force");
    QTest::newRow("missing value") << QStringList{"init-store", "--data-dir"} << QStringLiteral("data-dir");
    QTest::newRow("extra argument") << QStringList{"init-store", "now"} << QStringLiteral("no arguments");
}

void TestBrisantCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    TestEnvironment env;
    const ProgramRun run = brisant(arguments, env.processEnvironment());
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith(QLatin1String("brisant: ")), qPrintable(run.err));
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QVERIFY2(run.err.contains(QLatin1String("usage: brisant")), qPrintable(run.err));
}

void TestBrisantCli::unusableStoreEndsWithOneLine()
{
    TestEnvironment env;
    const QString notAStore = env.writeFile(QStringLiteral("notes.db"), QByteArray(4096, 'x'));
    for (const QString& url : {notAStore, QStringLiteral("postgresql://u:hidden@127.0.0.1:1/none"),
                               QStringLiteral("postgresql://nohost")}) {
        const ProgramRun run =
            brisant({QStringLiteral("--store"), url, QStringLiteral("init-store")}, env.processEnvironment());
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err.count(u'\n'), 1);
        QVERIFY2(run.err.startsWith(QLatin1String("brisant: cannot open the message store")),
                 qPrintable(run.err));
        QVERIFY(!run.err.contains(QLatin1String("hidden")));
    }
}

void TestBrisantCli::helpListsTheCommands()
{
    TestEnvironment env;
    const ProgramRun run = brisant({QStringLiteral("--help")}, env.processEnvironment());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.contains(QLatin1String("init-store")));
    QCOMPARE(run.err, QString());
}

QTEST_GUILESS_MAIN(TestBrisantCli)
#include "tst_brisant_cli.moc"
