// Writing a large table as .xls and .xlsx, each side by side with a peer
// writing the same table: the .xls workbook against python3-xlwt, and the
// streaming .xlsx writer that exports use against python3-xlsxwriter in its
// constant-memory mode. Wall time and peak memory per run, at a quarter,
// half and all of 65,000 rows by 20 columns, to see the growth; each size
// is run three times with the sides in turns and the medians are shown.
// Each run is a child process, so its peak memory is its own. The files of
// the largest size are read back and compared with the peer's cell by cell.
#include "sheet/xls_workbook.h"
#include "sheet/xlsx_stream_writer.h"

#include "python_peers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kColumns = 20;

QString cellText(int row, int column)
{
    return QStringLiteral("r%1c%2").arg(row).arg(column);
}

void writeXls(const QString &path, int rows)
{
    XlsWorkbook book;
    XlsSheet &sheet = book.addSheet(QStringLiteral("Data"));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            if (c % 2)
                sheet.setNumber(r, c, r * 0.5 + c);
            else
                sheet.setText(r, c, cellText(r, c));
        }
    book.save(path);
}

// The sheet as an export writes it: row by row through the streaming
// writer, numbers as their UTF-8 text.
void writeXlsx(const QString &path, int rows)
{
    XlsxStreamWriter sheet(path, QStringLiteral("Data"));
    for (int r = 0; r < rows; ++r) {
        sheet.beginRow(r + 1);
        for (int c = 0; c < kColumns; ++c) {
            if (c % 2)
                sheet.addUtf8(c, QByteArray::number(r * 0.5 + c, 'g', 15), true);
            else
                sheet.addUtf8(c, cellText(r, c).toUtf8(), false);
        }
        sheet.endRow();
    }
    sheet.finish();
}

void writeWithXlwt(const QString &path, int rows)
{
    const QByteArray program = QStringLiteral(
        "import sys, xlwt\n"
        "rows = int(sys.argv[2])\n"
        "wb = xlwt.Workbook()\n"
        "ws = wb.add_sheet('Data')\n"
        "for r in range(rows):\n"
        "    row = ws.row(r)\n"
        "    for c in range(20):\n"
        "        row.write(c, r * 0.5 + c if c % 2 else 'r%dc%d' % (r, c))\n"
        "    if r % 1000 == 0: ws.flush_row_data()\n"
        "wb.save(sys.argv[1])\n").toUtf8();
    const QByteArray file = path.toLocal8Bit();
    const QByteArray count = QByteArray::number(rows);
    execl("/usr/bin/python3", "python3", "-c", program.constData(), file.constData(),
          count.constData(), static_cast<char *>(nullptr));
    _exit(127);
}

void writeWithXlsxwriter(const QString &path, int rows)
{
    const QByteArray program = QStringLiteral(
        "import sys, xlsxwriter\n"
        "rows = int(sys.argv[2])\n"
        "wb = xlsxwriter.Workbook(sys.argv[1], {'constant_memory': True})\n"
        "ws = wb.add_worksheet('Data')\n"
        "for r in range(rows):\n"
        "    for c in range(20):\n"
        "        if c % 2: ws.write_number(r, c, r * 0.5 + c)\n"
        "        else: ws.write_string(r, c, 'r%dc%d' % (r, c))\n"
        "wb.close()\n").toUtf8();
    const QByteArray file = path.toLocal8Bit();
    const QByteArray count = QByteArray::number(rows);
    execl("/usr/bin/python3", "python3", "-c", program.constData(), file.constData(),
          count.constData(), static_cast<char *>(nullptr));
    _exit(127);
}

struct Measure
{
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

Measure run(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        try {
            work();
            _exit(0);
        } catch (...) {
            _exit(1);
        }
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Measure m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peakKiB = usage.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

struct Side
{
    const char *name;
    QString path;
    std::function<void(const QString &, int)> write;
    std::vector<Measure> runs;
};

Measure medianOf(std::vector<Measure> runs)
{
    Measure m;
    std::vector<double> seconds;
    std::vector<long> peaks;
    m.ok = true;
    for (const Measure &run : runs) {
        seconds.push_back(run.seconds);
        peaks.push_back(run.peakKiB);
        m.ok = m.ok && run.ok;
    }
    std::sort(seconds.begin(), seconds.end());
    std::sort(peaks.begin(), peaks.end());
    m.seconds = seconds[seconds.size() / 2];
    m.peakKiB = peaks[peaks.size() / 2];
    return m;
}

// The two files of a pair read back and compared cell by cell.
QString sameCells(const char *format, const QString &ours, const QString &theirs)
{
    QProcess compare;
    compare.start(python_peers::kPython, {QStringLiteral("-c"), QString::fromUtf8(python_peers::kCompareCells),
                                          QLatin1String(format), ours, theirs});
    compare.waitForFinished(-1);
    const QString result = QString::fromUtf8(compare.readAllStandardOutput()).trimmed();
    return result.isEmpty() ? QStringLiteral("not compared") : result;
}

void print(const char *what, int rows, const Measure &m, const QString &path)
{
    std::printf("%-12s %6d rows  %7.2f s  %8ld KiB peak  %9lld bytes%s\n", what, rows, m.seconds,
                m.peakKiB, static_cast<long long>(QFileInfo(path).size()), m.ok ? "" : "  FAILED");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    constexpr int kRuns = 3;
    constexpr int kSizes[] = {16250, 32500, 65000};
    std::printf("medians of %d runs, sides in turns\n", kRuns);
    for (int rows : kSizes) {
        std::vector<Side> sides = {
            {"xls", dir.filePath(QStringLiteral("ours.xls")), writeXls, {}},
            {"xlwt", dir.filePath(QStringLiteral("xlwt.xls")), writeWithXlwt, {}},
            {"xlsx", dir.filePath(QStringLiteral("ours.xlsx")), writeXlsx, {}},
            {"xlsxwriter", dir.filePath(QStringLiteral("xlsxwriter.xlsx")), writeWithXlsxwriter, {}},
        };
        for (int turn = 0; turn < kRuns; ++turn) {
            // Each pair swaps its order every run.
            for (size_t pair = 0; pair < sides.size(); pair += 2) {
                for (size_t k = 0; k < 2; ++k) {
                    Side &side = sides[pair + (k + size_t(turn)) % 2];
                    side.runs.push_back(run([&] { side.write(side.path, rows); }));
                }
            }
        }
        for (const Side &side : sides)
            print(side.name, rows, medianOf(side.runs), side.path);
        const Measure xlsx = medianOf(sides[2].runs);
        const Measure peer = medianOf(sides[3].runs);
        std::printf("%-12s %6d rows  xlsx / xlsxwriter: time %.2f, peak memory %.2f\n", "", rows,
                    xlsx.seconds / peer.seconds, double(xlsx.peakKiB) / double(peer.peakKiB));
        if (rows != kSizes[std::size(kSizes) - 1])
            continue;
        std::printf("%-12s %6d rows  cells, xls against xlwt: %s\n", "", rows,
                    qPrintable(sameCells("XLS", sides[0].path, sides[1].path)));
        std::printf("%-12s %6d rows  cells, xlsx against xlsxwriter: %s\n", "", rows,
                    qPrintable(sameCells("XLSX", sides[2].path, sides[3].path)));
    }
    return 0;
}
