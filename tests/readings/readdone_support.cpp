/*
 * Builds readouts and template files for the reading tests. The readout builders join the given
 * data lines with CR LF and wrap them in the control characters a channel would deliver, while the
 * template writers put either a real workbook or plain text at the path they are given.
 */
#include "readdone_support.h"

#include "sheet/xls_workbook.h"

#include <QFile>

#include <gtest/gtest.h>

namespace readdone_test {

namespace {
const QChar kSoh(0x01);
const QChar kStx(0x02);
const QChar kEtx(0x03);
const QChar kAck(0x06);

} // namespace

QString programmingReadout(const QStringList &dataLines, const QString &ident)
{
    // The backquote is the request's block check character, the XOR of what follows SOH up to and
    // including ETX: 0x50 ^ 0x30 ^ 0x02 ^ 0x28 ^ 0x29 ^ 0x03 = 0x60.
    return ident + QStringLiteral("\r\n") + kSoh + QStringLiteral("P0") + kStx + QStringLiteral("()") + kEtx
           + u'`' + kAck + kStx + dataLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + kEtx + u'X';
}

QString programmingReadoutAfter(const QString &before, const QString &operand, const QStringList &dataLines)
{
    // SOH is left out of this string because the check character computed from it does not cover
    // SOH.
    const QString request = QStringLiteral("P0") + kStx + u'(' + operand + u')' + kEtx;
    char16_t check = 0;
    for (const QChar c : request)
        check ^= c.unicode();
    return before + QStringLiteral("/ABC5XYZ\r\n") + kSoh + request + QChar(check) + kAck + kStx
           + dataLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + kEtx + u'X';
}

QString tableReadout(const QStringList &dataLines, const QString &ident)
{
    return ident + QStringLiteral("\r\n") + kStx + dataLines.join(QStringLiteral("\r\n"))
           + QStringLiteral("\r\n!\r\n") + kEtx + u'X';
}

void writeUnusableTemplate(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write("no workbook, only text\n"), 23);
    file.close();
}

void writeTemplate(const QString &path, const QString &title)
{
    XlsWorkbook book;
    XlsSheet &sheet = book.addSheet(QStringLiteral("Veri"));
    sheet.setText(0, 8, title);
    // This far cell stretches the sheet's used range to 101 rows by 41 columns.
    sheet.setText(100, 40, QStringLiteral("son"));
    book.addSheet(QStringLiteral("Notlar")).setText(0, 0, title);
    book.save(path);
}

} // namespace readdone_test
