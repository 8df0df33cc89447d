// Writing a large table as .xls and .xlsx, side by side with python3-xlwt
// writing the same table as .xls: wall time and peak memory per run, at a
// quarter, half and all of 65,000 rows by 20 columns, to see the growth.
// Each run is a child process, so its peak memory is its own.
#include "sheet/xls_workbook.h"
#include "sheet/xlsx_package.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>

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

void writeXlsx(const QString &path, int rows)
{
    QString xml;
    for (int r = 0; r < rows; ++r) {
        xml += QStringLiteral("<row r=\"") + QString::number(r + 1) + QStringLiteral("\">");
        for (int c = 0; c < kColumns; ++c) {
            if (c % 2)
                AppendXlsxCell(xml, c, r + 1, QString::number(r * 0.5 + c, 'g', 15), true);
            else
                AppendXlsxCell(xml, c, r + 1, cellText(r, c), false);
        }
        xml += QStringLiteral("</row>");
    }
    WriteMinimalXlsx(path, QStringLiteral("Data"), XlsxSheetXml(xml));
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

void print(const char *what, int rows, const Measure &m, const QString &path)
{
    std::printf("%-10s %6d rows  %7.2f s  %8ld KiB peak  %9lld bytes%s\n", what, rows, m.seconds,
                m.peakKiB, static_cast<long long>(QFileInfo(path).size()), m.ok ? "" : "  FAILED");
}

} // namespace

int main()
{
    QTemporaryDir dir;
    for (int rows : {16250, 32500, 65000}) {
        const QString xls = dir.filePath(QStringLiteral("ours.xls"));
        const QString xlsx = dir.filePath(QStringLiteral("ours.xlsx"));
        const QString theirs = dir.filePath(QStringLiteral("xlwt.xls"));
        print("xls", rows, run([&] { writeXls(xls, rows); }), xls);
        print("xlsx", rows, run([&] { writeXlsx(xlsx, rows); }), xlsx);
        print("xlwt", rows, run([&] { writeWithXlwt(theirs, rows); }), theirs);
    }
    return 0;
}
