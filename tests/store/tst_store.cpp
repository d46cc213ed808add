#include "CashTradeTable.h"
#include "ClientTable.h"
#include "MessageQueueTable.h"
#include "Schema.h"
#include "SettingsRows.h"
#include "Store.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QSqlRecord>
#include <QTest>

namespace {

QVariant scalar(const Store& store, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery query = store.exec(sql, values);
    return query.next() ? query.value(0) : QVariant();
}

int count(const Store& store, const QString& sql, const QVariantList& values = {})
{
    return scalar(store, sql, values).toInt();
}

// Makes the store refuse every queue row for this number, as a failing disk or constraint would.
void refuseNumber(const Store& store, const QString& number)
{
    if (store.engine() == Store::Engine::Sqlite) {
        store.exec(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON MessageQueue WHEN NEW.MobileNo = '%1' "
                           "BEGIN SELECT RAISE(ABORT, 'row refused'); END")
                .arg(number));
    } else {
        store.exec(
            QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "IF NEW.MobileNo = '%1' THEN RAISE EXCEPTION 'row refused'; END IF; RETURN NEW; "
                           "END $$")
                .arg(number));
        store.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON MessageQueue FOR EACH ROW EXECUTE "
                                  "FUNCTION refuse()"));
    }
}

std::vector<QueuedMessage> messages(int n, const QString& failingNumber = {}, int failingAt = -1)
{
    std::vector<QueuedMessage> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(
            {i == failingAt ? failingNumber : QStringLiteral("98%1").arg(i, 8, 10, QLatin1Char('0')),
             QStringLiteral("text %1").arg(i), QStringLiteral("admin"), 7, QStringLiteral("BSE"),
             QStringLiteral("BROKER")});
    return rows;
}

} // namespace

/// The message store on the engine the suite runs on: creation, defaults, case rules, views.
class TestStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newStoreHasDeliveredRows();
    void sqliteFileIsOwnerOnly();
    void reopenedStoreKeepsEverything();
    void newerSchemaIsRefused();
    void schemaTwoStoreTakesBatchNumbersPast32Bits();
    void unusableStoreIsReportedWithItsReason_data();
    void unusableStoreIsReportedWithItsReason();
    void queueDefaults();
    void namesInAnyCase();
    void lookupsIgnoreLetterCase();
    void passwordsCompareExactly();
    void quotesAreStoredUnchanged();
    void dateOnlyValuesCompareWithReportDates();
    void readRowsGivesTextsAndLeavesTheConnectionReady();
    void cashQueriesGroupTrades_data();
    void cashQueriesGroupTrades();
    void commodityViewGivesFragments_data();
    void commodityViewGivesFragments();
    void stagingIsPrivateToEachConnection_data();
    void stagingIsPrivateToEachConnection();
    void stagingTransactions();
    void queueViews();
    void batchNumberFailures();
    void insertAllKeepsRowsBeforeAFailure_data();
    void insertAllKeepsRowsBeforeAFailure();
    void bulkWritesKeepEveryValueOrNone_data();
    void bulkWritesKeepEveryValueOrNone();
};

void TestStore::newStoreHasDeliveredRows()
{
    TestEnvironment env;
    auto store = env.openStore();
    QCOMPARE(store->schemaVersion(), Schema::kCurrentVersion);
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM config")), 1);
    QCOMPARE(count(*store, QStringLiteral("SELECT batchno FROM config")), 1);

    QSqlQuery proxy = store->exec(QStringLiteral("SELECT * FROM proxyconfig"));
    QVERIFY(proxy.next());
    QCOMPARE(proxy.value(QStringLiteral("FileType")).toString(), QStringLiteral("ODIN"));
    QVERIFY(!proxy.value(QStringLiteral("SuperUser")).toString().isEmpty());
    QCOMPARE(proxy.value(QStringLiteral("useproxy")).toString(), QStringLiteral("N"));
    for (const char* column : {"smsuser", "smspass", "kelvraip", "inpath", "outpath", "kelvraport"})
        QVERIFY2(!proxy.value(QString::fromLatin1(column)).isNull(), column);
    QVERIFY(!proxy.next());

    QSqlQuery positions = store->exec(QStringLiteral("SELECT * FROM bnfconfigure ORDER BY cd"));
    QStringList keys;
    while (positions.next()) {
        keys << positions.value(0).toString();
        QCOMPARE(positions.record().count(), 9);
    }
    QCOMPARE(keys, (QStringList{"B", "C", "D", "F", "N"}));
    QCOMPARE(count(*store, QStringLiteral("SELECT clientcode FROM bnfconfigure WHERE cd = 'B'")), 8);

    QSqlQuery orion = store->exec(QStringLiteral("SELECT * FROM bnfOrion ORDER BY Exchange"));
    QVERIFY(orion.next());
    QCOMPARE(orion.record().count(), 14);
    QCOMPARE(orion.value(QStringLiteral("Exchange")).toString(), QStringLiteral("B"));
    QVERIFY(orion.next());
    QCOMPARE(orion.value(QStringLiteral("Exchange")).toString(), QStringLiteral("N"));

    QSqlQuery admin = store->exec(QStringLiteral("SELECT username, userpass, todel FROM UserMaster"));
    QVERIFY(admin.next());
    QCOMPARE(admin.value(0).toString(), QStringLiteral("admin"));
    QCOMPARE(admin.value(1).toString().size(), 5);
    QVERIFY(admin.value(1).toString() == admin.value(1).toString().toLower());
    QCOMPARE(admin.value(2).toString(), QStringLiteral("N"));
    QVERIFY(!admin.next());

    for (const char* table : {"MessageQueue", "ClientMaster", "bsetrade", "nsetrade", "future", "commodity",
                              "ncdex", "TempMessage", "MessageMaster"})
        QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))), 0);
}

void TestStore::sqliteFileIsOwnerOnly()
{
    if (TestEnvironment::onPostgres())
        QSKIP("the file mode belongs to the SQLite store");
    TestEnvironment env;
    auto store = env.openStore();
    const QFile::Permissions permissions = QFile::permissions(env.storeUrl());
    QCOMPARE(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    QVERIFY(permissions & QFile::ReadOwner);
}

void TestStore::reopenedStoreKeepsEverything()
{
    TestEnvironment env;
    {
        auto store = env.openStore();
        MessageQueueTable(*store).insertAll(messages(3));
        store->exec(QStringLiteral("INSERT INTO ClientMaster (cName, cMobile, cdpinid) VALUES (?, ?, ?)"),
                    {QStringLiteral("Asha"), QStringLiteral("9812345678"), QStringLiteral("A1")});
        SettingsRows(*store).takeBatchNumber();
    }
    auto store = env.openStore();
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM MessageQueue")), 3);
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM ClientMaster")), 1);
    QCOMPARE(count(*store, QStringLiteral("SELECT batchno FROM config")), 2);
    // Delivered rows are written once, with the tables, never again.
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM config")), 1);
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM UserMaster")), 1);
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM bnfconfigure")), 5);
}

void TestStore::newerSchemaIsRefused()
{
    TestEnvironment env;
    {
        auto store = env.openStore();
        store->exec(QStringLiteral("UPDATE schema_version SET version = ?"), {Schema::kCurrentVersion + 1});
    }
    try {
        env.openStore();
        QFAIL("a store of a newer schema was opened");
    } catch (const StoreError& error) {
        QVERIFY2(error.message().contains(QLatin1String("newer version")), qPrintable(error.message()));
    }
}

void TestStore::schemaTwoStoreTakesBatchNumbersPast32Bits()
{
    TestEnvironment env;
    {
        // A store as schema 2 left it: 32-bit batch numbers on PostgreSQL, shown by the queue view.
        auto store = env.openStore();
        if (store->engine() == Store::Engine::Postgres) {
            store->exec(QStringLiteral("DROP VIEW v_messageQueue"));
            store->exec(QStringLiteral("ALTER TABLE MessageQueue ALTER COLUMN BatchNo TYPE INTEGER"));
            store->exec(QStringLiteral("ALTER TABLE config ALTER COLUMN batchno TYPE INTEGER"));
            store->exec(
                QStringLiteral("CREATE VIEW v_messageQueue AS SELECT nid, BatchNo FROM MessageQueue"));
        }
        store->exec(QStringLiteral("UPDATE schema_version SET version = 2"));
        MessageQueueTable(*store).insert(messages(1).front());
        store->exec(QStringLiteral("UPDATE config SET batchno = ?"), {2147483647});
    }
    auto store = env.openStore();
    QCOMPARE(store->schemaVersion(), Schema::kCurrentVersion);
    QCOMPARE(SettingsRows(*store).takeBatchNumber(), qint64(2147483647));
    const qint64 past = SettingsRows(*store).takeBatchNumber();
    QCOMPARE(past, qint64(2147483648));
    QueuedMessage message = messages(1).front();
    message.batchNo = past;
    MessageQueueTable(*store).insert(message);
    QCOMPARE(scalar(*store, QStringLiteral("SELECT MAX(BatchNo) FROM v_messageQueue")).toLongLong(), past);
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM MessageQueue")), 2);
}

void TestStore::unusableStoreIsReportedWithItsReason_data()
{
    QTest::addColumn<QString>("contents");
    QTest::addColumn<QString>("url");
    QTest::newRow("not a database") << QStringLiteral("this is a spreadsheet, not a store\n") << QString();
    QTest::newRow("no server") << QString() << QStringLiteral("postgresql://u:secret@127.0.0.1:1/none");
}

void TestStore::unusableStoreIsReportedWithItsReason()
{
    QFETCH(QString, contents);
    QFETCH(QString, url);
    TestEnvironment env;
    if (url.isEmpty()) {
        url = env.path(QStringLiteral("notastore.db"));
        QFile file(url);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents.toUtf8());
    }
    StoreLocation location;
    QString error;
    QVERIFY(StoreLocation::parse(url, &location, &error));
    try {
        Store::open(location);
        QFAIL("an unusable store was opened");
    } catch (const StoreError& failure) {
        QVERIFY2(failure.message().startsWith(QLatin1String("cannot open the message store ")),
                 qPrintable(failure.message()));
        QVERIFY(failure.message().contains(location.displayName()));
        QVERIFY2(!failure.message().contains(QLatin1String("secret")), "the password is shown");
    }
}

void TestStore::queueDefaults()
{
    TestEnvironment env;
    auto store = env.openStore();
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    MessageQueueTable(*store).insertAll(messages(2));
    MessageQueueTable(*store).insert(messages(1).front());
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    QSqlQuery rows =
        store->exec(QStringLiteral("SELECT nid, Status, QDateTime, DelDate FROM MessageQueue ORDER BY nid"));
    int previous = 0;
    int seen = 0;
    while (rows.next()) {
        ++seen;
        QVERIFY(rows.value(0).toInt() > previous);
        previous = rows.value(0).toInt();
        QCOMPARE(rows.value(1).toString(), QStringLiteral("Queued"));
        const QDateTime queued = Store::readDateTime(rows.value(2));
        QVERIFY2(queued >= before.addMSecs(-before.time().msec()) && queued <= after,
                 qPrintable(queued.toString(Qt::ISODate)));
        QVERIFY(rows.value(3).isNull());
    }
    QCOMPARE(seen, 3);
}

void TestStore::namesInAnyCase()
{
    TestEnvironment env;
    auto store = env.openStore();
    store->exec(
        QStringLiteral("insert into messagequeue (MOBILENO, message, UserName, batchno, APPID, superuser) "
                       "values (?, ?, ?, ?, ?, ?)"),
        {QStringLiteral("9812345678"), QStringLiteral("hello"), QStringLiteral("admin"), 1,
         QStringLiteral("BSE"), QStringLiteral("BROKER")});
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM Messagequeue WHERE Mobileno = ?"),
                   {QStringLiteral("9812345678")}),
             1);
    QSqlQuery query = store->exec(QStringLiteral("SELECT * FROM MESSAGEQUEUE"));
    QVERIFY(query.next());
    // Columns are found by name whatever case the engine reports them in.
    QCOMPARE(query.value(QStringLiteral("MobileNo")).toString(), QStringLiteral("9812345678"));
    QCOMPARE(query.value(QStringLiteral("mobileno")).toString(), QStringLiteral("9812345678"));
    QCOMPARE(query.value(QStringLiteral("STATUS")).toString(), QStringLiteral("Queued"));
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM BSE_QUERY")), 0);
}

void TestStore::lookupsIgnoreLetterCase()
{
    TestEnvironment env;
    auto store = env.openStore();
    store->exec(QStringLiteral("INSERT INTO ClientMaster (cName, cMobile, cdpinid) VALUES (?, ?, ?)"),
                {QStringLiteral("Asha Rao"), QStringLiteral("9812345678"), QStringLiteral("ab123")});
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM ClientMaster WHERE cdpinid = ?"),
                   {QStringLiteral("AB123")}),
             1);
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM ClientMaster WHERE cName LIKE ?"),
                   {QStringLiteral("asha%")}),
             1);
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM UserMaster WHERE username = ?"),
                   {QStringLiteral("ADMIN")}),
             1);

    // A user name differing only in case is the same user.
    QVERIFY_THROWS_EXCEPTION(
        StoreError, store->exec(QStringLiteral("INSERT INTO UserMaster VALUES (?, ?, ?)"),
                                {QStringLiteral("Admin"), QStringLiteral("x"), QStringLiteral("Y")}));

    // The commodity duplicate check: same number and text, whatever the case.
    MessageQueueTable(*store).insert(
        {QStringLiteral("9812345678"), QStringLiteral("Dear Asha, AB123: GOLD Buy 1@100.00, "),
         QStringLiteral("admin"), 1, QStringLiteral("MCX"), QStringLiteral("BROKER")});
    QCOMPARE(count(*store,
                   QStringLiteral("SELECT COUNT(*) FROM MessageQueue WHERE MobileNo = ? AND Message = ?"),
                   {QStringLiteral("9812345678"), QStringLiteral("DEAR ASHA, ab123: gold buy 1@100.00, ")}),
             1);

    // Staged trades join the client master without regard to case.
    store->exec(QStringLiteral("INSERT INTO bsetrade VALUES (?, ?, ?, ?, ?)"),
                {QStringLiteral("AB123"), QStringLiteral("TCS"), 3000.5, 10, QStringLiteral("B")});
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM bse_query WHERE clientcode = ?"),
                   {QStringLiteral("ab123")}),
             1);
}

void TestStore::passwordsCompareExactly()
{
    TestEnvironment env;
    auto store = env.openStore();
    const QString password = scalar(*store, QStringLiteral("SELECT userpass FROM UserMaster")).toString();
    QCOMPARE(count(*store,
                   QStringLiteral("SELECT COUNT(*) FROM UserMaster WHERE username = ? AND userpass = ?"),
                   {QStringLiteral("admin"), password}),
             1);
    QCOMPARE(count(*store,
                   QStringLiteral("SELECT COUNT(*) FROM UserMaster WHERE username = ? AND userpass = ?"),
                   {QStringLiteral("admin"), password.toUpper()}),
             0);
}

void TestStore::quotesAreStoredUnchanged()
{
    TestEnvironment env;
    auto store = env.openStore();
    const QString name = QStringLiteral("D'Souza'); DROP TABLE ClientMaster; --");
    store->exec(QStringLiteral("INSERT INTO ClientMaster (cName, cMobile, cdpinid) VALUES (?, ?, ?)"),
                {name, QStringLiteral("98'12"), QStringLiteral("O'NEIL")});
    store->exec(QStringLiteral("INSERT INTO UserMaster VALUES (?, ?, ?)"),
                {QStringLiteral("o'brien"), QStringLiteral("pa'ss"), QStringLiteral("Y")});
    QCOMPARE(scalar(*store, QStringLiteral("SELECT cName FROM ClientMaster WHERE cdpinid = ?"),
                    {QStringLiteral("o'neil")})
                 .toString(),
             name);
    QCOMPARE(scalar(*store, QStringLiteral("SELECT cMobile FROM ClientMaster")).toString(),
             QStringLiteral("98'12"));
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM UserMaster WHERE username = ?"),
                   {QStringLiteral("O'Brien")}),
             1);
}

void TestStore::readRowsGivesTextsAndLeavesTheConnectionReady()
{
    TestEnvironment env;
    auto store = env.openStore();
    const QString name = QStringLiteral("José Müller – ₹ \"what?\"");
    store->exec(
        QStringLiteral("INSERT INTO ClientMaster (cName, cMobile, cdpinid, cEmail) VALUES (?, ?, ?, NULL)"),
        {name, QStringLiteral("9876543210"), QStringLiteral("A001")});
    MessageQueueTable(*store).insertAll(messages(300));
    QList<QStringList> read;
    // A question mark inside a quoted text is no value to bind.
    store->readRows(QStringLiteral("SELECT cName, cMobile, cEmail, id FROM ClientMaster "
                                   "WHERE cName <> 'what?' AND cMobile = ?"),
                    {QStringLiteral("9876543210")}, [&read](std::span<const QByteArrayView> row) {
                        read.append(QStringList());
                        for (const QByteArrayView cell : row)
                            read.last() << QString::fromUtf8(cell);
                    });
    QCOMPARE(read.size(), 1);
    QCOMPARE(read[0].mid(0, 3), (QStringList{name, QStringLiteral("9876543210"), QString()}));
    QVERIFY(read[0][3].toInt() > 0);

    // A failed statement, and a reader that gives up part-way through, leave the connection ready.
    QVERIFY_THROWS_EXCEPTION(StoreError,
                             store->readRows(QStringLiteral("SELECT NoSuchColumn FROM MessageQueue"), {},
                                             [](std::span<const QByteArrayView>) {}));
    int taken = 0;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             store->readRows(QStringLiteral("SELECT nid FROM MessageQueue ORDER BY nid"), {},
                                             [&taken](std::span<const QByteArrayView>) {
                                                 if (++taken == 2)
                                                     throw std::runtime_error("enough");
                                             }));
    QCOMPARE(taken, 2);
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM MessageQueue")), 300);
}

void TestStore::dateOnlyValuesCompareWithReportDates()
{
    TestEnvironment env;
    auto store = env.openStore();
    const QDate day(2026, 3, 14);
    MessageQueueTable(*store).insertAll(messages(3));
    // As the dispatch server records a sent message: the day alone, and the time of day apart.
    store->exec(
        QStringLiteral("UPDATE MessageQueue SET Status = 'Sent', QDateTime = ?, DelDate = ? WHERE nid IN "
                       "(SELECT nid FROM MessageQueue ORDER BY nid LIMIT 2)"),
        {store->dateValue(day), store->dateTimeValue(QDateTime(QDate(1899, 12, 30), QTime(23, 59, 58)))});
    store->exec(QStringLiteral("UPDATE MessageQueue SET QDateTime = ? WHERE Status = 'Queued'"),
                {store->dateTimeValue(QDateTime(day, QTime(9, 30)))});

    const QString report =
        QStringLiteral("SELECT COUNT(*) FROM MessageQueue WHERE QDateTime >= ? AND QDateTime <= ? "
                       "AND Status = 'Sent'");
    QCOMPARE(count(*store, report, {store->dateValue(day), store->dateValue(day)}), 2);
    QCOMPARE(count(*store, report, {store->dateValue(day.addDays(1)), store->dateValue(day.addDays(1))}), 0);
    QCOMPARE(count(*store, report, {store->dateValue(day.addDays(1)), store->dateValue(day)}), 0);
    // A time of day on that date lies after the date itself, as in the original store.
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM MessageQueue WHERE QDateTime <= ?"),
                   {store->dateValue(day)}),
             2);
    QCOMPARE(Store::readDateTime(
                 scalar(*store, QStringLiteral("SELECT QDateTime FROM MessageQueue WHERE Status = 'Sent'"))),
             day.startOfDay());

    // The daily count groups sent messages by day.
    QSqlQuery perDay = store->exec(QStringLiteral("SELECT COUNT(MobileNo), QDateTime FROM MessageQueue WHERE "
                                                  "Status = 'Sent' GROUP BY QDateTime"));
    QVERIFY(perDay.next());
    QCOMPARE(perDay.value(0).toInt(), 2);
    QVERIFY(!perDay.next());
}

// The stored queries over the shared staging tables and over a desk connection's own.
void addStagingRows()
{
    QTest::addColumn<bool>("privateStaging");
    QTest::newRow("shared") << false;
    QTest::newRow("private") << true;
}

void TestStore::cashQueriesGroupTrades_data()
{
    addStagingRows();
}

void TestStore::cashQueriesGroupTrades()
{
    QFETCH(bool, privateStaging);
    TestEnvironment env;
    auto store = env.openStore();
    if (privateStaging)
        store->openPrivateStaging();
    for (const char* table : {"bsetrade", "nsetrade"}) {
        const QString insert =
            QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?, ?)").arg(QLatin1String(table));
        store->exec(insert,
                    {QStringLiteral("C1"), QStringLiteral("RELIANCE"), 2450.50, 100, QStringLiteral("B")});
        store->exec(insert,
                    {QStringLiteral("c1"), QStringLiteral("RELIANCE"), 2452.50, 100, QStringLiteral("b")});
        store->exec(insert, {QStringLiteral("C1"), QStringLiteral("TCS"), 3001.25, 4, QStringLiteral("S")});
        store->exec(insert, {QStringLiteral("C2"), QStringLiteral("INFY"), 1500, 0, QStringLiteral("B")});

        const QString view = QString::fromLatin1(table) == QLatin1String("bsetrade")
                                 ? QStringLiteral("bse_query")
                                 : QStringLiteral("nse_query");
        QSqlQuery query = store->exec(QStringLiteral("SELECT * FROM %1 ORDER BY clientcode").arg(view));
        QSqlRecord record = query.record();
        const QStringList summary{"clientcode", "scriptname", "amount", "bs_stat", "tradecount", "avgrate"};
        for (int i = 0; i < summary.size(); ++i)
            QCOMPARE(record.fieldName(i).toLower(), summary.at(i));
        QVERIFY(record.indexOf(QStringLiteral("mymsg")) >= 0);

        QVERIFY(query.next());
        QCOMPARE(query.value(QStringLiteral("amount")).toString(), QStringLiteral("490300.00"));
        QCOMPARE(query.value(QStringLiteral("tradecount")).toInt(), 2);
        QCOMPARE(query.value(QStringLiteral("avgrate")).toString(), QStringLiteral("2451.50"));
        QCOMPARE(query.value(QStringLiteral("mymsg")).toString(), QStringLiteral("RELIANCE Buy 200@2451.50"));
        QVERIFY(query.next());
        QCOMPARE(query.value(QStringLiteral("mymsg")).toString(), QStringLiteral("TCS Sell 4@3001.25"));
        QVERIFY(query.next());
        // A quantity of 0 gives an average of 0, not a missing fragment.
        QCOMPARE(query.value(QStringLiteral("mymsg")).toString(), QStringLiteral("INFY Buy 0@0.00"));
        QVERIFY(!query.next());
    }
}

void TestStore::commodityViewGivesFragments_data()
{
    addStagingRows();
}

void TestStore::commodityViewGivesFragments()
{
    QFETCH(bool, privateStaging);
    TestEnvironment env;
    auto store = env.openStore();
    if (privateStaging)
        store->openPrivateStaging();
    for (const char* table : {"commodity", "ncdex"}) {
        const QString insert =
            QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?, ?, ?)").arg(QLatin1String(table));
        store->exec(insert, {QStringLiteral("M1"), QStringLiteral("GOLD"), 31250, 2, QStringLiteral("B"),
                             QStringLiteral("FEB")});
        store->exec(insert, {QStringLiteral("M1"), QStringLiteral("GOLD"), 31260, 2, QStringLiteral("B"),
                             QStringLiteral("FEB")});
        store->exec(insert, {QStringLiteral("M1"), QStringLiteral("SILVER"), 45000.5, 1, QStringLiteral("S"),
                             QStringLiteral("MAR")});
        const QString view = QString::fromLatin1(table) == QLatin1String("commodity")
                                 ? QStringLiteral("v_commodity")
                                 : QStringLiteral("v_ncdex");
        QSqlQuery query = store->exec(QStringLiteral("SELECT clid, mymsg FROM %1 WHERE clid = ?").arg(view),
                                      {QStringLiteral("m1")});
        QStringList fragments;
        while (query.next())
            fragments << query.value(1).toString();
        QCOMPARE(fragments, (QStringList{"GOLD FEB Buy 4@31255.00", "SILVER MAR Sell 1@45000.50"}));
    }
}

void TestStore::stagingIsPrivateToEachConnection_data()
{
    // Each row is named by its table.
    QTest::addColumn<QString>("view");
    QTest::addColumn<QVariantList>("row");
    const QVariantList cash{QString(), "TCS", 3000.5, 10, "B"};
    const QVariantList commodity{QString(), "GOLD", 31250, 2, "B", "FEB"};
    const QVariantList future{QString(), "NIFTY", 22000, 50, "S", "FEB", "CE", "22000", 1};
    const QVariantList message{QString(), "GOLD Buy 2@31250.00"};
    QTest::newRow("bsetrade") << QStringLiteral("bse_query") << cash;
    QTest::newRow("nsetrade") << QStringLiteral("nse_query") << cash;
    QTest::newRow("commodity") << QStringLiteral("v_commodity") << commodity;
    QTest::newRow("ncdex") << QStringLiteral("v_ncdex") << commodity;
    QTest::newRow("future") << QStringLiteral("future") << future;
    QTest::newRow("TempMessage") << QStringLiteral("TempMessage") << message;
}

void TestStore::stagingIsPrivateToEachConnection()
{
    const QString table = QString::fromLatin1(QTest::currentDataTag());
    QFETCH(QString, view);
    QFETCH(QVariantList, row);
    TestEnvironment env;
    auto first = env.openStore();
    auto second = env.openStore();
    auto server = env.openStore();
    first->openPrivateStaging();
    second->openPrivateStaging();

    // As a desk reads a trade file: empty the staging table, then stage the file's trades.
    const QStringList marks(row.size(), QStringLiteral("?"));
    // TempMessage numbers its rows itself; the trade tables are written positionally.
    const QString columns =
        table == QLatin1String("TempMessage") ? QStringLiteral(" (MobileNo, Message)") : QString();
    const auto stage = [&](const Store& store, const QString& code) {
        Transaction transaction(store, Transaction::Writes::PrivateStaging);
        store.exec(QStringLiteral("DELETE FROM %1").arg(table));
        row[0] = code;
        store.exec(QStringLiteral("INSERT INTO %1%2 VALUES (%3)").arg(table, columns, marks.join(u',')), row);
        transaction.commit();
    };
    const auto staged = [&](const Store& store) {
        QSqlQuery query = store.exec(QStringLiteral("SELECT * FROM %1").arg(view));
        QStringList codes;
        while (query.next())
            codes << query.value(table == QLatin1String("TempMessage") ? 1 : 0).toString();
        return codes;
    };
    stage(*first, QStringLiteral("A1"));
    stage(*second, QStringLiteral("B2"));
    // A second session on the same connection keeps what it staged.
    first->openPrivateStaging();
    QCOMPARE(staged(*first), QStringList{"A1"});
    QCOMPARE(staged(*second), QStringList{"B2"});
    // The dispatch server's connection, and the shared table, see none of it.
    QCOMPARE(staged(*server), QStringList());
}

void TestStore::stagingTransactions()
{
    TestEnvironment env;
    auto desk = env.openStore();
    auto server = env.openStore();
    desk->openPrivateStaging();
    const QVariantList trade{"A1", "TCS", 3000.5, 10, "B"};

    // Staging waits for no other program's write: the server holds the store's write lock meanwhile.
    Transaction held(*server);
    server->exec(QStringLiteral("UPDATE config SET batchno = batchno + 1"));
    {
        Transaction staging(*desk, Transaction::Writes::PrivateStaging);
        desk->exec(QStringLiteral("INSERT INTO bsetrade VALUES (?, ?, ?, ?, ?)"), trade);
        staging.commit();
    }
    held.commit();

    // A write transaction of the store (BEGIN IMMEDIATE on SQLite) takes in the staging tables too:
    // undone together, kept together.
    {
        Transaction both(*desk);
        desk->exec(QStringLiteral("DELETE FROM bsetrade"));
        MessageQueueTable(*desk).insert(messages(1).front());
    }
    QCOMPARE(count(*desk, QStringLiteral("SELECT COUNT(*) FROM bse_query")), 1);
    {
        Transaction both(*desk);
        desk->exec(QStringLiteral("DELETE FROM bsetrade"));
        MessageQueueTable(*desk).insert(messages(1).front());
        both.commit();
    }
    QCOMPARE(count(*desk, QStringLiteral("SELECT COUNT(*) FROM bse_query")), 0);
    QCOMPARE(count(*server, QStringLiteral("SELECT COUNT(*) FROM MessageQueue")), 1);

    // Transactions do not nest: a second one is refused and the first goes on whole.
    {
        Transaction outer(*desk);
        MessageQueueTable(*desk).insert(messages(1).front());
        QVERIFY_THROWS_EXCEPTION(StoreError, Transaction(*desk, Transaction::Writes::PrivateStaging));
        outer.commit();
    }
    QCOMPARE(count(*server, QStringLiteral("SELECT COUNT(*) FROM MessageQueue")), 2);
}

void TestStore::queueViews()
{
    TestEnvironment env;
    auto store = env.openStore();
    MessageQueueTable table(*store);
    table.insert({QStringLiteral("9800000001"), QStringLiteral("one"), QStringLiteral("admin"), 3,
                  QStringLiteral("BSE"), QStringLiteral("BROKER")});
    table.insert({QStringLiteral("9800000002"), QStringLiteral("two"), QStringLiteral("admin"), 3,
                  QStringLiteral("NSE"), QStringLiteral("BROKER")});
    table.insert({QStringLiteral("9800000003"), QStringLiteral("three"), QStringLiteral("ravi"), 4,
                  QStringLiteral("FUT"), QStringLiteral("BROKER")});
    store->exec(QStringLiteral("UPDATE MessageQueue SET Status = 'Sent' WHERE Message = 'two'"));

    QSqlQuery lengths = store->exec(QStringLiteral("SELECT * FROM v_QueueLen"));
    QStringList seen;
    while (lengths.next())
        seen << QStringLiteral("%1=%2").arg(lengths.value(0).toString(), lengths.value(1).toString());
    QCOMPARE(seen, (QStringList{"admin=1", "ravi=1"}));

    QSqlQuery waiting = store->exec(QStringLiteral("SELECT * FROM v_messageQueue WHERE username = ?"),
                                    {QStringLiteral("ADMIN")});
    QVERIFY(waiting.next());
    QVERIFY(waiting.record().count() >= 8);
    QVERIFY(waiting.value(0).toInt() > 0);
    QCOMPARE(waiting.value(1).toString(), QStringLiteral("9800000001"));
    QCOMPARE(waiting.value(3).toString(), QStringLiteral("one"));
    QVERIFY(Store::readDateTime(waiting.value(4)).isValid());
    QCOMPARE(waiting.value(5).toString(), QStringLiteral("BSE"));
    QVERIFY(!waiting.next());
}

void TestStore::batchNumberFailures()
{
    TestEnvironment env;
    auto store = env.openStore();
    store->exec(QStringLiteral("UPDATE config SET batchno = NULL"));
    QVERIFY_THROWS_EXCEPTION(StoreError, SettingsRows(*store).takeBatchNumber());
    store->exec(QStringLiteral("DELETE FROM config"));
    QVERIFY_THROWS_EXCEPTION(StoreError, SettingsRows(*store).takeBatchNumber());
    QVERIFY(SettingsRows(*store).startupSettings().has_value());
    store->exec(QStringLiteral("DELETE FROM proxyconfig"));
    QVERIFY(!SettingsRows(*store).startupSettings().has_value());
}

void TestStore::insertAllKeepsRowsBeforeAFailure_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("failingAt");
    QTest::newRow("first row") << 10 << 0;
    QTest::newRow("inside the first statement") << 10 << 6;
    QTest::newRow("after several statements") << 1300 << 1123;
}

void TestStore::insertAllKeepsRowsBeforeAFailure()
{
    QFETCH(int, total);
    QFETCH(int, failingAt);
    TestEnvironment env;
    auto store = env.openStore();
    refuseNumber(*store, QStringLiteral("0000000000"));
    try {
        MessageQueueTable(*store).insertAll(messages(total, QStringLiteral("0000000000"), failingAt));
        QFAIL("the refused row was queued");
    } catch (const QueueWriteError& error) {
        QCOMPARE(error.queued(), failingAt);
        QVERIFY2(error.message().contains(QLatin1String("row refused")), qPrintable(error.message()));
    }
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM MessageQueue")), failingAt);
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM MessageQueue WHERE Message = ?"),
                   {QStringLiteral("text %1").arg(failingAt - 1)}),
             failingAt > 0 ? 1 : 0);
    // The store is still usable afterwards.
    MessageQueueTable(*store).insertAll(messages(2));
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM MessageQueue")), failingAt + 2);
}

void TestStore::bulkWritesKeepEveryValueOrNone_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << QStringLiteral("D'Souza \"Ltd\"; --");
    QTest::newRow("tabs and line breaks") << QStringLiteral("a\tb\nc\r\nd\n");
    QTest::newRow("backslashes and copy markers") << QStringLiteral("\\N \\. C:\\ \\t\n\\.");
    QTest::newRow("non-ASCII") << QStringLiteral("José Müller – ₹ 1,100.00 नमस्ते 😀");
    QTest::newRow("blank") << QStringLiteral("");
}

// Queued texts, imported clients and staged trades go in through the engine's bulk path (COPY on
// PostgreSQL): every value arrives as given, or nothing of a refused write does.
void TestStore::bulkWritesKeepEveryValueOrNone()
{
    QFETCH(QString, text);
    TestEnvironment env;
    auto store = env.openStore();
    store->openPrivateStaging();
    const auto readBack = [&](const QString& sql) {
        QStringList values;
        store->readRows(sql, {}, [&values](std::span<const QByteArrayView> row) {
            for (const QByteArrayView cell : row)
                values << QString::fromUtf8(cell);
        });
        return values;
    };

    // A query still open through Qt holds the end of its results on the connection meanwhile.
    QSqlQuery open = store->exec(QStringLiteral("SELECT COUNT(*) FROM MessageQueue"));
    QVERIFY(open.next());
    std::vector<QueuedMessage> queued = messages(700);
    queued[650].message = text;
    queued[650].superUser = QString(); // NULL
    MessageQueueTable(*store).insertAll(queued);
    QCOMPARE(readBack(QStringLiteral("SELECT Message, COALESCE(SuperUser, 'null') FROM MessageQueue "
                                     "WHERE MobileNo = '9800000650'")),
             (QStringList{text, QStringLiteral("null")}));

    const QList<ClientTable::Outcome> outcomes =
        ClientTable(*store).insertNew({{0, text, QStringLiteral("98'1"), QStringLiteral("C\\1"), QString()},
                                       {0, QStringLiteral("two"), {}, QStringLiteral("c\\1 "), {}}});
    QCOMPARE(outcomes, (QList{ClientTable::Outcome::Added, ClientTable::Outcome::CodeRepeated}));
    QCOMPARE(readBack(QStringLiteral(
                 "SELECT cName, cMobile, cdpinid, COALESCE(cEmail, 'null') FROM ClientMaster")),
             (QStringList{text, QStringLiteral("98'1"), QStringLiteral("C\\1"), QStringLiteral("null")}));

    const CashTradeTable staging(*store, QStringLiteral("bsetrade"), QStringLiteral("bse_query"));
    {
        Transaction transaction(*store, Transaction::Writes::PrivateStaging);
        CashTradeTable::Writer writer(staging);
        writer.add({text, QStringLiteral("TCS\t"), QStringLiteral("3000.50"), 10, QStringLiteral("B")});
        writer.flush();
        transaction.commit();
    }
    QCOMPARE(staging.stagedRows(),
             (QList<QStringList>{{text, QStringLiteral("TCS\t"), QStringLiteral("3000.50"),
                                  QStringLiteral("10"), QStringLiteral("B")}}));

    // A write abandoned part-way (a reader that gives up, a file that ends in a failure) leaves the
    // staging as it was, and the connection ready for the next statement.
    try {
        Transaction transaction(*store, Transaction::Writes::PrivateStaging);
        staging.clear();
        CashTradeTable::Writer writer(staging);
        for (int i = 0; i < 50000; ++i)
            writer.add({QStringLiteral("A%1").arg(i), text, QStringLiteral("1.00"), 1, QStringLiteral("S")});
        throw StoreError(QStringLiteral("the read gave up"));
    } catch (const StoreError&) {
    }
    QCOMPARE(staging.stagedRows().size(), 1);

    // A row the store refuses in the middle of a copy: nothing of the write is queued.
    refuseNumber(*store, QStringLiteral("0000000000"));
    std::vector<QueuedMessage> refused = messages(3000, QStringLiteral("0000000000"), 2500);
    for (QueuedMessage& message : refused)
        message.message = QStringLiteral("again ") + message.message + text;
    QVERIFY_THROWS_EXCEPTION(QueueWriteError, MessageQueueTable(*store).insertNotQueuedOn(
                                                  refused, QDate::currentDate(), QStringLiteral("BSE")));
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM MessageQueue")), 700);
    refused.erase(refused.begin() + 2500);
    QCOMPARE(
        MessageQueueTable(*store).insertNotQueuedOn(refused, QDate::currentDate(), QStringLiteral("BSE")), 0);
    QCOMPARE(count(*store, QStringLiteral("SELECT COUNT(*) FROM MessageQueue")), 3699);
}

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
