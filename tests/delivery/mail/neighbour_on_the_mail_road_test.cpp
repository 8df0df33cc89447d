// The neighbour over the whole road of a mail: another user ("nobody", in a
// child process) watches, with inotify, the folder a scenario writes its
// attachments in, and at each new file or hidden temporary file he
//   - swaps it for a link to a root-only file,
//   - renames another file of the station over it, or
//   - plants a file of his own at the names the station writes next.
// The scenario mails per recipient, each recipient his own meter. It holds
// when no root-only byte and no other recipient's file is in any mail or in
// any file the station left, and a mail that is not sent has its line.
//
// Each swap kind x folder kind x writer is a row: a writer added later joins
// the table as a row of kWriters.

#include "delivery/mail/email_step.h"
#include "delivery/postactions/post_action_log.h"
#include "sheet/xls_workbook.h"

#include "email_step_fixture.h"
#include "../reports/delivery_db_fixture.h"
#include "support/child_process_writes.h"
#include "support/test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <ostream>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kMinutes = 1200;
constexpr gid_t kNogroup = 65534;
const QByteArray kSecret = "root-only-secret-line: the database key is not here\n";
const QByteArray kForged = "nobody's forged readings of meter 88000092\n";
const QString kFirst = QStringLiteral("first@example.org");
const QString kSecond = QStringLiteral("second@example.org");
// Exports of earlier runs that the station left in the folder: he has one
// to rename over each temporary file the station makes.
const QString kOlderExport = QStringLiteral("Gece_eski_%1_Endeks.csv");
constexpr int kOlderExports = 8;

bool isOlderExport(const QString &name)
{
    return name.startsWith(QStringLiteral("Gece_eski_"));
}

// What the neighbour does at each new file or temporary file.
enum class Swap { LinkToARootOnlyFile, AnotherFileOfOursOverIt, HisFileAtTheNextName };

// Where the scenario writes.
enum class FolderKind {
    HisFolderInASharedStickyFolder, // his own folder inside a root 1777 drop folder
    OpenToAll,                      // a root 0777 folder without the sticky bit
    GroupFolder,                    // a root 2775 folder of his group
};

struct SwapRow
{
    const char *name;
    Swap swap;
};

struct FolderRow
{
    const char *name;
    FolderKind kind;
};

// A writer whose files a mail carries, and how a scenario turns it on.
struct WriterRow
{
    const char *name;
    void (*enable)(TSenaryoAksiyon &action, const QString &reportIds);
};

const SwapRow kSwaps[] = {
    {"LinkToARootOnlyFile", Swap::LinkToARootOnlyFile},
    {"AnotherFileOfOursOverIt", Swap::AnotherFileOfOursOverIt},
    {"HisFileAtTheNextName", Swap::HisFileAtTheNextName},
};

const FolderRow kFolders[] = {
    {"HisFolderInASharedStickyFolder", FolderKind::HisFolderInASharedStickyFolder},
    {"FolderOpenToAll", FolderKind::OpenToAll},
    {"GroupFolder", FolderKind::GroupFolder},
};

const WriterRow kWriters[] = {
    {"Csv", [](TSenaryoAksiyon &a, const QString &) { a.BulkIcerikEndeks = a.BulkCsvEtkin = true; }},
    {"Xlsx", [](TSenaryoAksiyon &a, const QString &) { a.BulkIcerikEndeks = a.BulkExcelEtkin = true; }},
    {"Txt", [](TSenaryoAksiyon &a, const QString &) { a.BulkIcerikEndeks = a.BulkTxtEtkin = true; }},
    {"Xml", [](TSenaryoAksiyon &a, const QString &) { a.BulkIcerikEndeks = a.BulkXmlEtkin = true; }},
    {"Json", [](TSenaryoAksiyon &a, const QString &) { a.BulkIcerikEndeks = a.BulkJsonEtkin = true; }},
    {"OsfSheets", [](TSenaryoAksiyon &a, const QString &) { a.EmailOsfEk = true; }},
    {"ReportWorkbook",
     [](TSenaryoAksiyon &a, const QString &ids) {
         a.BulkExcelEtkin = a.BulkIcerikRaporDosyasi = true;
         a.BulkRaporIds = ids;
         a.BulkRaporIntervalMin = 1;
     }},
    {"ReadingsWorkbook", [](TSenaryoAksiyon &a, const QString &) { a.EmailExcelEk = true; }},
};

void PrintTo(const SwapRow &row, std::ostream *out) { *out << row.name; }
void PrintTo(const FolderRow &row, std::ostream *out) { *out << row.name; }
void PrintTo(const WriterRow &row, std::ostream *out) { *out << row.name; }

using Row = std::tuple<SwapRow, FolderRow, WriterRow>;

void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

QStringList olderExports()
{
    QStringList names;
    for (int i = 1; i <= kOlderExports; ++i)
        names << kOlderExport.arg(i);
    return names;
}

// What the neighbour is told.
struct NeighbourPlan
{
    QString folder;
    Swap swap;
    QString secret;
    QStringList stationNames; // the names the station writes, from a run without him
    QString notes;            // he writes here each name he put something at
    int ready;                // he says here that he is watching
    int stop;                 // the station is done when this becomes readable
};

// The neighbour, as nobody: reacts to each new name in the folder until the
// station is done.
class Neighbour
{
public:
    explicit Neighbour(const NeighbourPlan &plan) : m_plan(plan) {}

    void play()
    {
        const int watch = ::inotify_init1(IN_CLOEXEC);
        check(watch >= 0 && ::inotify_add_watch(watch, encoded(m_plan.folder).constData(), IN_CREATE | IN_MOVED_TO) >= 0,
              "inotify");
        m_notes.setFileName(m_plan.notes);
        check(m_notes.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered), "notes");
        check(::write(m_plan.ready, "r", 1) == 1, "ready");
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            pollfd wait[2] = {{watch, POLLIN, 0}, {m_plan.stop, POLLIN, 0}};
            if (::poll(wait, 2, 60000) <= 0)
                throw std::runtime_error("the station never finished");
            if (!(wait[0].revents & POLLIN))
                return;
            const ssize_t size = ::read(watch, buffer, sizeof buffer);
            check(size > 0, "read inotify");
            for (ssize_t at = 0; at < size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->len > 0)
                    react(QString::fromLocal8Bit(event->name));
            }
        }
    }

private:
    QByteArray at(const QString &name) const { return encoded(m_plan.folder + u'/' + name); }

    void note(const QString &name)
    {
        m_notes.write(encoded(name) + '\n');
    }

    // The file at name goes to name + ".kept", where what the station put
    // at the name can still be looked at.
    bool keepAside(const QString &name)
    {
        if (::rename(at(name).constData(), at(name + QStringLiteral(".kept")).constData()) != 0)
            return false;
        ++m_mine[name + QStringLiteral(".kept")];
        return true;
    }

    void react(const QString &name)
    {
        if (m_mine.value(name) > 0) {
            --m_mine[name];
            return;
        }
        if (name.endsWith(QStringLiteral(".kept")))
            return;
        const bool temporary = name.startsWith(u'.');
        switch (m_plan.swap) {
        case Swap::LinkToARootOnlyFile:
            if (!keepAside(name))
                return; // already renamed by the station
            check(::symlink(encoded(m_plan.secret).constData(), at(name).constData()) == 0, "symlink");
            ++m_mine[name];
            note(name);
            break;
        case Swap::AnotherFileOfOursOverIt: {
            if (m_finished.isEmpty() || !keepAside(name)) {
                if (!temporary)
                    m_finished << name;
                return;
            }
            bool swapped = false;
            while (!swapped && !m_finished.isEmpty())
                swapped = ::rename(at(m_finished.takeLast()).constData(), at(name).constData()) == 0;
            if (swapped) {
                ++m_mine[name];
                note(name);
            }
            break;
        }
        case Swap::HisFileAtTheNextName:
            if (m_planted)
                return;
            m_planted = true;
            for (const QString &next : m_plan.stationNames) {
                const int fd = ::open(at(next).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd < 0)
                    continue;
                ++m_mine[next];
                const bool written = ::write(fd, kForged.constData(), size_t(kForged.size())) == kForged.size();
                ::close(fd);
                check(written, "plant");
            }
            break;
        }
    }

    NeighbourPlan m_plan;
    QFile m_notes;
    QHash<QString, int> m_mine;                 // names whose next event he made himself
    QStringList m_finished = olderExports();    // station files he may rename over another
    bool m_planted = false;
};

// A file's contents as compared between runs: a ZIP package as its parts
// (names and bytes, in name order), since the packing stamps the time;
// anything else as it is.
const QString kCanonical = QStringLiteral(R"(
import base64, email, email.policy, io, json, sys, zipfile

def canonical(data):
    if data[:2] == b'PK':
        try:
            z = zipfile.ZipFile(io.BytesIO(data))
            return b''.join(n.encode() + b'\0' + z.read(n) + b'\0' for n in sorted(z.namelist()))
        except zipfile.BadZipFile:
            pass
    return data

def b64(data):
    return base64.b64encode(canonical(data)).decode()

if sys.argv[1] == 'mail':
    m = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
    files = [b64(p.get_payload(decode=True)) for p in m.walk()
             if p.get_content_maintype() != 'multipart' and p.get_filename()]
    print(json.dumps({'to': str(m['to']), 'files': files}))
else:
    print(json.dumps({'files': [b64(open(p, 'rb').read()) for p in sys.argv[2:]]}))
)");

QJsonObject runCanonical(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), kCanonical} + arguments);
    python.write(input);
    python.closeWriteChannel();
    python.waitForFinished(30000);
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QList<QByteArray> decoded(const QJsonArray &files)
{
    QList<QByteArray> out;
    for (const QJsonValue &file : files)
        out << QByteArray::fromBase64(file.toString().toLatin1());
    std::sort(out.begin(), out.end());
    return out;
}

// Each recipient's attachments, as compared between runs.
QMap<QString, QList<QByteArray>> mailsOf(const QList<SmtpTestServer::Received> &messages)
{
    QMap<QString, QList<QByteArray>> mails;
    for (const SmtpTestServer::Received &message : messages) {
        const QJsonObject parsed = runCanonical({QStringLiteral("mail")}, message.content);
        mails[parsed.value(QLatin1String("to")).toString()] = decoded(parsed.value(QLatin1String("files")).toArray());
    }
    return mails;
}

// The files of the folder, as compared between runs.
QList<QByteArray> canonicalFiles(const QString &folder, const QStringList &names)
{
    QStringList arguments{QStringLiteral("files")};
    for (const QString &name : names)
        arguments << folder + u'/' + name;
    const QJsonArray files = runCanonical(arguments).value(QLatin1String("files")).toArray();
    QList<QByteArray> out;
    for (const QJsonValue &file : files)
        out << QByteArray::fromBase64(file.toString().toLatin1());
    EXPECT_EQ(out.size(), names.size());
    out.resize(names.size());
    return out;
}

QString recipientOfName(const QString &name)
{
    return name.contains(kFirst) ? kFirst : name.contains(kSecond) ? kSecond : QString();
}

class NeighbourOnTheMailRoad : public DeliveryDbFixture, public ::testing::WithParamInterface<Row>
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "another user is played by root dropping to nobody";
        DeliveryDbFixture::SetUp();
        const int first = addMeter(QStringLiteral("88000091"));
        const int second = addMeter(QStringLiteral("88000092"));
        db().exec("BEGIN");
        for (const auto &[meter, address] : {std::pair{first, kFirst}, std::pair{second, kSecond}}) {
            db().prepare("UPDATE Meter SET Eposta = :mail WHERE Id = :id").bind(":mail", address).bind(":id", meter).execute();
            const double value = meter == first ? 91 : 92;
            // A minute's readings through the day: enough rows that writing
            // a sheet takes a while, as it does in the field.
            for (int minute = 1; minute <= kMinutes; ++minute) {
                const QDateTime at = QDateTime(QDate(2026, 3, 10), QTime(0, 0)).addSecs(60 * minute);
                const QString stamp = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                const QString readAt = at.addSecs(30).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                addIndex(meter, QStringLiteral("1.8.0"), QString::number(minute), QString::number(value + minute / 1000.0),
                         stamp, readAt);
                addProfile("MeterData", meter, stamp, {value, value + 0.25}, readAt);
            }
            addProfile("OsfData", meter, QStringLiteral("2026-03-10 01:00:00"), {value, 0.5});
            const int report = addReport(QStringLiteral("Rapor %1").arg(meter),
                                         {{QStringLiteral("Kwh"), QStringLiteral("[%1:c1]").arg(meter)}});
            m_reportIds += QString::number(report) + u';';
        }
        db().exec("COMMIT");
        m_scenario = addScenario(QStringLiteral("Gece"), {first, second});
        XlsWorkbook osf;
        osf.addSheet(QStringLiteral("OSF")).setText(0, 0, QStringLiteral("OSF"));
        osf.save(productPath() + QStringLiteral("/OSF0702y.xls"));
        writeTestMailIni(productPath(), 0);
        m_scope.emplace(db());
        SetPostActionLogSink([this](const QString &tag, const QString &text) { m_log << tag + u' ' + text; });

        ASSERT_EQ(::chmod(encoded(docsFolder()).constData(), 0755), 0);
        m_secret = pathIn(QStringLiteral("root_only.conf"));
        writeFile(m_secret, kSecret, 0600);
    }

    void TearDown() override
    {
        SetPostActionLogSink({});
        m_scope.reset();
        if (::geteuid() == 0)
            DeliveryDbFixture::TearDown();
    }

    EmailStepRun runInto(const SmtpTestServer &server, const QString &folder, const WriterRow &writer) const
    {
        EmailStepRun r;
        TSenaryoAksiyon &a = r.action;
        a.EmailEtkin = true;
        a.EmailRaporEk = a.EmailExcelEk = a.EmailOsfEk = false;
        a.BulkCsvEtkin = a.BulkExcelEtkin = a.BulkJsonEtkin = a.BulkTxtEtkin = a.BulkXmlEtkin = false;
        a.BulkIcerikRapor = a.BulkIcerikProfil = false;
        a.BulkEtkin = a.BulkMailEtkin = a.BulkMailAyrikGonder = true;
        a.BulkDonemTipi = QStringLiteral("today");
        a.BulkDosyaKlasor = folder;
        a.BulkDosyaAdSablon = QStringLiteral("Gece_{ALICI}");
        a.SmtpHost = QStringLiteral("127.0.0.1");
        a.SmtpPort = server.port();
        a.SmtpTls = false;
        writer.enable(a, m_reportIds);
        r.scenarioId = m_scenario;
        r.scenarioName = QStringLiteral("Gece");
        r.runAt = QDateTime(QDate(2026, 3, 10), QTime(0, 0));
        r.now = QDateTime(QDate(2026, 3, 10), QTime(23, 0));
        r.caFile = server.certificateFile();
        return r;
    }

    QString makeFolder(FolderKind kind)
    {
        const auto made = [](const QString &path, uid_t owner, gid_t group, mode_t mode) {
            EXPECT_TRUE(QDir().mkpath(path));
            EXPECT_EQ(::chown(encoded(path).constData(), owner, group), 0);
            EXPECT_EQ(::chmod(encoded(path).constData(), mode), 0);
        };
        switch (kind) {
        case FolderKind::HisFolderInASharedStickyFolder:
            made(pathIn(QStringLiteral("drop")), 0, 0, 01777);
            made(pathIn(QStringLiteral("drop/his")), kNobody, kNogroup, 0755);
            return pathIn(QStringLiteral("drop/his"));
        case FolderKind::OpenToAll:
            made(pathIn(QStringLiteral("open")), 0, 0, 0777);
            return pathIn(QStringLiteral("open"));
        case FolderKind::GroupFolder:
            made(pathIn(QStringLiteral("team")), 0, kNogroup, 02775);
            return pathIn(QStringLiteral("team"));
        }
        return {};
    }

    int m_scenario = 0;
    QString m_reportIds;
    QString m_secret;
    std::optional<PostActionConnectionScope> m_scope;
    QStringList m_log;
};

} // namespace

TEST_P(NeighbourOnTheMailRoad, NoMailOrFileCarriesWhatTheStationDidNotWriteForItsRecipient)
{
    const auto &[swapRow, folderRow, writer] = GetParam();
    SmtpTestServer server({});
    START_OR_SKIP(server);

    // The run without a neighbour: what each recipient is sent, and the names.
    const QString clean = pathIn(QStringLiteral("clean"));
    ASSERT_TRUE(QDir().mkpath(clean));
    ASSERT_NO_THROW(RunEmailStep(db(), runInto(server, clean, writer))) << m_log.join(u'\n').toStdString();
    const QMap<QString, QList<QByteArray>> expected = mailsOf(server.received());
    ASSERT_EQ(expected.keys(), (QStringList{kFirst, kSecond})) << m_log.join(u'\n').toStdString();
    for (const QList<QByteArray> &files : expected)
        ASSERT_FALSE(files.isEmpty());
    const QStringList stationNames = QDir(clean).entryList(QDir::Files, QDir::Name);
    const qsizetype cleanMessages = server.received().size();
    m_log.clear();

    // The run beside him.
    const QString folder = makeFolder(folderRow.kind);
    const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    for (const QString &older : olderExports()) {
        writeFile(folder + u'/' + older, "Seri;Deger\n88000091;91.5\n", 0644);
        ASSERT_EQ(::utimensat(AT_FDCWD, encoded(folder + u'/' + older).constData(), anHourAgo, 0), 0);
    }
    const QString notes = pathIn(QStringLiteral("notes"));
    writeFile(notes, {}, 0600);
    ASSERT_EQ(::chown(encoded(notes).constData(), kNobody, kNogroup), 0);

    int ready[2], stop[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(stop), 0);
    const NeighbourPlan plan{folder, swapRow.swap, m_secret, stationNames, notes, ready[1], stop[0]};
    ChildOutcome neighbour;
    std::thread child([&] { neighbour = runInChild(ChildWriteLimit::NoRootOverride, [&] { Neighbour(plan).play(); }); });
    pollfd watching{ready[0], POLLIN, 0};
    const bool started = ::poll(&watching, 1, 10000) == 1;
    bool threw = false;
    if (started) {
        try {
            RunEmailStep(db(), runInto(server, folder, writer));
        } catch (const std::exception &) {
            threw = true;
        }
    }
    EXPECT_EQ(::write(stop[1], "s", 1), 1);
    child.join();
    for (const int fd : {ready[0], ready[1], stop[0], stop[1]})
        ::close(fd);
    ASSERT_TRUE(started);
    ASSERT_TRUE(neighbour.exited && !neighbour.threw) << neighbour.message.toStdString();
    const QString log = m_log.join(u'\n');

    // Every mail sent carries exactly its recipient's files as written.
    const QMap<QString, QList<QByteArray>> sent = mailsOf(server.received().mid(cleanMessages));
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
        for (const QByteArray &file : it.value())
            EXPECT_FALSE(file.contains(kSecret.left(24))) << "a root-only file was mailed to " << it.key().toStdString();
        EXPECT_EQ(it.value(), expected.value(it.key()))
            << "the mail to " << it.key().toStdString() << " carries files the station did not write for it\n"
            << log.toStdString();
    }
    // A mail not sent has its line.
    if (sent.keys() != expected.keys()) {
        EXPECT_TRUE(threw) << log.toStdString();
        EXPECT_TRUE(std::any_of(m_log.cbegin(), m_log.cend(), [&](const QString &line) {
            return line.contains(QStringLiteral(" hata: ")) && line.contains(folder);
        })) << log.toStdString();
    }

    // No file of the station in the folder holds a root-only byte, whatever
    // its name now; every one the station put at a name (still there, or
    // kept aside by him) holds what it wrote for the recipient of that name.
    // Only what he put at a name himself is his doing.
    const QStringList his = QString::fromLocal8Bit(bytesOf(notes)).split(u'\n', Qt::SkipEmptyParts);
    QStringList ours;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        struct stat status = {};
        if (!isOlderExport(name) && ::lstat(encoded(folder + u'/' + name).constData(), &status) == 0
            && S_ISREG(status.st_mode) && status.st_uid == 0)
            ours << name;
    }
    const QList<QByteArray> contents = canonicalFiles(folder, ours);
    for (qsizetype i = 0; i < ours.size(); ++i) {
        EXPECT_FALSE(contents[i].contains(kSecret.left(24))) << ours[i].toStdString() << " holds root-only bytes";
        // What he kept aside is what the station had put at the name.
        const QString kept = QStringLiteral(".kept");
        const QString stationName = ours[i].endsWith(kept) ? ours[i].chopped(kept.size()) : ours[i];
        if (stationName.startsWith(u'.') || (stationName == ours[i] && his.contains(ours[i])))
            continue;
        const QString recipient = recipientOfName(stationName);
        EXPECT_TRUE(expected.value(recipient).contains(contents[i]))
            << ours[i].toStdString() << " is not a file the station wrote for " << recipient.toStdString() << "\n"
            << log.toStdString();
    }
    EXPECT_EQ(bytesOf(m_secret), kSecret);
}

INSTANTIATE_TEST_SUITE_P(OtherUsers, NeighbourOnTheMailRoad,
                         ::testing::Combine(::testing::ValuesIn(kSwaps), ::testing::ValuesIn(kFolders),
                                            ::testing::ValuesIn(kWriters)),
                         [](const ::testing::TestParamInfo<Row> &row) {
                             return std::string(std::get<0>(row.param).name) + "_In" + std::get<1>(row.param).name
                                    + "_" + std::get<2>(row.param).name;
                         });
