#pragma once

#include "delivery/reports/report_table.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Database;
class DmConnection;

// The logic of the report manager window: the report list, the report and
// column editor, the meter and channel pickers, formula building, saving,
// deleting and moving, and the preview's rows and texts. The window binds its
// controls to this object and shows `status()`; statements of the editor run
// on the window's connection, the preview statement on a worker (see
// previewRequest / runPreview / previewFinished).
class TfrmRaporYonetici
{
public:
    struct Item
    {
        int id = 0;
        QString text;
    };
    struct Kolon
    {
        int id = 0; // RaporKolon.Id; 0 for a row that is not in the table
        int kolIdx = 0;
        QString name;
        QString formula;
    };
    struct PreviewRequest
    {
        int raporId = 0;
        QDate from;
        QDate to;
    };
    struct PreviewResult
    {
        bool noStatement = false;
        ReportTable table;
    };
    // Asks a yes/no question; true for Yes.
    using Ask = std::function<bool(const QString &question)>;

    explicit TfrmRaporYonetici(DmConnection &connection, Ask ask);

    static const QStringList &intervalChoices(); // "5" ... "Günlük", "Aylık"
    // The minutes stored for an interval choice ("Günlük" 1440, "Aylık" 43200)
    // and the choice shown for stored minutes.
    static int intervalMinutes(const QString &choice);
    static QString intervalChoice(int minutes);

    // Opening: meters (first one selected, its channels loaded) and reports.
    void open();
    void LoadReportList();
    void LoadMeterList();
    void LoadChannelList(int meterId);

    const QList<Item> &reports() const { return m_reports; }
    const QList<Item> &meters() const { return m_meters; }
    const QList<Item> &channels() const { return m_channels; }
    const QList<Kolon> &columns() const { return m_columns; }
    const QString &status() const { return m_status; }

    // The preview grid's rows for a result: display texts, one "(Veri yok)"
    // row for an empty result.
    static QList<QStringList> previewGridRows(const ReportTable &table);

    // Editor fields, written by the window's controls.
    QString raporAd;
    QDate dateFrom;
    QDate dateTo;
    QString interval = QStringLiteral("15");
    QString kolAd;
    QString formul;
    QString sabit = QStringLiteral("1");
    int meterIndex = -1;   // into meters()
    int channelIndex = -1; // into channels()

    int currentRaporId() const { return m_currentRaporId; }
    bool isNewKol() const { return m_isNewKol; }
    // The column grid shows one empty row that is not in the table (id 0)
    // while the report has no column.
    int gridRowCount() const;
    // The RaporKolon.Id of a grid row: 0 for the empty row, -1 for no row.
    int rowId(int row) const;
    int selectedRow() const { return m_selectedRow; } // grid row, -1 none

    void selectReport(int raporId); // lbRaporlarClick
    void selectMeter(int index);     // cmbMeterChange
    void saveReport();               // btnKaydetClick
    void newReport();                // btnYeniRaporClick
    void deleteReport();             // btnRaporSilClick
    void selectColumn(int row);      // sgKolonlarClick
    void newColumn();                // btnKolEkleClick
    void saveColumn();               // btnKolKaydetClick
    void deleteColumn();             // btnKolSilClick
    void moveColumnUp();             // btnKolYukariClick
    void moveColumnDown();           // btnKolAsagiClick
    void insertRef();                // btnInsertRefClick
    void appendOperator(const QString &op);
    void insertSabit();
    void clearFormula();

    // btnGosterClick: the request to run on a worker, or none with the status
    // saying why; "Sorgu çalışıyor..." otherwise.
    std::optional<PreviewRequest> previewRequest();
    // Runs on the worker's own connection.
    static PreviewResult runPreview(Database &db, const PreviewRequest &request);
    // Back on the window thread: error is the text of what the worker threw.
    void previewFinished(const PreviewResult &result, const QString &error);
    // The preview grid: header and rows of display texts.
    const QStringList &previewHeader() const { return m_previewHeader; }
    const QList<QStringList> &previewRows() const { return m_previewRows; }
    bool previewShown() const { return m_previewShown; }
    // btnExcelClick: the file to write the preview to, or none with the
    // status saying why. The table to write is previewTable().
    std::optional<QString> excelPath(const QDateTime &now);
    ReportTable previewTable() const;

    void setStatus(const QString &text) { m_status = text; }

    // The preview of the first report (lowest Id) as an Excel file in
    // outputDir (trimmed; empty: VLOKData/Rapor of the product folder),
    // named by the time and the report's safe name. No window is involved;
    // runs on any thread with that thread's connection. infoText says what
    // was written or why nothing was. Database and file errors throw.
    static bool GenerateDefaultReportExcel(Database &db, const QDate &dateFrom, const QDate &dateTo,
                                           const QString &outputDir, QString &filePath, QString &infoText);

private:
    void LoadReport(int raporId);
    void LoadColumns(int raporId);
    void ClearColumnEditor();
    QString GetChannelObis(int meterId, int channel);
    void renumberAndSwap(int row, int other);
    int selectedMeterId() const;

    DmConnection &m_connection;
    Ask m_ask;
    QList<Item> m_reports;
    QList<Item> m_meters;
    QList<Item> m_channels;
    QList<Kolon> m_columns;
    QString m_status = QStringLiteral("Hazır");
    int m_currentRaporId = -1;
    bool m_isNewKol = false;
    int m_selectedRow = -1;
    QStringList m_previewHeader{QStringLiteral("Tarih"), QStringLiteral("Değer")};
    QList<QStringList> m_previewRows;
    bool m_previewShown = false;
};

// The preview's display text of a value: the first column unchanged; in the
// others a number (or a text that reads as one with ".") in the user's
// general number format with at most 15 significant digits.
QString previewCellText(const QVariant &value, bool firstColumn);

// The file name of a report's Excel file: stamp "yyyyMMdd_HHmmss", "_" and the
// trimmed name with blanks and the characters a file name cannot hold made
// "_" ("Rapor" when empty), ".xlsx". Always one plain name inside its folder.
QString raporExcelFileName(const QString &reportName, const QDateTime &now);

// "VLOKData/Rapor" in the product folder, created when missing. Throws
// std::runtime_error naming the folder when it cannot be made or is not the
// station's (see makeStationFolder).
QString raporExcelFolder();
