// Every kind of file the station writes from the database, read back by the
// programs that people open them with (LibreOffice, headless) and by python's
// readers, with a meter whose texts are formulas: cell types, not only values.

#include "delivery/exports/export_file.h"
#include "delivery/exports/export_writers.h"
#include "delivery/reports/rapor_query.h"
#include "delivery/reports/report_table.h"
#include "readings/views/grouped_queries.h"
#include "readings/views/inspection_queries.h"
#include "readings/views/view_export.h"
#include "readings/views/view_rows_model.h"

#include "export_file_fixture.h"
#include "export_readers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// Together these texts start with the characters that can open a formula: =, @, -, +, a carriage
// return and a TAB. The serial number also holds quotes and a comma, and the unit in the label a
// TAB, so that the quoting of the files is tried at the same time.
const QString kSerial = QStringLiteral("=HYPERLINK(\"http://127.0.0.1/x\",\"klik\")");
const QString kAbone = QStringLiteral("@SUM(1+1)*cmd|' /C calc'!A0");
const QString kFirma = QStringLiteral("-2+3+cmd|' /C calc'!A0");
const QString kKontak = QStringLiteral("+1+1");
const QString kEposta = QStringLiteral("\r=2+2");
const QString kDescription = QStringLiteral("\t=3+3");
const QString kObis = QStringLiteral("=1+1:9.9.9");
// The heading of channel 3: kObis and the unit, joined by a comma and a blank.
const QString kLabel = QStringLiteral("=1+1:9.9.9, k\tWh");

// Reads each file by its extension: .fods (LibreOffice's flat XML) as a grid
// of typed cells with their formulas, .xlsx with openpyxl, .csv and .txt with
// csv, .xml with xml.etree, .json with json. Prints one JSON object, keyed
// by file name.
const char *kReaders = R"py(
import csv, json, os, sys
import xml.etree.ElementTree as ET
import openpyxl
T = 'urn:oasis:names:tc:opendocument:xmlns:table:1.0'
O = 'urn:oasis:names:tc:opendocument:xmlns:office:1.0'
X = 'urn:oasis:names:tc:opendocument:xmlns:text:1.0'
def paragraph(p):
    out = p.text or ''
    for child in p:
        if child.tag == '{%s}tab' % X:
            out += '\t'
        elif child.tag == '{%s}s' % X:
            out += ' ' * int(child.get('{%s}c' % X, '1'))
        elif child.tag == '{%s}line-break' % X:
            out += '\n'
        else:
            out += paragraph(child)
        out += child.tail or ''
    return out
def fods(path):
    table = ET.parse(path).getroot().find('.//{%s}table' % T)
    grid = []
    for row in table.iter('{%s}table-row' % T):
        cells = []
        for c in row:
            if c.tag != '{%s}table-cell' % T:
                continue
            cell = {'type': c.get('{%s}value-type' % O),
                    'value': c.get('{%s}value' % O) or c.get('{%s}date-value' % O),
                    'text': '\n'.join(paragraph(p) for p in c.findall('{%s}p' % X)),
                    'formula': c.get('{%s}formula' % T)}
            cells += [cell] * min(int(c.get('{%s}number-columns-repeated' % T, '1')), 256)
        while cells and cells[-1]['type'] is None and cells[-1]['formula'] is None:
            cells.pop()
        grid.append(cells)
    while grid and not grid[-1]:
        grid.pop()
    return grid
def xlsx(path):
    sheet = openpyxl.load_workbook(path).worksheets[0]
    grid = []
    for row in sheet.iter_rows():
        grid.append([{'type': 'date' if c.is_date else c.data_type,
                      'value': None if c.value is None else
                               (c.value.isoformat() if c.is_date else c.value),
                      'format': c.number_format} for c in row])
    return grid
def gnumeric(path):
    import gzip
    G = 'http://www.gnumeric.org/v10.dtd'
    kinds = {'60': 'string', '40': 'float', '30': 'float', '20': 'boolean'}
    cells = {}
    for c in ET.fromstring(gzip.open(path).read()).iter('{%s}Cell' % G):
        kind = c.get('ValueType')
        cells.setdefault(int(c.get('Row')), {})[int(c.get('Col'))] = {
            'type': kinds.get(kind, kind), 'text': c.text or '',
            'formula': (c.text or '') if kind is None else None}
    grid = []
    for r in range(max(cells) + 1 if cells else 0):
        row = cells.get(r, {})
        grid.append([row.get(i, {'type': None, 'formula': None}) for i in range(max(row) + 1 if row else 0)])
    return grid
def xml(path):
    return [[{'tag': c.tag, 'name': c.get('name'), 'null': c.get('null'), 'text': c.text}
             for c in record] for record in ET.parse(path).getroot()]
out = {}
for path in sys.argv[1:]:
    name, ext = os.path.basename(path), os.path.splitext(path)[1]
    if ext == '.fods':
        out[name] = fods(path)
    elif ext == '.gnumeric':
        out[name] = gnumeric(path)
    elif ext == '.xlsx':
        out[name] = xlsx(path)
    elif ext in ('.csv', '.txt'):
        with open(path, encoding='utf-8-sig', newline='') as f:
            out[name] = list(csv.reader(f, delimiter=';' if ext == '.csv' else '\t'))
    elif ext == '.xml':
        out[name] = xml(path)
    elif ext == '.json':
        with open(path, encoding='utf-8-sig') as f:
            out[name] = json.load(f)
print(json.dumps(out))
)py";

// Converts the files to LibreOffice's flat XML in `outDir`: the delimited
// files through its text import (";" or TAB, formulas evaluated as a person
// opening the file gets them), the workbooks as they are. One private
// profile in the test's folder serves both calls.
void convertWithLibreOffice(const QString &profileDir, const QString &outDir, const QStringList &delimited,
                            const QStringList &workbooks)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // An ASSERT ends this helper but not the test that called it, so a caller has to ask
    // HasFatalFailure before it reads the converted files.
    ASSERT_FALSE(soffice.isEmpty()) << "LibreOffice (soffice) is not installed: "
                                       "scripts/dependencies.sh installs libreoffice-calc-nogui";
    const QString profile = QStringLiteral("-env:UserInstallation=file://") + profileDir;
    // 59/9 names the two separators by their character codes, ; and TAB, and 34 is the double
    // quote around texts. One filter therefore serves both the CSV and the TXT.
    const QString textImport = QStringLiteral("--infilter=Text - txt - csv (StarCalc):59/9,34,76,1,,1033,"
                                              "false,false,false,false,false,-1,true");
    // The import filter applies to a whole soffice call, so the delimited files and the workbooks
    // go in two calls. Each call takes its files together, which saves starting the program once
    // per file.
    for (const bool text : {true, false}) {
        const QStringList &files = text ? delimited : workbooks;
        if (files.isEmpty())
            continue;
        QStringList arguments{profile, QStringLiteral("--headless"), QStringLiteral("--norestore")};
        if (text)
            arguments << textImport;
        arguments << QStringLiteral("--convert-to") << QStringLiteral("fods") << QStringLiteral("--outdir") << outDir
                  << files;
        QProcess process;
        process.start(soffice, arguments);
        // waitForFinished returns false after three minutes, and also when the program could not
        // be started.
        ASSERT_TRUE(process.waitForFinished(180000)) << "soffice did not finish";
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
}

// Converts the files to Gnumeric's own format in `outDir` the way Gnumeric
// opens them (its text import guesses the separator).
void convertWithGnumeric(const QString &outDir, const QStringList &files)
{
    const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    ASSERT_FALSE(ssconvert.isEmpty()) << "Gnumeric (ssconvert) is not installed: scripts/dependencies.sh installs gnumeric";
    // Each file has its own call with one input and one output. completeBaseName drops the last
    // suffix: openers_csv.csv becomes openers_csv.gnumeric, which keeps it apart from the file
    // made of openers_txt.txt.
    for (const QString &file : files) {
        QProcess process;
        process.start(ssconvert, {file, outDir + u'/' + QFileInfo(file).completeBaseName() + QStringLiteral(".gnumeric")});
        ASSERT_TRUE(process.waitForFinished(120000)) << "ssconvert did not finish";
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
}

// Runs the script once over the paths and parses what it prints. The result is keyed by file name
// without its folder, so the names in one call must differ. Output that is not JSON gives an empty
// object, and the tests then find no rows.
QJsonObject readAll(const QStringList &paths)
{
    return QJsonDocument::fromJson(runPythonReader(QString::fromUtf8(kReaders), paths).toUtf8()).object();
}

// A cell of a grid read back: {"type", "value", "text", "formula"} from
// LibreOffice, {"type", "value", "format"} from openpyxl.
using Grid = QJsonArray;

// A row or column outside the grid gives an empty object, not an error, because QJsonArray::at
// returns an undefined value there. The script drops trailing blank cells in LibreOffice grids, so
// rows can be shorter than the headings.
QJsonObject cellAt(const Grid &grid, int row, int column)
{
    return grid.at(row).toArray().at(column).toObject();
}

// Returns the first column whose heading reads as given, or -1. cellAt answers a column of -1 with
// an empty cell, so a comparison with an expected text then fails instead of reading a wrong
// column.
int columnOf(const Grid &grid, const QString &heading)
{
    const QJsonArray first = grid.at(0).toArray();
    for (qsizetype i = 0; i < first.size(); ++i) {
        const QJsonObject cell = first.at(i).toObject();
        // LibreOffice cells carry their shown text under "text"; openpyxl cells lack that key and
        // have the heading in "value".
        const QString text = cell.contains(QLatin1String("text")) ? cell.value(QLatin1String("text")).toString()
                                                                  : cell.value(QLatin1String("value")).toString();
        if (text == heading)
            return static_cast<int>(i);
    }
    return -1;
}

// The first row (after the headings) whose cell in `column` reads `text`.
int rowWith(const Grid &grid, int column, const QString &text)
{
    // The search goes by shown text, so it finds numbers as well: a float cell that shows -5.5
    // matches "-5.5". It reads the "text" key, which openpyxl cells lack, so it fits the
    // LibreOffice grids.
    for (qsizetype r = 1; r < grid.size(); ++r)
        if (cellAt(grid, static_cast<int>(r), column).value(QLatin1String("text")).toString() == text)
            return static_cast<int>(r);
    return -1;
}

// Reports each cell that holds a formula, with row and column counted from 1 as a spreadsheet
// shows them, and goes on to the next cell.
void expectNoFormula(const Grid &grid, const std::string &file)
{
    for (qsizetype r = 0; r < grid.size(); ++r) {
        const QJsonArray row = grid.at(r).toArray();
        for (qsizetype c = 0; c < row.size(); ++c) {
            // A cell without a formula has null here, which is Python's None. openpyxl cells have
            // no such key, so this check says something about the grids of LibreOffice and
            // Gnumeric.
            const QJsonValue formula = row.at(c).toObject().value(QLatin1String("formula"));
            EXPECT_TRUE(formula.isNull() || formula.isUndefined())
                << file << " row " << r + 1 << " column " << c + 1 << " opens as the formula "
                << formula.toString().toStdString();
        }
    }
}

// A text that the file holds as text: in LibreOffice a string cell.
void expectText(const QJsonObject &cell, const QString &text, const std::string &where)
{
    EXPECT_EQ(cell.value(QLatin1String("type")).toString(), QStringLiteral("string")) << where;
    EXPECT_EQ(cell.value(QLatin1String("text")).toString(), text) << where;
}

// LibreOffice's XML holds the number as an attribute, so "value" is a string here and is parsed
// before the comparison. A number from openpyxl arrives as a JSON number and has to be compared
// without this helper.
void expectNumber(const QJsonObject &cell, double value, const std::string &where)
{
    EXPECT_EQ(cell.value(QLatin1String("type")).toString(), QStringLiteral("float")) << where;
    EXPECT_DOUBLE_EQ(cell.value(QLatin1String("value")).toString().toDouble(), value) << where;
}

// Adds a third meter to the scenario of the base fixture, the hostile one: its texts are the
// formula openers above, and its numbers are negative or infinite. The rows of x and y stay beside
// it, so an exported file mixes plain and hostile rows.
class ExportReadBackTest : public ExportFileFixture
{
protected:
    void SetUp() override
    {
        // The base has to run first: it sets up the database and sid, which the hostile meter
        // joins below.
        ExportFileFixture::SetUp();
        h = addMeter(kSerial);
        // addMeter takes the serial number; the other texts are bound as parameters, so their
        // quotes and control characters need no escaping in the SQL.
        db().prepare("UPDATE Meter SET AboneNo = :a, FirmaAdi = :f, KontakKisi = :k, Eposta = :e WHERE Id = :id")
            .bind(":a", kAbone)
            .bind(":f", kFirma)
            .bind(":k", kKontak)
            .bind(":e", kEposta)
            .bind(":id", h)
            .execute();
        db().prepare("INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (:s, :m)").bind(":s", sid).bind(":m", h).execute();
        // The code shows up both in the heading of c3 and in the column c3_ObisCode, so headings
        // and values have to treat it as text alike.
        addChannel(h, QStringLiteral("P.01"), 3, kObis, QStringLiteral("k\tWh"));
        // c1 is negative and must stay a number; c2 is infinite and must come out as the text INF.
        addProfile("MeterData", h, QStringLiteral("2026-03-10 00:30:00"),
                   {-5.5, std::numeric_limits<double>::infinity(), -0.25});
        // One quarter at 00:15, which the hourly pane in the test below puts into the hour ending
        // at 01:00.
        addProfile("OsfData", h, QStringLiteral("2026-03-10 00:15:00"), {-2.5, std::numeric_limits<double>::infinity()});
        // The index value is given as a text, yet it is a plain number and must not get an
        // apostrophe.
        addIndex(h, QStringLiteral("1.8.0"), QStringLiteral("0"), QStringLiteral("-12.5"), QStringLiteral("2026-03-10 06:00:00"));
        // The description is set after addIndex, because the UPDATE needs the row to be there.
        db().prepare("UPDATE MeterTable SET Description = :d WHERE MeterId = :m").bind(":d", kDescription).bind(":m", h).execute();
    }

    // Exports the Rapor content, which has the P.01, OSF and TABLO rows of the hostile meter in
    // one file, and returns the path. The folder "out" must exist before the call.
    QString exportAs(const QString &format)
    {
        ExportFileRequest request;
        // The format is part of the base name, as in rapor_csv.csv. Without it the CSV, TXT and
        // XLSX files would all convert to the same .fods name and overwrite one another.
        request.path = pathIn(QStringLiteral("out/rapor_%1.%1").arg(format.toLower()));
        request.format = format;
        request.selection = selection(QStringLiteral("Rapor"));
        request.scenarioName = QStringLiteral("Gece Raporu");
        EXPECT_GT(ExportContentToFile(db(), request), 0);
        return request.path;
    }

    int h = 0;
};

// Writes the files of three exporters, has LibreOffice convert the delimited files and the
// workbooks, reads originals and conversions in one go and then runs the cases below on that one
// result. The conversion needs finished files, so all the writing comes before it.
TEST_F(ExportReadBackTest, EveryFileReadsBackWithItsCellTypesAndNoFormula)
{
    // Both folders are made first: the exports write into "out", and LibreOffice's profile and
    // results go below "lo".
    ASSERT_TRUE(QDir().mkpath(pathIn(QStringLiteral("out"))));
    ASSERT_TRUE(QDir().mkpath(pathIn(QStringLiteral("lo"))));
    QStringList delimited{exportAs(QStringLiteral("CSV")), exportAs(QStringLiteral("TXT"))};
    const QString xml = exportAs(QStringLiteral("XML"));
    const QString json = exportAs(QStringLiteral("JSON"));
    const QString exportXlsx = exportAs(QStringLiteral("XLSX"));

    // The inspection page's OSF pane of the hostile meter, hourly.
    ViewRowsModel osfPane({{QStringLiteral("MeterDateTime"), QStringLiteral("Tarih")},
                           {QStringLiteral("MeterId"), QStringLiteral("Sayaç")},
                           {QStringLiteral("c1"), QStringLiteral("İç")},
                           {QStringLiteral("c2"), QStringLiteral("Dış")}});
    // The empty content does not matter here: the selection is used for its two dates alone, so
    // that the pane covers the same day as the exports.
    osfPane.setRows(queryGroupedOsf(db(), h, storedRange(selection(QString()).from, selection(QString()).to),
                                    bucketForIntervalText(QStringLiteral("Saatlik"))));
    const QString inspection = pathIn(QStringLiteral("out/inspection.xlsx"));
    writeViewRowsXlsx(inspection, QStringLiteral("OSF"), osfPane);

    // The report tab's page of a report over two meters, at 15 minutes.
    const int report = addReport(QStringLiteral("Gece"), {{QStringLiteral("Çift"), QStringLiteral("[%1:c1] * 2").arg(x)},
                                                          {QStringLiteral("Eksi"), QStringLiteral("[%1:c1]").arg(h)}});
    // Column 0 of the report is the time stamp, column 1 twice c1 of meter x and column 2 c1 of
    // the hostile meter. The checks below rely on these positions.
    const ReportTable table = runReportTable(db(), BuildRaporQuery(db(), report, QStringLiteral("2026-03-10 00:00:00"),
                                                                   QStringLiteral("2026-03-10 23:59:59"),
                                                                   QStringLiteral("15")));
    ASSERT_FALSE(table.rows.isEmpty());
    const QString reportXlsx = pathIn(QStringLiteral("out/report.xlsx"));
    writeReportTableXlsx(reportXlsx, table);

    const QString converted = pathIn(QStringLiteral("lo/out"));
    convertWithLibreOffice(pathIn(QStringLiteral("lo/profile")), converted, delimited,
                           {exportXlsx, inspection, reportXlsx});
    if (HasFatalFailure())
        return;
    // An original and its conversion differ in suffix, so rapor_xlsx.xlsx and rapor_xlsx.fods get
    // keys of their own in the result.
    QStringList paths{delimited[0], delimited[1], xml, json, exportXlsx, inspection, reportXlsx};
    for (const char *name : {"rapor_csv", "rapor_txt", "rapor_xlsx", "inspection", "report"})
        paths << converted + u'/' + QLatin1String(name) + QStringLiteral(".fods");
    const QJsonObject read = readAll(paths);

    struct Case
    {
        const char *name;
        // An ASSERT inside a check ends that function alone, so the remaining cases still run.
        std::function<void(const QJsonObject &)> check;
    };
    const std::vector<Case> cases = {
        {"CsvAndTxtByPython",
         [&](const QJsonObject &files) {
             for (const char *name : {"rapor_csv.csv", "rapor_txt.txt"}) {
                 SCOPED_TRACE(name);
                 const QJsonArray rows = files.value(QLatin1String(name)).toArray();
                 ASSERT_GT(rows.size(), 1);
                 const QJsonArray headings = rows.at(0).toArray();
                 // The label of a channel comes from the database like any other text, so a
                 // heading that opens as a formula gets the apostrophe too.
                 EXPECT_TRUE(headings.contains(QJsonValue(QStringLiteral("'") + kLabel))) << "the heading of c3";
                 const int description = static_cast<int>(headings.toVariantList().indexOf(QStringLiteral("Description")));
                 const int val1 = static_cast<int>(headings.toVariantList().indexOf(QStringLiteral("Val1")));
                 // The heading of c1 itself is a label that depends on the channel rows, so its
                 // column is found through c1_ObisCode, which follows it directly.
                 const int c1 = static_cast<int>(headings.toVariantList().indexOf(QStringLiteral("c1_ObisCode"))) - 1;
                 int seen = 0;
                 for (const QJsonValue &value : rows) {
                     const QJsonArray row = value.toArray();
                     // The common columns have fixed places: 1 is the serial number, 2 to 5 are
                     // the texts checked here and 8 is the record type. The row of headings is
                     // skipped here as well, since its column 1 reads SerialNumber.
                     if (row.at(1).toString() != QStringLiteral("'") + kSerial)
                         continue;
                     ++seen;
                     EXPECT_EQ(row.at(2).toString(), QStringLiteral("'") + kAbone);
                     EXPECT_EQ(row.at(3).toString(), QStringLiteral("'") + kFirma);
                     EXPECT_EQ(row.at(4).toString(), QStringLiteral("'") + kKontak);
                     EXPECT_EQ(row.at(5).toString(), QStringLiteral("'") + kEposta);
                     const QString recordType = row.at(8).toString();
                     if (recordType == QLatin1String("TABLO")) {
                         EXPECT_EQ(row.at(val1).toString(), QStringLiteral("-12.5")) << "a plain negative number";
                         EXPECT_EQ(row.at(description).toString(), QStringLiteral("'") + kDescription);
                     } else if (recordType == QLatin1String("P.01")) {
                         EXPECT_EQ(row.at(c1).toString(), QStringLiteral("-5.5")) << "a number the writer formats";
                         // A channel takes three columns, so c2 is at c1 + 3, c3 at c1 + 6 and
                         // c3_ObisCode at c1 + 7.
                         EXPECT_EQ(row.at(c1 + 3).toString(), QStringLiteral("INF"));
                         EXPECT_EQ(row.at(c1 + 7).toString(), QStringLiteral("'") + kObis) << "c3_ObisCode";
                     }
                 }
                 EXPECT_EQ(seen, 3) << "the P.01, OSF and TABLO rows of the hostile meter";
             }
         }},
        {"XmlByPython",
         [&](const QJsonObject &files) {
             // c3 elements without a name attribute are passed over, so seen makes sure that at
             // least one label was compared.
             bool seen = false;
             for (const QJsonValue &record : files.value(QLatin1String("rapor_xml.xml")).toArray())
                 for (const QJsonValue &element : record.toArray())
                     if (element.toObject().value(QLatin1String("tag")).toString() == QLatin1String("c3")
                         && !element.toObject().value(QLatin1String("name")).isNull()) {
                         seen = true;
                         // No apostrophe is expected: XML keeps the label as it is, and the TAB
                         // survives because attributes write it as a character reference.
                         EXPECT_EQ(element.toObject().value(QLatin1String("name")).toString(), kLabel)
                             << "the TAB of an attribute comes back as a TAB";
                     }
             EXPECT_TRUE(seen);
         }},
        {"JsonByPython",
         [&](const QJsonObject &files) {
             bool seen = false;
             for (const QJsonValue &row : files.value(QLatin1String("rapor_json.json")).toObject().value(QLatin1String("rows")).toArray()) {
                 // The JSON keys are not the CSV headings: the serial number is under "serial"
                 // here and not under SerialNumber.
                 const QJsonObject object = row.toObject();
                 if (object.value(QLatin1String("serial")).toString() != kSerial
                     || object.value(QLatin1String("RecordType")).toString() != QLatin1String("P.01"))
                     continue;
                 seen = true;
                 EXPECT_EQ(object.value(QLatin1String("firma")).toString(), kFirma) << "JSON keeps texts as they are";
                 EXPECT_EQ(object.value(QLatin1String("c1")).toDouble(), -5.5);
                 // JSON has no number for infinity, so the value is the string INF.
                 EXPECT_EQ(object.value(QLatin1String("c2")).toString(), QStringLiteral("INF"));
             }
             EXPECT_TRUE(seen);
         }},
        {"ExportXlsxByOpenpyxl",
         [&](const QJsonObject &files) {
             const Grid grid = files.value(QLatin1String("rapor_xlsx.xlsx")).toArray();
             const int serial = columnOf(grid, QStringLiteral("SerialNumber"));
             const int firma = columnOf(grid, QStringLiteral("FirmaAdi"));
             const int type = columnOf(grid, QStringLiteral("RecordType"));
             const int c1 = columnOf(grid, QStringLiteral("c1_ObisCode")) - 1;
             ASSERT_GE(serial, 0);
             ASSERT_GE(c1, 0);
             int seen = 0;
             for (qsizetype r = 1; r < grid.size(); ++r) {
                 const int row = static_cast<int>(r);
                 if (cellAt(grid, row, serial).value(QLatin1String("value")).toString() != kSerial)
                     continue;
                 ++seen;
                 // openpyxl gives s for a text, n for a number and f for a formula, so s shows
                 // that the leading = was not taken for a formula.
                 EXPECT_EQ(cellAt(grid, row, serial).value(QLatin1String("type")).toString(), QStringLiteral("s"));
                 EXPECT_EQ(cellAt(grid, row, firma).value(QLatin1String("value")).toString(), kFirma)
                     << "a sheet keeps the text as it is";
                 if (cellAt(grid, row, type).value(QLatin1String("value")).toString() == QLatin1String("P.01")) {
                     EXPECT_EQ(cellAt(grid, row, c1).value(QLatin1String("type")).toString(), QStringLiteral("n"));
                     EXPECT_EQ(cellAt(grid, row, c1).value(QLatin1String("value")).toDouble(), -5.5);
                     // A sheet cell cannot hold an infinite number, so the text INF stands there.
                     EXPECT_EQ(cellAt(grid, row, c1 + 3).value(QLatin1String("value")).toString(), QStringLiteral("INF"));
                 }
             }
             EXPECT_EQ(seen, 3);
         }},
        {"InspectionXlsxByOpenpyxl",
         [&](const QJsonObject &files) {
             const Grid grid = files.value(QLatin1String("inspection.xlsx")).toArray();
             ASSERT_GE(grid.size(), 2);
             // The quarter at 00:15 belongs to the hour that ends at 01:00, so the row is stamped
             // 01:00 and its c1 is that single value, -2.5.
             const QJsonObject date = cellAt(grid, 1, 0);
             EXPECT_EQ(date.value(QLatin1String("type")).toString(), QStringLiteral("date"));
             EXPECT_EQ(date.value(QLatin1String("value")).toString(), QStringLiteral("2026-03-10T01:00:00"));
             // In a sheet a date is a number with a date format. If the format were lost, the
             // readers would see a plain number.
             EXPECT_EQ(date.value(QLatin1String("format")).toString(), QStringLiteral("yyyy-mm-dd hh:mm:ss"));
             EXPECT_EQ(cellAt(grid, 1, 1).value(QLatin1String("type")).toString(), QStringLiteral("n"));
             EXPECT_EQ(cellAt(grid, 1, 2).value(QLatin1String("value")).toDouble(), -2.5);
             EXPECT_EQ(cellAt(grid, 1, 3).value(QLatin1String("type")).toString(), QStringLiteral("s"));
             EXPECT_EQ(cellAt(grid, 1, 3).value(QLatin1String("value")).toString(), QStringLiteral("INF"));
         }},
        {"ReportXlsxByOpenpyxl",
         [&](const QJsonObject &files) {
             const Grid grid = files.value(QLatin1String("report.xlsx")).toArray();
             ASSERT_GE(grid.size(), 2);
             EXPECT_EQ(cellAt(grid, 1, 0).value(QLatin1String("type")).toString(), QStringLiteral("date"));
             EXPECT_TRUE(cellAt(grid, 1, 0).value(QLatin1String("value")).toString().startsWith(QLatin1String("2026-03-10T")));
             bool seen = false;
             // The row is searched for, since the report covers meter x as well. isDouble makes
             // sure that a text reading -5.5 would not count.
             for (qsizetype r = 1; r < grid.size(); ++r) {
                 const QJsonObject cell = cellAt(grid, static_cast<int>(r), 2);
                 if (cell.value(QLatin1String("value")).isDouble() && cell.value(QLatin1String("value")).toDouble() == -5.5)
                     seen = true;
             }
             EXPECT_TRUE(seen) << "the negative value of the hostile meter as a number";
         }},
        {"CsvAndTxtByLibreOffice",
         [&](const QJsonObject &files) {
             for (const char *name : {"rapor_csv.fods", "rapor_txt.fods"}) {
                 SCOPED_TRACE(name);
                 const Grid grid = files.value(QLatin1String(name)).toArray();
                 ASSERT_GT(grid.size(), 1);
                 expectNoFormula(grid, name);
                 const int serial = columnOf(grid, QStringLiteral("SerialNumber"));
                 ASSERT_GE(serial, 0);
                 // LibreOffice's import keeps the apostrophe as part of the text, so it belongs to
                 // the expected value.
                 const int row = rowWith(grid, serial, QStringLiteral("'") + kSerial);
                 ASSERT_GT(row, 0) << "no row of the hostile meter";
                 expectText(cellAt(grid, row, serial + 1), QStringLiteral("'") + kAbone, "AboneNo");
                 expectText(cellAt(grid, row, serial + 2), QStringLiteral("'") + kFirma, "FirmaAdi");
                 expectText(cellAt(grid, row, serial + 3), QStringLiteral("'") + kKontak, "KontakKisi");
                 const int c1 = columnOf(grid, QStringLiteral("c1_ObisCode")) - 1;
                 ASSERT_GE(c1, 0);
                 // rowWith finds the cell by its shown text; expectNumber then makes sure that it
                 // is a float and not a string that looks like one.
                 const int p01 = rowWith(grid, c1, QStringLiteral("-5.5"));
                 ASSERT_GT(p01, 0);
                 expectNumber(cellAt(grid, p01, c1), -5.5, "a negative number stays a number");
                 const int val1 = columnOf(grid, QStringLiteral("Val1"));
                 const int index = rowWith(grid, val1, QStringLiteral("-12.5"));
                 ASSERT_GT(index, 0);
                 // This value was given to the database as a text. As it has no apostrophe in the
                 // file, the import makes a number of it.
                 expectNumber(cellAt(grid, index, val1), -12.5, "a negative text that is a plain number");
                 expectText(cellAt(grid, index, columnOf(grid, QStringLiteral("Description"))),
                            QStringLiteral("'") + kDescription, "Description");
             }
         }},
        {"ExportXlsxByLibreOffice",
         [&](const QJsonObject &files) {
             const Grid grid = files.value(QLatin1String("rapor_xlsx.fods")).toArray();
             ASSERT_GT(grid.size(), 1);
             expectNoFormula(grid, "rapor_xlsx.xlsx");
             const int serial = columnOf(grid, QStringLiteral("SerialNumber"));
             // The plain serial number is expected, without an apostrophe: a sheet stores the type
             // of a cell, so the text needs no mark in front.
             const int row = rowWith(grid, serial, kSerial);
             ASSERT_GT(row, 0);
             expectText(cellAt(grid, row, serial + 2), kFirma, "FirmaAdi");
             const int c1 = columnOf(grid, QStringLiteral("c1_ObisCode")) - 1;
             const int p01 = rowWith(grid, c1, QStringLiteral("-5.5"));
             ASSERT_GT(p01, 0);
             expectNumber(cellAt(grid, p01, c1), -5.5, "c1");
         }},
        {"InspectionXlsxByLibreOffice",
         [&](const QJsonObject &files) {
             const Grid grid = files.value(QLatin1String("inspection.fods")).toArray();
             ASSERT_GE(grid.size(), 2);
             expectNoFormula(grid, "inspection.xlsx");
             EXPECT_EQ(cellAt(grid, 1, 0).value(QLatin1String("type")).toString(), QStringLiteral("date"));
             EXPECT_EQ(cellAt(grid, 1, 0).value(QLatin1String("value")).toString(), QStringLiteral("2026-03-10T01:00:00"));
             // Type, stored value and shown text are checked in turn. The shown text follows the
             // format of the cell, which is why it has a blank where the stored value has a T.
             EXPECT_EQ(cellAt(grid, 1, 0).value(QLatin1String("text")).toString(), QStringLiteral("2026-03-10 01:00:00"));
             expectNumber(cellAt(grid, 1, 2), -2.5, "İç");
             expectText(cellAt(grid, 1, 3), QStringLiteral("INF"), "Dış");
         }},
        {"ReportXlsxByLibreOffice",
         [&](const QJsonObject &files) {
             const Grid grid = files.value(QLatin1String("report.fods")).toArray();
             ASSERT_GE(grid.size(), 2);
             expectNoFormula(grid, "report.xlsx");
             EXPECT_EQ(cellAt(grid, 1, 0).value(QLatin1String("type")).toString(), QStringLiteral("date"));
             for (qsizetype r = 1; r < grid.size(); ++r)
                 for (int c = 1; c < 3; ++c) {
                     // A blank cell has no type and reads as an empty string here, so a stamp at
                     // which a column has no value passes. A text in columns 1 or 2 would give
                     // "string" and fail.
                     const QString type = cellAt(grid, static_cast<int>(r), c).value(QLatin1String("type")).toString();
                     EXPECT_TRUE(type.isEmpty() || type == QLatin1String("float")) << "row " << r << " column " << c;
                 }
         }},
    };
    // The name of the case goes into the trace, so a failure tells which file and which reader it
    // came from.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.check(read);
    }
}

// Texts that open as formulas once a spreadsheet skips the white space in
// front of them, beside texts and numbers that must stay what they are.
TEST(ExportFormulaOpenersReadBack, WhiteSpaceBeforeAnOpenerStaysTextInBothOfficePrograms)
{
    // One text, the heading it goes under and whether the writers must put an apostrophe in front
    // of it.
    struct Text
    {
        const char *name;
        QByteArray text;
        bool apostrophe;
    };
    // Each text becomes a column of a single data row. The last two are the counterpart: a plain
    // text after a blank, and a number, must not be marked.
    const std::vector<Text> texts = {
        {"BlankEquals", " =4+4", true},          {"LineFeedEquals", "\n=5+5", true},
        {"BlanksAt", "   @SUM(1+1)", true},      {"BlankMinus", " -2+3", true},
        {"LineFeedPlus", "\n+1+1", true},        {"TabEquals", "\t=3+3", true},
        {"BlankText", " Firma", false},           {"Number", "-12.5", false},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList files;
    for (const QString &format : {QStringLiteral("CSV"), QStringLiteral("TXT")}) {
        const QString path = folder.filePath(QStringLiteral("openers_%1.%1").arg(format.toLower()));
        // The writer is used directly, without a database, so that the fields hold exactly these
        // texts.
        const auto writer = makeExportFileWriter(format, path, QStringLiteral("Rapor"));
        QList<QByteArray> headings;
        QList<ExportField> fields;
        for (const Text &text : texts) {
            headings << text.name;
            ExportField field;
            field.name = field.jsonKey = text.name;
            field.isNull = false;
            field.text = text.text;
            fields << field;
        }
        // Headings, the row and finish go in this order, and the file is converted after finish,
        // when it is complete.
        writer->writeHeadings(headings);
        writer->writeRow(0, fields);
        writer->finish(QByteArray());
        files << path;
    }
    const QString converted = folder.filePath(QStringLiteral("converted"));
    // Both programs write into this folder, so it is made before the first of them runs.
    ASSERT_TRUE(QDir().mkpath(converted));
    convertWithLibreOffice(folder.filePath(QStringLiteral("profile")), converted, files, {});
    if (HasFatalFailure())
        return;
    convertWithGnumeric(converted, files);
    if (HasFatalFailure())
        return;
    const QJsonObject read =
        readAll({converted + QStringLiteral("/openers_csv.fods"), converted + QStringLiteral("/openers_txt.fods"),
                 converted + QStringLiteral("/openers_csv.gnumeric"), converted + QStringLiteral("/openers_txt.gnumeric")});
    for (const char *name : {"openers_csv.fods", "openers_txt.fods", "openers_txt.gnumeric"}) {
        SCOPED_TRACE(name);
        const Grid grid = read.value(QLatin1String(name)).toArray();
        // The headings and one data row, although some texts hold a line feed: inside quotes it
        // must not start a new row.
        ASSERT_EQ(grid.size(), 2);
        expectNoFormula(grid, name);
        const bool gnumeric = QByteArray(name).endsWith(".gnumeric");
        for (size_t i = 0; i < texts.size(); ++i) {
            const QJsonObject cell = cellAt(grid, 1, static_cast<int>(i));
            const QString text = QString::fromUtf8(texts[i].text);
            if (QByteArray(texts[i].name) == "Number") {
                // The Gnumeric grid has no "value" key and keeps the number in "text", so the cell
                // is rebuilt in the shape that expectNumber reads.
                expectNumber(gnumeric ? QJsonObject{{QStringLiteral("type"), cell.value(QLatin1String("type"))},
                                                    {QStringLiteral("value"), cell.value(QLatin1String("text"))}}
                                      : cell,
                              -12.5, texts[i].name);
                continue;
            }
            // Gnumeric takes the apostrophe for the mark of a text, as a
            // person typing it would, and drops the blanks before a plain
            // text; LibreOffice's import keeps both.
            QString shown = text;
            // For " =4+4" LibreOffice shows the apostrophe, the blank and =4+4, and Gnumeric the
            // same without the apostrophe. For " Firma" LibreOffice keeps the blank and Gnumeric
            // shows Firma.
            if (texts[i].apostrophe && !gnumeric)
                shown.prepend(u'\'');
            else if (!texts[i].apostrophe && gnumeric)
                shown = text.trimmed();
            expectText(cell, shown, texts[i].name);
        }
    }
    // Gnumeric guesses the separator, so for the CSV no column position is relied on; the check is
    // that no cell became a formula.
    expectNoFormula(read.value(QLatin1String("openers_csv.gnumeric")).toArray(), "openers_csv.gnumeric");
}

// The winter copy of the repeated autumn hour is stamped with one
// millisecond: its column stays a date column in the inspection export and
// the report workbook, and the value keeps the millisecond.
TEST(RepeatedHourReadBack, AMillisecondStampKeepsTheColumnDatesInBothWorkbooks)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // On this date 02:15 occurs twice, in summer time and again in winter time. The millisecond
    // keeps the two stamps apart and in order.
    const QString summer = QStringLiteral("2026-10-25 02:15:00");
    const QString winter = QStringLiteral("2026-10-25 02:15:00.001");

    ViewRowsModel pane({{QStringLiteral("MeterDateTime"), QStringLiteral("Tarih")}, {QStringLiteral("c1"), QStringLiteral("İç")}});
    // The pane and the report below get the same stamps and values, so one set of checks serves
    // both workbooks.
    pane.setRows(ViewRows{{QStringLiteral("MeterDateTime"), QStringLiteral("c1")},
                          {{summer, 1.5}, {winter, 2.5}}, {}});
    const QString inspection = folder.filePath(QStringLiteral("inspection.xlsx"));
    writeViewRowsXlsx(inspection, QStringLiteral("Profil"), pane);
    ReportTable table;
    table.columns << QStringLiteral("Tarih") << QStringLiteral("Toplam");
    table.rows << QVariantList{summer, 1.5} << QVariantList{winter, 2.5};
    const QString report = folder.filePath(QStringLiteral("report.xlsx"));
    writeReportTableXlsx(report, table);

    const QString converted = folder.filePath(QStringLiteral("lo"));
    // There are no delimited files here, so soffice runs once, for the two workbooks.
    convertWithLibreOffice(folder.filePath(QStringLiteral("profile")), converted, {}, {inspection, report});
    if (HasFatalFailure())
        return;
    const QJsonObject read = readAll({inspection, report, converted + QStringLiteral("/inspection.fods"),
                                      converted + QStringLiteral("/report.fods")});
    for (const char *name : {"inspection.xlsx", "report.xlsx"}) {
        SCOPED_TRACE(name);
        const Grid grid = read.value(QLatin1String(name)).toArray();
        ASSERT_EQ(grid.size(), 3);
        // Both rows are checked, because a writer that failed to read the millisecond stamp as a
        // date would leave a text in row 2 alone.
        for (int row : {1, 2})
            EXPECT_EQ(cellAt(grid, row, 0).value(QLatin1String("type")).toString(), QStringLiteral("date"));
        EXPECT_EQ(cellAt(grid, 1, 0).value(QLatin1String("value")).toString(), QStringLiteral("2026-10-25T02:15:00"));
        // Python's isoformat writes a fraction of a second in six digits, so one millisecond reads
        // .001000.
        EXPECT_EQ(cellAt(grid, 2, 0).value(QLatin1String("value")).toString(), QStringLiteral("2026-10-25T02:15:00.001000"));
    }
    for (const char *name : {"inspection.fods", "report.fods"}) {
        SCOPED_TRACE(name);
        const Grid grid = read.value(QLatin1String(name)).toArray();
        ASSERT_EQ(grid.size(), 3);
        // LibreOffice's flat file writes the value to the second its
        // format shows; the millisecond is openpyxl's to see above.
        for (int row : {1, 2})
            EXPECT_EQ(cellAt(grid, row, 0).value(QLatin1String("type")).toString(), QStringLiteral("date"));
        // The shown text of the winter row equals the summer stamp, because the cell format ends
        // at the seconds.
        EXPECT_EQ(cellAt(grid, 2, 0).value(QLatin1String("text")).toString(), summer);
    }
}

} // namespace
