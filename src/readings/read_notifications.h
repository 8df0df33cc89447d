#pragma once

#include <QDateTime>
#include <QString>

struct TSayacKontekst;
class Database;
class ReadingsHost;

// Notification types and severities of the reading notifications.
namespace notification {
inline const QString kReadError = QStringLiteral("READ_ERROR");
inline const QString kOsfSummary = QStringLiteral("OSF_SUMMARY");
inline const QString kTabloSummary = QStringLiteral("TABLO_SUMMARY");
inline const QString kProfilSummary = QStringLiteral("PROFIL_SUMMARY");
inline const QString kEventSummary = QStringLiteral("EVENT_SUMMARY");
inline const QString kWarn = QStringLiteral("WARN");
inline const QString kInfo = QStringLiteral("INFO");
// Source of the summaries of the writers.
inline const QString kManualOrScenario = QStringLiteral("MANUAL_OR_SCENARIO");
} // namespace notification

// How a job reached its meter: "TCP@address:port", "Optic COMn" or
// "<kind> COMn <baud> baud".
QString readErrorConnectionText(const TSayacKontekst &ctx);
// "Oto/Manuel | serial | group/command | connection" (or "Senaryo #id | ...").
QString readErrorSource(const TSayacKontekst &ctx);
// "group/command: deneme a/m başarısız. result | connection", at most 1000
// characters.
QString readErrorMessage(const TSayacKontekst &ctx, const QString &result);
// The same for a reading that is over whatever its attempt count says (a
// readout read whole that stored nothing is not read again): "group/command:
// deneme a/m başarısız, tekrar denenmeyecek. result | connection".
QString readErrorFinalMessage(const TSayacKontekst &ctx, const QString &result);

QString tabloSummaryMessage(int rowCount, const QDateTime &readDT, int readDiffMin);
QString profilSummaryMessage(const QString &komut, const QString &table, int gapCount, const QDateTime &lastYpsaat);
QString eventSummaryMessage(const QString &komut, const QDateTime &lastEvtDT);
QString osfSummaryMessage(const QDateTime &first, const QDateTime &last);

// One row of `ReadNotification`.
struct ReadNotificationRow
{
    QString notificationType;
    QString severity;
    QString source;
    QString message;
    int meterId = 0;
    QDateTime systemAt;
    QDateTime meterAt;
};

// Inserts the row on `db`, on whatever thread owns it; false when it could
// not be stored (its meter gone, the file busy). Never throws.
bool insertReadNotification(Database &db, const ReadNotificationRow &row);

// Which rows of `ReadNotification` are kept, and the notifications pane's
// refresh once the writers stored one. Window thread only.
class ReadNotifier
{
public:
    explicit ReadNotifier(ReadingsHost &host);

    // Whether a row of this severity for this meter is kept at all: not for
    // a meter id of 0 or less, nor "INFO" rows at log level 0. The writers
    // ask this when they hand a write in and store their summary rows
    // themselves, on the writer thread, after the reading's rows.
    bool wanted(const QString &severity, int meterId) const;
    // A row for the meter was stored on the writer thread: the notifications
    // pane follows when the window's connection is open and the meter is the
    // one shown there.
    void notificationStored(int meterId);

private:
    ReadingsHost &m_host;
};
