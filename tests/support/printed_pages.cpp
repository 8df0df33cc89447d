/*
 * Turns a spreadsheet into a PDF with soffice, then asks pdfinfo for the page sizes and pdftotext
 * for the text of one page at a time. The external programs run one after another through a single
 * helper that waits for each to end. The sizes decide how many pages are read, so a PDF without
 * size lines gives an empty result.
 */
#include "support/printed_pages.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Runs a program to its end; its standard output, or an empty text after a
// failed assertion.
QString runToEnd(const QString &program, const QStringList &arguments, const char *package)
{
    const QString found = QStandardPaths::findExecutable(program);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
    // QString.
    EXPECT_FALSE(found.isEmpty()) << program.toStdString() << " is not installed: scripts/dependencies.sh installs "
                                  << package;
    if (found.isEmpty())
        return {};
    QProcess process;
    process.start(found, arguments);
    EXPECT_TRUE(process.waitForFinished(180000)) << program.toStdString() << " did not finish";
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// "Page    2 size: 842 x 595 pts (A4)" for every page.
std::vector<QSizeF> pageSizes(const QString &pdf)
{
    // The explicit range makes pdfinfo print a numbered size line for each page; without it there
    // is a single "Page size:" line, which the pattern below does not match.
    const QString info = runToEnd(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                              QStringLiteral("-l"), QStringLiteral("9999"), pdf},
                                  "poppler-utils");
    // MultilineOption lets ^ match at each line start. The sample line above gives the captures
    // 842 and 595.
    static const QRegularExpression sizeLine(QStringLiteral(R"(^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)"),
                                             QRegularExpression::MultilineOption);
    std::vector<QSizeF> sizes;
    for (auto match = sizeLine.globalMatch(info); match.hasNext();) {
        const auto m = match.next();
        sizes.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return sizes;
}

} // namespace

std::vector<PrintedPage> printWithLibreOffice(const QString &path, const QString &workFolder)
{
    const QString outDir = workFolder + QStringLiteral("/pdf");
    EXPECT_TRUE(QDir().mkpath(outDir));
    runToEnd(QStringLiteral("soffice"),
             {QStringLiteral("-env:UserInstallation=file://") + workFolder + QStringLiteral("/lo-profile"),
              QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
              QStringLiteral("pdf"), QStringLiteral("--outdir"), outDir, path},
             "libreoffice-calc-nogui");
    // completeBaseName drops only the last suffix: a.b.xlsx becomes a.b.pdf.
    const QString pdf = outDir + u'/' + QFileInfo(path).completeBaseName() + QStringLiteral(".pdf");
    EXPECT_TRUE(QFileInfo::exists(pdf)) << "no PDF of " << path.toStdString();
    if (!QFileInfo::exists(pdf))
        return {};
    std::vector<PrintedPage> pages;
    for (const QSizeF &size : pageSizes(pdf)) {
        // Page numbers start at 1, and pages grows by one per round, so its size plus one is the
        // current page.
        const QString number = QString::number(pages.size() + 1);
        const QString text = runToEnd(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-layout"), QStringLiteral("-f"), number, QStringLiteral("-l"),
                                       number, pdf, QStringLiteral("-")},
                                      "poppler-utils");
        pages.push_back({size, text});
    }
    return pages;
}
