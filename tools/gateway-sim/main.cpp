#include "GatewaySimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

const char* const Details = R"(
Pages (on 127.0.0.1, names matched in any letter case):
  GET  /Quaylink/QuaylinkChk.asp   "Server Connected"
  GET  /Quaylink/Logonchk.asp      ?UserId&UserPassWord&IP: "logonyes||BALANCE" or "logonno||0"
  POST /Quaylink/PostDataZSM.ASP   ?ID&MsgLen&Status&Flag, body the chunk document: "done" after a
                                   chunk with Status 0, "complete" after the last chunk once the upload
                                   decodes; "Error: REASON" for anything invalid, which also fails the
                                   upload (ID and Flag name it) for good. An upload decodes when its
                                   joined hex is a zlib stream (header 789C) of windows-1252 records
                                   NUMBER CR LF TEXT CR LF, NUMBER 10 characters; a TEXT holding CR LF
                                   ends at the first CR LF followed by the end or by NUMBER CR LF
  Replies are HTTP 200 (error texts included); 405 for a wrong method, 404 for other pages.
  GET  /Quaylink/Debit.asp         ?UserId&UserPassWord&DebitSMS&Flnm: "Success" and the balance lowered
                                   when the password is qerlodnasti, the user known and DebitSMS a
                                   whole number not above the balance; "Fail" and nothing changed otherwise
  Query values are percent-decoded; "+" stays a plus sign.

Accounts file: one account per line, "user password balance" separated by blanks; blank lines and
lines starting with # are skipped; neither user nor password may hold a blank. Without --accounts
the one account is: demo demo 10000. Balances live in memory for the run.

Log (--log, appended): one JSON object per line, a request's own events before its request line:
  {"event":"message","upload":FLAG,"user":ID,"number":NUMBER,"text":TEXT}   one per decoded message
  {"event":"upload","upload":FLAG,"user":ID,"chunks":N,"messages":N,"valid":true}
  {"event":"upload",...,"valid":false,"error":REASON}                       a failed upload
  {"event":"debit","user":ID,"count":N,"flnm":STAMP,"ok":BOOL,"balance":N,"upload":STAMP_NWM,
   "uploadMessages":N|null,"matches":BOOL}                                    matches: the upload
                                   STAMP_NWM of that user is complete and holds DebitSMS messages
  {"event":"request","n":N,"method":M,"page":FILE,"target":PATH?QUERY,"query":{KEY:VALUE},
   "bodyLength":N,"status":HTTP,"reply":TEXT,"delayMs":N}                   ("dropped":true instead
                                   of status, reply and delayMs for a dropped request; page "" if
                                   unknown); delayMs: the wait before the reply's status line
  {"event":"lock","page":FILE,"n":K,"ms":N}    the store lock taken as request K to FILE arrived
  {"event":"lock",...,"error":TEXT}            the lock not had within 2 s; the request goes on unlocked
  {"event":"unlock"}                           the lock released ("error":TEXT if the rollback failed)

Faults: requests are counted per page from 1 over the whole run, dropped and refused ones included.
PAGE is a page's file name or one of check, login, chunk, debit. An HTTP client may resend a
request once when its kept-alive connection closes unanswered: that resend is the page's next request.

Network: a request is handled at once; its reply (404 included) then waits delayMs = --delay-ms (on
the delayed pages) + --latency-ms + an offset drawn evenly from -J to +J (--jitter-ms), the last two
together not below 0. A --late reply waits its MS instead. The offsets come from --seed alone, one per
answered request in the order the requests arrive: one seed, one sequence of delays. With
--split-reply-ms the body follows the status line and headers N ms later. Requests on one connection
are answered in order, so a waiting reply holds back the ones behind it. A reply due after its client
has closed the connection is dropped without a word.

Store lock (--lock-store URL --lock-at PAGE[:K] --lock-ms N, all three): the store, an SQLite path or
postgresql://USER:PASSWORD@HOST:PORT/DB, is opened at start-up (its tables made if missing). When a
request to PAGE arrives (every one, or the K-th only), before it is handled, gateway-sim takes a write
lock as another program's long transaction would: BEGIN EXCLUSIVE on SQLite, LOCK TABLE MessageQueue
IN EXCLUSIVE MODE on PostgreSQL. Other writers wait for it; readers go on. It is rolled back N ms
after the reply is out in full (or the request dropped, or its client gone); a request that matches
while it is held keeps it N ms past its own reply. gateway-sim waits at most 2 s for another program's
lock, and every connection waits with it.
)";

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

int usageError(const QCommandLineParser& parser, const QString& message)
{
    std::fprintf(stderr, "gateway-sim: %s\n\n%s", qPrintable(message), qPrintable(parser.helpText()));
    return 2;
}

std::optional<int> milliseconds(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= 0 ? std::optional<int>(value) : std::nullopt;
}

// PAGE or PAGE:K with K from 1; K is 0 for every request to the page.
std::optional<std::pair<GatewayPage, qint64>> pageRequest(const QString& text)
{
    const qsizetype colon = text.indexOf(u':');
    const std::optional<GatewayPage> page = GatewaySimulator::pageByName(text.left(colon));
    if (!page)
        return std::nullopt;
    if (colon < 0)
        return std::pair(*page, qint64(0));
    bool ok = false;
    const qint64 k = text.mid(colon + 1).toLongLong(&ok);
    if (!ok || k < 1)
        return std::nullopt;
    return std::pair(*page, k);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("gateway-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local SMS gateway for demos and tests."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("show this help"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("show the version"));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("port on 127.0.0.1; 0 picks a free one (default 0). The first "
                       "line on stdout is \"listening on 127.0.0.1:PORT\"."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption accounts(QStringLiteral("accounts"), QStringLiteral("accounts file (see below)"),
                                      QStringLiteral("FILE"));
    const QCommandLineOption logFile(QStringLiteral("log"), QStringLiteral("JSON-lines log (see below)"),
                                     QStringLiteral("FILE"));
    const QCommandLineOption refuseChunk(
        QStringLiteral("refuse-chunk"),
        QStringLiteral("answer the K-th chunk request of the run with an error text; it fails its upload. "
                       "May be repeated."),
        QStringLiteral("K"));
    const QCommandLineOption replyCase(
        QStringLiteral("reply-case"),
        QStringLiteral("answer the chunks DONE/COMPLETE (upper) or Done/Complete "
                       "(capitalised) instead of done/complete"),
        QStringLiteral("upper|capitalised"));
    const QCommandLineOption replySuffix(QStringLiteral("reply-suffix"),
                                         QStringLiteral("append TEXT to every done and complete reply"),
                                         QStringLiteral("TEXT"));
    const QCommandLineOption delay(
        QStringLiteral("delay-ms"),
        QStringLiteral("wait N ms before every reply (a request is handled at once; "
                       "only its reply waits)"),
        QStringLiteral("N"));
    const QCommandLineOption delayPage(QStringLiteral("delay-page"),
                                       QStringLiteral("delay only the replies of PAGE"),
                                       QStringLiteral("PAGE"));
    const QCommandLineOption drop(
        QStringLiteral("drop-connection"),
        QStringLiteral("close the connection without a reply on every request to PAGE, or on its K-th only; "
                       "a dropped request has no effect. May be repeated for other pages."),
        QStringLiteral("PAGE[:K]"));
    const QCommandLineOption checkReply(QStringLiteral("check-reply"),
                                        QStringLiteral("answer the check page with TEXT"),
                                        QStringLiteral("TEXT"));
    const QCommandLineOption loginReply(QStringLiteral("login-reply"),
                                        QStringLiteral("answer every login with TEXT"),
                                        QStringLiteral("TEXT"));
    const QCommandLineOption debitReply(
        QStringLiteral("debit-reply"),
        QStringLiteral("answer every debit with TEXT; the debit itself still happens as usual"),
        QStringLiteral("TEXT"));
    const QCommandLineOption latency(
        QStringLiteral("latency-ms"),
        QStringLiteral(
            "wait N ms before every reply of every page, on top of --delay-ms (see Network below)"),
        QStringLiteral("N"));
    const QCommandLineOption jitter(
        QStringLiteral("jitter-ms"),
        QStringLiteral("add to each reply's latency an offset drawn evenly from -J to +J ms; the two "
                       "together never go below 0"),
        QStringLiteral("J"));
    const QCommandLineOption seed(
        QStringLiteral("seed"),
        QStringLiteral("seed of the jitter (default 1): the same seed gives the same delays"),
        QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption splitReply(
        QStringLiteral("split-reply-ms"),
        QStringLiteral(
            "write every reply in two pieces: the status line and headers, then the body N ms later"),
        QStringLiteral("N"));
    const QCommandLineOption late(
        QStringLiteral("late"),
        QStringLiteral("handle the K-th request to PAGE at once but answer it only MS ms later, in place of "
                       "its other delays; a reply whose client has gone is dropped. May be repeated."),
        QStringLiteral("PAGE:K:MS"));
    const QCommandLineOption badReply(
        QStringLiteral("bad-reply"),
        QStringLiteral(
            "handle every request to PAGE, or its K-th only, as usual, then spoil its reply: KIND is "
            "an HTTP status from 100 to 599 (with an error page for body), empty (200, no body), big "
            "(200, a body of 10 MiB) or endless (200, no length, a body that never ends). The log "
            "line of the request carries \"badReply\":KIND. May be repeated."),
        QStringLiteral("PAGE[:K]:KIND"));
    const QCommandLineOption lockStore(
        QStringLiteral("lock-store"),
        QStringLiteral("message store to lock as another program would: an SQLite path or "
                       "postgresql://USER:PASSWORD@HOST:PORT/DB (see Store lock below)"),
        QStringLiteral("URL"));
    const QCommandLineOption lockAt(
        QStringLiteral("lock-at"),
        QStringLiteral("take the store lock as every request to PAGE, or its K-th only, arrives"),
        QStringLiteral("PAGE[:K]"));
    const QCommandLineOption lockMs(QStringLiteral("lock-ms"),
                                    QStringLiteral("hold the store lock N ms after the reply"),
                                    QStringLiteral("N"));
    for (const QCommandLineOption& option :
         {help,  version,    port, accounts,   logFile,    refuseChunk, replyCase, replySuffix,
          delay, delayPage,  drop, checkReply, loginReply, debitReply,  latency,   jitter,
          seed,  splitReply, late, lockStore,  lockAt,     lockMs,      badReply})
        parser.addOption(option);

    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser, parser.errorText());
    if (parser.isSet(help)) {
        std::fprintf(stdout, "%s%s", qPrintable(parser.helpText()), Details);
        return 0;
    }
    if (parser.isSet(version)) {
        std::fprintf(stdout, "gateway-sim %s\n", KELVRA_VERSION);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(parser,
                          QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));

    GatewayOptions options;
    bool ok = false;
    const uint portNumber = parser.value(port).toUInt(&ok);
    if (!ok || portNumber > 65535)
        return usageError(parser,
                          QStringLiteral("--port needs a port number, not %1").arg(parser.value(port)));
    options.logPath = parser.value(logFile);
    for (const QString& value : parser.values(refuseChunk)) {
        const qint64 k = value.toLongLong(&ok);
        if (!ok || k < 1)
            return usageError(parser,
                              QStringLiteral("--refuse-chunk needs a number from 1, not %1").arg(value));
        options.refusedChunks.insert(k);
    }
    if (parser.isSet(replyCase)) {
        const QString value = parser.value(replyCase);
        if (value == u"upper")
            options.replyCase = GatewayOptions::ReplyCase::Upper;
        else if (value == u"capitalised" || value == u"capitalized")
            options.replyCase = GatewayOptions::ReplyCase::Capitalised;
        else if (value != u"lower")
            return usageError(parser,
                              QStringLiteral("--reply-case is upper or capitalised, not %1").arg(value));
    }
    options.replySuffix = parser.value(replySuffix);
    int lockHoldMs = 0;
    for (const auto& [option, value] :
         {std::pair(&delay, &options.delayMs), std::pair(&latency, &options.latencyMs),
          std::pair(&jitter, &options.jitterMs), std::pair(&splitReply, &options.splitReplyMs),
          std::pair(&lockMs, &lockHoldMs)}) {
        if (!parser.isSet(*option))
            continue;
        const std::optional<int> ms = milliseconds(parser.value(*option));
        if (!ms)
            return usageError(parser, QStringLiteral("--%1 needs milliseconds, not %2")
                                          .arg(option->names().constFirst(), parser.value(*option)));
        *value = *ms;
    }
    options.seed = parser.value(seed).toUInt(&ok);
    if (!ok)
        return usageError(parser, QStringLiteral("--seed needs a whole number from 0 to 4294967295, not %1")
                                      .arg(parser.value(seed)));
    if (parser.isSet(delayPage)) {
        options.delayPage = GatewaySimulator::pageByName(parser.value(delayPage));
        if (!options.delayPage)
            return usageError(parser, QStringLiteral("unknown page %1").arg(parser.value(delayPage)));
    }
    for (const QString& value : parser.values(drop)) {
        const std::optional<std::pair<GatewayPage, qint64>> request = pageRequest(value);
        if (!request)
            return usageError(parser,
                              QStringLiteral("--drop-connection needs PAGE or PAGE:K, not %1").arg(value));
        options.dropRequests.insert(request->first, request->second);
    }
    for (const QString& value : parser.values(late)) {
        const qsizetype colon = value.lastIndexOf(u':');
        const std::optional<std::pair<GatewayPage, qint64>> request =
            colon > 0 ? pageRequest(value.left(colon)) : std::nullopt;
        const std::optional<int> ms = milliseconds(value.mid(colon + 1));
        if (!request || request->second == 0 || !ms)
            return usageError(parser, QStringLiteral("--late needs PAGE:K:MS, not %1").arg(value));
        options.lateReplies.insert(*request, *ms);
    }
    for (const QString& value : parser.values(badReply)) {
        const qsizetype colon = value.lastIndexOf(u':');
        const std::optional<std::pair<GatewayPage, qint64>> request =
            colon > 0 ? pageRequest(value.left(colon)) : std::nullopt;
        const QString kind = value.mid(colon + 1);
        const int status = kind.toInt(&ok);
        if (!request || !(kind == u"empty" || kind == u"big" || kind == u"endless" ||
                          (ok && status >= 100 && status <= 599)))
            return usageError(parser, QStringLiteral("--bad-reply needs PAGE[:K]:KIND, not %1").arg(value));
        options.badReplies.append({request->first, request->second, kind});
    }
    if (parser.isSet(lockStore) || parser.isSet(lockAt) || parser.isSet(lockMs)) {
        if (!parser.isSet(lockStore) || !parser.isSet(lockAt) || !parser.isSet(lockMs))
            return usageError(parser, QStringLiteral("--lock-store, --lock-at and --lock-ms go together"));
        StoreLockOptions lock;
        QString error;
        if (!StoreLocation::parse(parser.value(lockStore), &lock.store, &error))
            return usageError(parser, QStringLiteral("--lock-store: %1").arg(error));
        const std::optional<std::pair<GatewayPage, qint64>> request = pageRequest(parser.value(lockAt));
        if (!request)
            return usageError(
                parser, QStringLiteral("--lock-at needs PAGE or PAGE:K, not %1").arg(parser.value(lockAt)));
        lock.page = request->first;
        lock.request = request->second;
        lock.holdMs = lockHoldMs;
        options.storeLock = lock;
    }
    if (parser.isSet(checkReply))
        options.checkReply = parser.value(checkReply);
    if (parser.isSet(loginReply))
        options.loginReply = parser.value(loginReply);
    if (parser.isSet(debitReply))
        options.debitReply = parser.value(debitReply);

    try {
        GatewaySimulator simulator(std::move(options),
                                   parser.isSet(accounts)
                                       ? GatewaySimulator::readAccounts(parser.value(accounts))
                                       : GatewaySimulator::demoAccounts());
        simulator.start(static_cast<quint16>(portNumber));

        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
            throw std::runtime_error("cannot create the signal pipe");
        QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);

        std::fprintf(stdout, "listening on 127.0.0.1:%u\n", simulator.port());
        std::fflush(stdout);
        return QCoreApplication::exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gateway-sim: %s\n", error.what());
        return 1;
    }
}
