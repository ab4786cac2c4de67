// Reports to real servers on 127.0.0.1: an SMTP server (Debian's
// python3-aiosmtpd) with STARTTLS, implicit TLS or neither, AUTH, and
// recipients it refuses for a while or for good, behind a certificate of a
// test authority made here with openssl; an HTTP receiver (python3's
// http.server) that takes, refuses, redirects or holds requests; and a
// listener that never answers. Each server writes down what it got.

#include "platform/ReportDelivery.h"

#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimeZone>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const char Python[] = "/usr/bin/python3";

// Writes what it gets to OUT: a line a connection and a command in
// "events" (never a password), and for each mail mail-N.json with its
// envelope and its headers and text as Python's email package reads them.
// Recipients starting "busy" are answered 451 twice, "nobody" 550.
const char SmtpScript[] = R"py(
import asyncio, email, email.policy, email.utils, json, os, socket, ssl, sys, threading
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

out, mode, cert, key, user, password = sys.argv[1:7]

def log(line):
    with open(os.path.join(out, 'events'), 'a') as f:
        f.write(line + '\n')

class Handler:
    def __init__(self):
        self.count = 0
        self.busy = 0
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        log('EHLO')
        session.host_name = hostname
        return responses
    def handle_STARTTLS(self, server, session, envelope):
        log('STARTTLS')
        return True
    async def handle_MAIL(self, server, session, envelope, address, options):
        log('MAIL ' + address)
        envelope.mail_from = address
        return '250 OK'
    async def handle_RCPT(self, server, session, envelope, address, options):
        log('RCPT ' + address)
        if address.startswith('busy'):
            self.busy += 1
            if self.busy <= 2:
                return '451 4.3.0 try again later'
        if address.startswith('nobody'):
            return '550 5.1.1 no such user here'
        envelope.rcpt_tos.append(address)
        return '250 OK'
    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        raw = envelope.original_content
        plain = email.message_from_bytes(raw)
        parsed = email.message_from_bytes(raw, policy=email.policy.default)
        summary = {
            'from': envelope.mail_from, 'rcpt': envelope.rcpt_tos,
            'headers': [k for k in plain.keys()],
            'raw_subject': plain['Subject'], 'subject': str(parsed['Subject']),
            'date': email.utils.parsedate_to_datetime(plain['Date']).isoformat(),
            'message_id': plain['Message-ID'], 'content_type': plain['Content-Type'],
            'body': parsed.get_content().replace('\r\n', '\n'), 'defects': [str(d) for d in parsed.defects],
            'bare_line_feeds': raw.replace(b'\r\n', b'').count(b'\n'),
        }
        path = os.path.join(out, 'mail-%d.json' % self.count)
        with open(path + '.tmp', 'w') as f:
            json.dump(summary, f)
        os.rename(path + '.tmp', path)
        log('DATA %d' % self.count)
        return '250 2.0.0 queued as %d' % self.count

def authenticate(server, session, envelope, mechanism, data):
    ok = isinstance(data, LoginPassword) and data.login == user.encode() and data.password == password.encode()
    log('LOGIN %s %s' % (data.login.decode(errors='replace') if isinstance(data, LoginPassword) else '?',
                         'accepted' if ok else 'refused'))
    return AuthResult(success=ok, handled=False)

class Server(SMTP):
    def connection_made(self, transport):
        if self.transport is None:
            log('CONNECT')
        super().connection_made(transport)
    async def smtp_AUTH(self, arg):
        encrypted = self._tls_protocol is not None or self.transport.get_extra_info('sslcontext') is not None
        log('AUTH %s encrypted=%s' % ((arg or '').split(' ')[0], 'yes' if encrypted else 'no'))
        await super().smtp_AUTH(arg)

loop = asyncio.new_event_loop()
asyncio.set_event_loop(loop)
context = None
if mode != 'plain':
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
options = dict(hostname='corvane-test', authenticator=authenticate, loop=loop,
               auth_require_tls=(mode == 'starttls'))
if mode == 'starttls':
    options.update(tls_context=context, require_starttls=True)
handler = Handler()
sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
sock.bind(('127.0.0.1', 0))
sock.listen(16)
loop.run_until_complete(loop.create_server(lambda: Server(handler, **options), sock=sock,
                                           ssl=context if mode == 'tls' else None))
print(sock.getsockname()[1], flush=True)
threading.Thread(target=lambda: (sys.stdin.read(), loop.call_soon_threadsafe(loop.stop)), daemon=True).start()
loop.call_later(120, loop.stop)
loop.run_forever()
)py";

// Answers a POST by the first part of its path: flaky 503 to its first two,
// missing 404, moved 302, gate holds it until OUT/open exists, anything
// else 200. Writes each request, as it comes, as a JSON line to
// OUT/requests.
const char HttpScript[] = R"py(
import http.server, json, os, sys, threading, time

out = sys.argv[1]
lock = threading.Lock()
counts = {}

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *args):
        pass
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', '0')))
        route = self.path.split('?')[0].strip('/').split('/')[0]
        with lock:
            counts[route] = counts.get(route, 0) + 1
            status = {'missing': 404, 'moved': 302}.get(route, 200)
            if route == 'flaky' and counts[route] <= 2:
                status = 503
            with open(os.path.join(out, 'requests'), 'a') as f:
                f.write(json.dumps({'path': self.path, 'status': status,
                                    'type': self.headers.get('Content-Type', ''),
                                    'body': body.decode('utf-8', 'replace')}) + '\n')
        if route == 'gate':
            for _ in range(400):
                if os.path.exists(os.path.join(out, 'open')):
                    break
                time.sleep(0.05)
        self.send_response(status)
        if status == 302:
            self.send_header('Location', '/ok/redirected')
        self.send_header('Content-Length', '0')
        self.end_headers()

server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
threading.Thread(target=lambda: (sys.stdin.read(), server.shutdown()), daemon=True).start()
limit = threading.Timer(120, server.shutdown)
limit.daemon = True
limit.start()
server.serve_forever()
)py";

// libcurl would send loopback traffic to a proxy named in the environment.
void NoProxies()
{
    qputenv("no_proxy", "*");
    qputenv("NO_PROXY", "*");
}

bool Succeeds(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A test authority and a server certificate it signed for IP:127.0.0.1,
// made once for the whole run.
struct Certificates {
    TempDir dir;
    bool made = false;
    QString ca() const { return dir.path(QStringLiteral("ca.pem")); }
    QString cert() const { return dir.path(QStringLiteral("server.pem")); }
    QString key() const { return dir.path(QStringLiteral("server.key")); }

    Certificates()
    {
        const QString d = dir.path();
        const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        made = dir.write(QStringLiteral("server.ext"),
                         "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n") &&
               Succeeds(QStringLiteral("openssl"),
                        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                            QStringList{QStringLiteral("-keyout"), d + "ca.key", QStringLiteral("-out"), ca(),
                                        QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                                        QStringLiteral("/CN=Corvane Test Authority"), QStringLiteral("-addext"),
                                        QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                                        QStringLiteral("keyUsage=critical,keyCertSign")}) &&
               Succeeds(QStringLiteral("openssl"),
                        QStringList{QStringLiteral("req")} + ec +
                            QStringList{QStringLiteral("-keyout"), key(), QStringLiteral("-out"), d + "server.csr",
                                        QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}) &&
               Succeeds(QStringLiteral("openssl"),
                        {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), d + "server.csr",
                         QStringLiteral("-CA"), ca(), QStringLiteral("-CAkey"), d + "ca.key",
                         QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                         QStringLiteral("-extfile"), d + "server.ext", QStringLiteral("-out"), cert()});
    }

    static const Certificates &get()
    {
        static const Certificates certificates;
        return certificates;
    }
};

// A Python server of the test's own, stopped (stdin closed, then killed)
// with the object.
class PythonServer {
public:
    bool start(const char *script, const QStringList &args)
    {
        if (!dir.write(QStringLiteral("server.py"), script))
            return false;
        process_.setStandardErrorFile(dir.path(QStringLiteral("server.log")));
        process_.start(QString::fromLatin1(Python),
                       QStringList{dir.path(QStringLiteral("server.py")), dir.path()} + args);
        if (!process_.waitForStarted(10000))
            return false;
        QElapsedTimer t;
        t.start();
        while (!process_.canReadLine() && process_.state() == QProcess::Running && t.elapsed() < 15000)
            process_.waitForReadyRead(100);
        port = quint16(process_.readLine().trimmed().toUInt());
        return port != 0;
    }

    ~PythonServer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }

    QString log() const { return QString::fromUtf8(dir.read(QStringLiteral("server.log"))); }

    TempDir dir;
    quint16 port = 0;

private:
    QProcess process_;
};

class SmtpServer : public PythonServer {
public:
    static constexpr char User[] = "watcher";
    static constexpr char Password[] = "Pa55-w0rd-secret";

    // mode: starttls, tls (from the first byte) or plain (no STARTTLS, AUTH
    // offered unencrypted).
    bool start(const QString &mode)
    {
        const Certificates &c = Certificates::get();
        return c.made && PythonServer::start(SmtpScript, {mode, c.cert(), c.key(), QString::fromLatin1(User),
                                                          QString::fromLatin1(Password)});
    }

    QStringList events() const
    {
        QStringList lines = QString::fromUtf8(dir.read(QStringLiteral("events"))).split(u'\n');
        lines.removeAll(QString());
        return lines;
    }
    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &e : events())
            n += e.startsWith(prefix);
        return n;
    }
    QJsonObject mail(int n) const
    {
        return QJsonDocument::fromJson(dir.read(QStringLiteral("mail-%1.json").arg(n))).object();
    }

    MailSettings settings(MailSettings::Security security) const
    {
        MailSettings s;
        s.server = QStringLiteral("127.0.0.1");
        s.port = port;
        s.security = security;
        s.from = QStringLiteral("corvane@office.test");
        if (security != MailSettings::Security::None) {
            s.user = QString::fromLatin1(User);
            s.password = QString::fromLatin1(Password);
            s.caFile = Certificates::get().ca();
        }
        return s;
    }
};

class HttpServer : public PythonServer {
public:
    bool start() { return PythonServer::start(HttpScript, {}); }

    QString url(const QString &pathAndQuery) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(pathAndQuery);
    }

    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> list;
        for (const QByteArray &line : dir.read(QStringLiteral("requests")).split('\n'))
            if (!line.isEmpty())
                list << QJsonDocument::fromJson(line).object();
        return list;
    }
    // The bodies of the requests to the route that were answered 200.
    QStringList taken(const QString &route) const
    {
        QStringList bodies;
        for (const QJsonObject &r : requests())
            if (r[u"path"].toString().startsWith(u'/' + route) && r[u"status"].toInt() == 200)
                bodies << r[u"body"].toString();
        return bodies;
    }
    int count(const QString &route) const
    {
        int n = 0;
        for (const QJsonObject &r : requests())
            n += r[u"path"].toString().startsWith(u'/' + route);
        return n;
    }
};

// A port on 127.0.0.1 whose connections the kernel completes and nobody
// ever answers.
class SilentListener {
public:
    SilentListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fd_, 16) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~SilentListener()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    quint16 port = 0;

private:
    int fd_ = -1;
};

ReportDelivery::Options Quick()
{
    ReportDelivery::Options o;
    o.deadline = 10s;
    o.pauses = {50ms, 50ms, 50ms};
    return o;
}

Report LoginReport(const QString &text, const QList<std::pair<QString, QString>> &entries = {})
{
    Report r;
    r.event = QStringLiteral("login");
    r.text = text;
    r.entries = entries;
    r.computer = QStringLiteral("PC-01");
    r.time = QDateTime(QDate(2025, 3, 4), QTime(9, 30, 15), QTimeZone(9 * 3600));
    r.subject = QStringLiteral("ログオンしました (PC-01)");
    return r;
}

// The journal lines written while body runs.
template <typename F> QStringList Journal(F body)
{
    testing::internal::CaptureStderr();
    body();
    QStringList lines;
    for (const QString &line : QString::fromUtf8(testing::internal::GetCapturedStderr()).split(u'\n'))
        if (line.startsWith(QStringLiteral("corvane: report")))
            lines << line;
    return lines;
}

class ReportDeliveryMail : public testing::Test {
protected:
    void SetUp() override
    {
        NoProxies();
        if (!QFile::exists(QString::fromLatin1(Python)) ||
            !Succeeds(QString::fromLatin1(Python), {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")}))
            GTEST_SKIP() << "python3-aiosmtpd is not installed (tools/install-deps --test)";
        ASSERT_TRUE(Certificates::get().made) << "openssl could not make the test certificates";
    }
};

TEST_F(ReportDeliveryMail, JapaneseReportArrivesOverStartTlsWithTheCredentialsEncrypted)
{
    SmtpServer smtp;
    ASSERT_TRUE(smtp.start(QStringLiteral("starttls"))) << smtp.log().toStdString();
    const Report report = LoginReport(QStringLiteral("田中 (共有フォルダ)\n佐藤 (プリンタ)\n\nログオンしました"));
    {
        ReportDelivery delivery(Quick());
        delivery.setMail(smtp.settings(MailSettings::Security::StartTls));
        delivery.deliver(QStringLiteral("mailto:boss@office.test"), report);
        EXPECT_TRUE(delivery.finish(20s)) << smtp.log().toStdString();
    }
    const QJsonObject mail = smtp.mail(1);
    EXPECT_EQ(mail[u"rcpt"].toArray(), QJsonArray{QStringLiteral("boss@office.test")});
    EXPECT_EQ(mail[u"from"].toString(), u"corvane@office.test");
    EXPECT_TRUE(mail[u"raw_subject"].toString().startsWith(QStringLiteral("=?UTF-8?B?")));
    EXPECT_EQ(mail[u"subject"].toString(), report.subject);
    EXPECT_EQ(mail[u"body"].toString(), report.text + u'\n');
    EXPECT_EQ(mail[u"content_type"].toString(), u"text/plain; charset=utf-8");
    EXPECT_EQ(mail[u"date"].toString(), u"2025-03-04T09:30:15+09:00");
    EXPECT_TRUE(mail[u"message_id"].toString().endsWith(QStringLiteral("@office.test>")));
    EXPECT_TRUE(mail[u"defects"].toArray().isEmpty());
    EXPECT_EQ(mail[u"bare_line_feeds"].toInt(), 0);

    const QStringList events = smtp.events();
    const qsizetype tls = events.indexOf(QStringLiteral("STARTTLS"));
    ASSERT_GE(tls, 0) << events.join(u'\n').toStdString();
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (events[i].startsWith(QStringLiteral("AUTH")) || events[i].startsWith(QStringLiteral("MAIL"))) {
            EXPECT_GT(i, tls) << events[i].toStdString();
        }
    }
    EXPECT_EQ(smtp.count(QStringLiteral("LOGIN watcher accepted")), 1);
}

TEST_F(ReportDeliveryMail, ServerWithoutStartTlsGetsNeitherCredentialsNorMail)
{
    SmtpServer smtp;
    ASSERT_TRUE(smtp.start(QStringLiteral("plain")));
    const QStringList journal = Journal([&] {
        ReportDelivery delivery(Quick());
        MailSettings s = smtp.settings(MailSettings::Security::StartTls);
        s.caFile.clear();
        delivery.setMail(s);
        delivery.deliver(QStringLiteral("mailto:boss@office.test"), LoginReport(QStringLiteral("tanaka")));
        EXPECT_FALSE(delivery.finish(20s));
    });
    EXPECT_EQ(smtp.events(), (QStringList{QStringLiteral("CONNECT"), QStringLiteral("EHLO")}));
    ASSERT_EQ(journal.size(), 1) << journal.join(u'\n').toStdString();
    EXPECT_TRUE(journal[0].startsWith(QStringLiteral("corvane: report not delivered: boss@office.test: ")));
    EXPECT_TRUE(journal[0].contains(QStringLiteral("STARTTLS")));
    EXPECT_FALSE(journal[0].contains(QString::fromLatin1(SmtpServer::Password)));
}

TEST_F(ReportDeliveryMail, CertificateOfAnUntrustedAuthorityIsRefusedOnceWithoutCredentials)
{
    SmtpServer smtp;
    ASSERT_TRUE(smtp.start(QStringLiteral("starttls")));
    const QStringList journal = Journal([&] {
        ReportDelivery delivery(Quick());
        MailSettings s = smtp.settings(MailSettings::Security::StartTls);
        s.caFile.clear(); // the system's authorities: none of them signed it
        delivery.setMail(s);
        delivery.deliver(QStringLiteral("mailto:boss@office.test"), LoginReport(QStringLiteral("tanaka")));
        EXPECT_FALSE(delivery.finish(20s));
    });
    EXPECT_EQ(smtp.count(QStringLiteral("CONNECT")), 1);
    EXPECT_EQ(smtp.count(QStringLiteral("AUTH")), 0);
    EXPECT_EQ(smtp.count(QStringLiteral("MAIL")), 0);
    ASSERT_EQ(journal.size(), 1);
    EXPECT_TRUE(journal[0].contains(QStringLiteral("certificate"))) << journal[0].toStdString();
}

TEST_F(ReportDeliveryMail, ImplicitTlsDelivers)
{
    SmtpServer smtp;
    ASSERT_TRUE(smtp.start(QStringLiteral("tls")));
    ReportDelivery delivery(Quick());
    delivery.setMail(smtp.settings(MailSettings::Security::Tls));
    delivery.deliver(QStringLiteral("mailto:boss@office.test"), LoginReport(QStringLiteral("tanaka")));
    EXPECT_TRUE(delivery.finish(20s)) << smtp.log().toStdString();
    EXPECT_EQ(smtp.count(QStringLiteral("AUTH PLAIN encrypted=yes")) +
                  smtp.count(QStringLiteral("AUTH LOGIN encrypted=yes")),
              1);
    EXPECT_EQ(smtp.mail(1)[u"body"].toString(), u"tanaka\n");
}

TEST_F(ReportDeliveryMail, LineBreakInTheSubjectAddsNoHeaderAndNoRecipient)
{
    SmtpServer smtp;
    ASSERT_TRUE(smtp.start(QStringLiteral("plain")));
    Report report = LoginReport(QStringLiteral("tanaka"));
    report.subject = QStringLiteral("Logged on (PC-01)\r\nBcc: spy@elsewhere.test\nX-Evil: 1");
    ReportDelivery delivery(Quick());
    delivery.setMail(smtp.settings(MailSettings::Security::None));
    delivery.deliver(QStringLiteral("mailto:boss@office.test"), report);
    EXPECT_TRUE(delivery.finish(20s));
    const QJsonObject mail = smtp.mail(1);
    EXPECT_EQ(mail[u"rcpt"].toArray(), QJsonArray{QStringLiteral("boss@office.test")});
    EXPECT_FALSE(mail[u"headers"].toArray().contains(QStringLiteral("Bcc")));
    EXPECT_FALSE(mail[u"headers"].toArray().contains(QStringLiteral("X-Evil")));
    EXPECT_EQ(mail[u"subject"].toString(), u"Logged on (PC-01)  Bcc: spy@elsewhere.test X-Evil: 1");
}

TEST_F(ReportDeliveryMail, LinesOfDotsArriveWhole)
{
    SmtpServer smtp;
    ASSERT_TRUE(smtp.start(QStringLiteral("plain")));
    const QString text = QStringLiteral("tanaka (DATA)\n.\n..hidden\n.end\n\nLogged on");
    ReportDelivery delivery(Quick());
    delivery.setMail(smtp.settings(MailSettings::Security::None));
    delivery.deliver(QStringLiteral("mailto:boss@office.test"), LoginReport(text));
    EXPECT_TRUE(delivery.finish(20s));
    EXPECT_EQ(smtp.mail(1)[u"body"].toString(), text + u'\n');
    EXPECT_EQ(smtp.count(QStringLiteral("DATA")), 1);
}

TEST_F(ReportDeliveryMail, TemporaryRefusalIsTriedAgainUntilTaken)
{
    SmtpServer smtp;
    ASSERT_TRUE(smtp.start(QStringLiteral("plain")));
    const QStringList journal = Journal([&] {
        ReportDelivery delivery(Quick());
        delivery.setMail(smtp.settings(MailSettings::Security::None));
        delivery.deliver(QStringLiteral("mailto:busy@office.test"), LoginReport(QStringLiteral("tanaka")));
        EXPECT_TRUE(delivery.finish(20s));
    });
    EXPECT_EQ(smtp.count(QStringLiteral("RCPT busy@office.test")), 3);
    EXPECT_EQ(smtp.count(QStringLiteral("DATA")), 1);
    EXPECT_TRUE(journal.isEmpty()) << journal.join(u'\n').toStdString();
}

TEST_F(ReportDeliveryMail, LastingRefusalIsTriedOnceAndJournalledWithTheServersAnswer)
{
    SmtpServer smtp;
    ASSERT_TRUE(smtp.start(QStringLiteral("plain")));
    const QStringList journal = Journal([&] {
        ReportDelivery delivery(Quick());
        delivery.setMail(smtp.settings(MailSettings::Security::None));
        delivery.deliver(QStringLiteral("mailto:nobody@office.test"), LoginReport(QStringLiteral("tanaka")));
        EXPECT_FALSE(delivery.finish(20s));
    });
    EXPECT_EQ(smtp.count(QStringLiteral("RCPT")), 1);
    ASSERT_EQ(journal.size(), 1);
    EXPECT_EQ(
        journal[0],
        u"corvane: report not delivered: nobody@office.test: the server answered \"550 5.1.1 no such user here\"");
}

TEST_F(ReportDeliveryMail, AddressThatWouldAddRecipientsOrHeadersIsNeverSent)
{
    SmtpServer smtp;
    ASSERT_TRUE(smtp.start(QStringLiteral("plain")));
    const QStringList journal = Journal([&] {
        ReportDelivery delivery(Quick());
        delivery.setMail(smtp.settings(MailSettings::Security::None));
        for (const char *bad :
             {"mailto:boss@office.test\r\nBcc: spy@elsewhere.test", "mailto:boss@office.test,spy@elsewhere.test",
              "mailto:boss@office.test>,<spy@elsewhere.test"})
            delivery.deliver(QString::fromLatin1(bad), LoginReport(QStringLiteral("tanaka")));
        EXPECT_FALSE(delivery.finish(5s));
    });
    EXPECT_TRUE(smtp.events().isEmpty());
    EXPECT_EQ(journal.size(), 3);
}

TEST_F(ReportDeliveryMail, TestMailReturnsTheServersAnswerOrWhyItFailed)
{
    SmtpServer smtp;
    ASSERT_TRUE(smtp.start(QStringLiteral("starttls")));
    MailSettings s = smtp.settings(MailSettings::Security::StartTls);
    const ReportDelivery::TestAnswer sent = ReportDelivery::testMail(
        s, QStringLiteral("boss@office.test"), QStringLiteral("テスト"), QStringLiteral("テストです"), 20s);
    EXPECT_TRUE(sent.delivered);
    EXPECT_EQ(sent.text, u"250 2.0.0 queued as 1");

    s.password = QStringLiteral("Wr0ng-pa55word");
    const ReportDelivery::TestAnswer refused = ReportDelivery::testMail(
        s, QStringLiteral("boss@office.test"), QStringLiteral("テスト"), QStringLiteral("テストです"), 20s);
    EXPECT_FALSE(refused.delivered);
    EXPECT_TRUE(refused.text.contains(QStringLiteral("535"))) << refused.text.toStdString();
    EXPECT_FALSE(refused.text.contains(s.password));
}

class ReportDeliveryWebhook : public testing::Test {
protected:
    void SetUp() override
    {
        NoProxies();
        if (!QFile::exists(QString::fromLatin1(Python)))
            GTEST_SKIP() << "python3 is not installed";
        ASSERT_TRUE(http.start()) << http.log().toStdString();
    }

    HttpServer http;
};

TEST_F(ReportDeliveryWebhook, JsonTextCannotMentionOrLinkWhileEntriesKeepTheNames)
{
    const QString user = QStringLiteral("<!channel> & @everyone");
    const QString share = QStringLiteral("[共有](http://elsewhere.test)");
    Report report = LoginReport(user + QStringLiteral(" (") + share + QStringLiteral(")\nログオンしました"),
                                {{user, share}, {QStringLiteral("田中"), QStringLiteral("DATA")}});
    report.event = QStringLiteral("all-login");
    ReportDelivery delivery(Quick());
    delivery.deliver(http.url(QStringLiteral("/ok/T0KEN")), report);
    ASSERT_TRUE(delivery.finish(20s));

    const QList<QJsonObject> requests = http.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0][u"type"].toString(), u"application/json");
    const QJsonObject body = QJsonDocument::fromJson(requests[0][u"body"].toString().toUtf8()).object();
    EXPECT_EQ(body[u"text"].toString(),
              QStringLiteral(
                  "&lt;!channel&gt; &amp; @\u200Beveryone ([共有]\u200B(http://elsewhere.test))\nログオンしました"));
    EXPECT_EQ(body[u"event"].toString(), u"all-login");
    EXPECT_EQ(body[u"computer"].toString(), u"PC-01");
    EXPECT_EQ(body[u"time"].toString(), u"2025-03-04T09:30:15+09:00");
    const QJsonArray entries = body[u"entries"].toArray();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].toObject()[u"user"].toString(), user);
    EXPECT_EQ(entries[0].toObject()[u"resource"].toString(), share);
    EXPECT_EQ(entries[1].toObject()[u"user"].toString(), u"田中");
}

TEST_F(ReportDeliveryWebhook, TextRecipientGetsTheTextAsItIs)
{
    const QString text = QStringLiteral("<!channel> & @everyone (DATA)\nログオンしました");
    ReportDelivery delivery(Quick());
    delivery.deliver(QStringLiteral("text+") + http.url(QStringLiteral("/ok/T0KEN")), LoginReport(text));
    ASSERT_TRUE(delivery.finish(20s));
    const QList<QJsonObject> requests = http.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0][u"type"].toString(), u"text/plain; charset=utf-8");
    EXPECT_EQ(requests[0][u"body"].toString(), text);
}

TEST_F(ReportDeliveryWebhook, SilentRecipientDelaysNobodyAndFinishKeepsToItsGrace)
{
    SilentListener silent;
    ASSERT_NE(silent.port, 0);
    const QString silentUrl = QStringLiteral("http://127.0.0.1:%1/hooks/S3CRET").arg(silent.port);
    QElapsedTimer finishing;
    qint64 finished = 0;
    const QStringList journal = Journal([&] {
        ReportDelivery delivery(Quick());
        QElapsedTimer handing;
        handing.start();
        for (int i = 0; i < 3; ++i) {
            delivery.deliver(silentUrl, LoginReport(QStringLiteral("first %1").arg(i)));
            delivery.deliver(http.url(QStringLiteral("/ok/a")), LoginReport(QStringLiteral("second %1").arg(i)));
            delivery.deliver(QStringLiteral("text+") + http.url(QStringLiteral("/ok/b")),
                             LoginReport(QStringLiteral("third %1").arg(i)));
        }
        EXPECT_LT(handing.elapsed(), 5000); // nothing waits on the caller's thread
        EXPECT_TRUE(WaitFor([&] { return http.taken(QStringLiteral("ok")).size() == 6; }, 8000));
        finishing.start();
        EXPECT_FALSE(delivery.finish(1s));
        finished = finishing.elapsed();
    });
    EXPECT_GE(finished, 1000);
    EXPECT_LT(finished, 6000);
    ASSERT_EQ(journal.size(), 3) << journal.join(u'\n').toStdString();
    for (const QString &line : journal)
        EXPECT_EQ(line, QStringLiteral(
                            "corvane: report not delivered: http://127.0.0.1:%1: still waiting when delivery ended")
                            .arg(silent.port));
}

TEST_F(ReportDeliveryWebhook, UnavailableTwiceThenTakenIsDeliveredOnceInOrder)
{
    const QStringList journal = Journal([&] {
        ReportDelivery delivery(Quick());
        for (const char *text : {"one", "two", "three"})
            delivery.deliver(http.url(QStringLiteral("/flaky/T0KEN")), LoginReport(QString::fromLatin1(text)));
        EXPECT_TRUE(delivery.finish(20s));
    });
    QStringList taken;
    for (const QString &body : http.taken(QStringLiteral("flaky")))
        taken << QJsonDocument::fromJson(body.toUtf8()).object()[u"text"].toString();
    EXPECT_EQ(taken, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    EXPECT_EQ(http.count(QStringLiteral("flaky")), 5);
    EXPECT_TRUE(journal.isEmpty()) << journal.join(u'\n').toStdString();
}

TEST_F(ReportDeliveryWebhook, NotFoundIsTriedOnceAndJournalledWithoutTheUrlsSecrets)
{
    const QString url = QStringLiteral("http://hook:pw-S3CRET@127.0.0.1:%1/missing/T0KEN?key=Q5ECRET").arg(http.port);
    const QStringList journal = Journal([&] {
        ReportDelivery delivery(Quick());
        delivery.deliver(url, LoginReport(QStringLiteral("tanaka")));
        EXPECT_FALSE(delivery.finish(20s));
    });
    EXPECT_EQ(http.count(QStringLiteral("missing")), 1);
    ASSERT_EQ(journal.size(), 1);
    EXPECT_EQ(journal[0],
              QStringLiteral("corvane: report not delivered: http://127.0.0.1:%1: the server answered HTTP 404")
                  .arg(http.port));
    EXPECT_EQ(ReportDelivery::recipientName(url), QStringLiteral("http://127.0.0.1:%1").arg(http.port));
}

TEST_F(ReportDeliveryWebhook, RedirectionIsNotFollowed)
{
    const QStringList journal = Journal([&] {
        ReportDelivery delivery(Quick());
        delivery.deliver(http.url(QStringLiteral("/moved/T0KEN")), LoginReport(QStringLiteral("tanaka")));
        EXPECT_FALSE(delivery.finish(20s));
    });
    EXPECT_EQ(http.requests().size(), 1);
    ASSERT_EQ(journal.size(), 1);
    EXPECT_TRUE(journal[0].contains(QStringLiteral("HTTP 302"))) << journal[0].toStdString();
}

TEST_F(ReportDeliveryWebhook, FullQueueDropsTheOldestWaitingReport)
{
    ReportDelivery::Options options = Quick();
    options.maxQueued = 2;
    const QString url = http.url(QStringLiteral("/gate/T0KEN"));
    const QStringList journal = Journal([&] {
        ReportDelivery delivery(options);
        delivery.deliver(url, LoginReport(QStringLiteral("1")));
        ASSERT_TRUE(WaitFor([&] { return http.count(QStringLiteral("gate")) == 1; }, 8000)); // held at the gate
        for (const char *text : {"2", "3", "4"})
            delivery.deliver(url, LoginReport(QString::fromLatin1(text)));
        http.dir.write(QStringLiteral("open"), {});
        EXPECT_FALSE(delivery.finish(20s));
    });
    QStringList taken;
    for (const QString &body : http.taken(QStringLiteral("gate")))
        taken << QJsonDocument::fromJson(body.toUtf8()).object()[u"text"].toString();
    EXPECT_EQ(taken, (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4")}));
    ASSERT_EQ(journal.size(), 1);
    EXPECT_TRUE(journal[0].contains(QStringLiteral("dropped"))) << journal[0].toStdString();
}

TEST_F(ReportDeliveryWebhook, FirstDeliveryAfterAFailureIsJournalled)
{
    ReportDelivery::Options options = Quick();
    options.pauses.clear();
    const QString url = http.url(QStringLiteral("/flaky/T0KEN"));
    const QStringList journal = Journal([&] {
        ReportDelivery delivery(options);
        for (const char *text : {"one", "two", "three", "four"})
            delivery.deliver(url, LoginReport(QString::fromLatin1(text)));
        EXPECT_FALSE(delivery.finish(20s));
    });
    const QString name = QStringLiteral("http://127.0.0.1:%1").arg(http.port);
    EXPECT_EQ(journal,
              (QStringList{QStringLiteral("corvane: report not delivered: %1: the server answered HTTP 503").arg(name),
                           QStringLiteral("corvane: report not delivered: %1: the server answered HTTP 503").arg(name),
                           QStringLiteral("corvane: report delivered again: %1").arg(name)}));
}

} // namespace
