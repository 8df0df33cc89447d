/*
 * Turns rows of export fields into a CSV, TXT, XML, JSON or XLSX file. makeExportFileWriter picks
 * the writer; its caller then sends the headings, the rows with indexes from 0, and finish, which
 * closes the format's syntax and commits. The text formats append to the buffer of a
 * BufferedTextFile, which hands it on to a FileReplacement in large pieces, while XLSX passes cell
 * by cell to an XlsxStreamWriter. Failures of either target reach the caller as ExportError.
 */
#include "delivery/exports/export_writers.h"

#include "delivery/exports/export_query.h"
#include "delivery/exports/export_values.h"
#include "platform/file_replacement.h"
#include "sheet/sheet_error.h"

#include <memory>

namespace {

// The size is tested after a whole row, so the buffer passes this limit by up to one row before it
// is written out.
constexpr qsizetype kFlushBytes = 1 << 16;
const QByteArray kBom("\xEF\xBB\xBF");

// The work's result; a failed write of the file as an ExportError.
template<typename Work>
auto guarded(Work work)
{
    // The return type follows the work: the constructor gets its file object through here, writes
    // and commits return nothing. Exceptions other than FileReplaceError pass unchanged.
    try {
        return work();
    } catch (const FileReplaceError &error) {
        throw ExportError(error.message());
    }
}

// A UTF-8 text file written through a buffer into a replacement of the file
// at its path.
class BufferedTextFile
{
public:
    explicit BufferedTextFile(const QString &path)
        : m_file(guarded([&] { return std::make_unique<FileReplacement>(path); }))
    {
        // The room above the flush limit lets a row that starts just below it fit without the
        // buffer growing, as long as the row needs no more than 65536 bytes.
        m_buffer.reserve(kFlushBytes + 65536);
        // The byte order mark enters the buffer before a writer adds its own opening, so XML and
        // JSON files start with it too.
        m_buffer += kBom;
    }

    QByteArray &buffer() { return m_buffer; }

    void flushIfFull()
    {
        if (m_buffer.size() >= kFlushBytes)
            flush();
    }

    void commit()
    {
        // What lies below the flush limit is still in memory here; committing first would leave
        // the end of the file out.
        flush();
        guarded([&] { m_file->commit(); });
    }

private:
    void flush()
    {
        guarded([&] { m_file->write(m_buffer); });
        m_buffer.resize(0); // keeps its capacity, unlike clear()
    }

    std::unique_ptr<FileReplacement> m_file;
    QByteArray m_buffer;
};

class DelimitedWriter final : public ExportFileWriter
{
public:
    DelimitedWriter(const QString &path, char separator)
        : m_file(path), m_separator(separator)
    {
    }

    void writeHeadings(const QList<QByteArray> &headings) override
    {
        QByteArray &out = m_file.buffer();
        for (qsizetype i = 0; i < headings.size(); ++i) {
            if (i > 0)
                out += m_separator;
            appendQuotedText(out, headings[i]);
        }
        out += "\r\n";
    }

    void writeRow(int, const QList<ExportField> &fields) override
    {
        // The row is written straight into the buffer, grown once to the
        // most the row can take: every byte a doubled quote, an apostrophe,
        // two quotes and a separator per field, CR LF.
        QByteArray &out = m_file.buffer();
        const qsizetype start = out.size();
        qsizetype most = 2;
        // A field a"b of 3 bytes reserves 2 * 3 + 4 = 10 bytes and uses 7 with its separator,
        // quotes and doubled quote. A null field reserves 4 and uses at most 3.
        for (const ExportField &field : fields)
            most += (field.isNull ? 0 : 2 * field.text.size()) + 4;
        out.resize(start + most);
        // Taken after the resize, which may move the data. Nothing may grow the buffer while p is
        // in use.
        char *p = out.data() + start;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const ExportField &field = fields[i];
            if (i > 0)
                *p++ = m_separator;
            *p++ = '"';
            // A null and an empty text both come out as two quotes, so a reader of the file cannot
            // tell them apart.
            if (!field.isNull) {
                const QByteArrayView text = field.text;
                // Only free text is tested: =1+1 goes out as "'=1+1", while numbers and values the
                // exporter formatted keep their exact text.
                if (!field.isNumber && !field.formatted && opensAsFormula(text))
                    *p++ = '\'';
                for (const char c : text) {
                    if (c == '"')
                        *p++ = '"';
                    *p++ = c;
                }
            }
            *p++ = '"';
        }
        *p++ = '\r';
        *p++ = '\n';
        // Cuts off the reserved bytes that were not used; otherwise they would end up in the file
        // after the CR LF.
        out.resize(p - out.constData());
        m_file.flushIfFull();
    }

    void finish(const QByteArray &) override { m_file.commit(); }

private:
    BufferedTextFile m_file;
    char m_separator;
};

// Needs no headings, since each value carries its column name as the element name. That name is
// written unescaped and so must already be a valid XML name; labels and values are escaped.
class XmlWriter final : public ExportFileWriter
{
public:
    explicit XmlWriter(const QString &path)
        : m_file(path)
    {
        m_file.buffer() += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<VemraLokExport>\r\n";
    }

    void writeHeadings(const QList<QByteArray> &) override {}

    void writeRow(int, const QList<ExportField> &fields) override
    {
        QByteArray &out = m_file.buffer();
        out += "  <Record>\r\n";
        for (const ExportField &field : fields) {
            out += "    <";
            out += field.name;
            if (!field.label.isEmpty()) {
                out += " name=\"";
                appendXmlAttribute(out, field.label);
                out += '"';
            }
            // Decided after the label is written, so a null channel still shows its label. An
            // empty text becomes an opening and a closing tag, which keeps it distinct from a
            // null.
            if (field.isNull) {
                out += " null=\"true\" />\r\n";
                continue;
            }
            out += '>';
            appendXmlText(out, field.text);
            out += "</";
            out += field.name;
            out += ">\r\n";
        }
        out += "  </Record>\r\n";
        m_file.flushIfFull();
    }

    void finish(const QByteArray &) override
    {
        m_file.buffer() += "</VemraLokExport>\r\n";
        m_file.commit();
    }

private:
    BufferedTextFile m_file;
};

class JsonWriter final : public ExportFileWriter
{
public:
    explicit JsonWriter(const QString &path)
        : m_file(path)
    {
        m_file.buffer() += "{\"rows\":[";
    }

    void writeHeadings(const QList<QByteArray> &) override {}

    void writeRow(int index, const QList<ExportField> &fields) override
    {
        QByteArray &out = m_file.buffer();
        // The comma depends on the index, not on what was written before: the first row must have
        // index 0, or the array would open with a comma.
        if (index > 0)
            out += ',';
        out += '{';
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const ExportField &field = fields[i];
            if (i > 0)
                out += ',';
            appendJsonString(out, field.jsonKey);
            out += ':';
            // A number's text is copied without quotes or a check, so isNumber may be set only for
            // text that JSON accepts as a number.
            if (field.isNull)
                out += "null";
            else if (field.isNumber)
                out += field.text;
            else
                appendJsonString(out, field.text);
        }
        out += '}';
        m_file.flushIfFull();
    }

    void finish(const QByteArray &jsonMembers) override
    {
        m_file.buffer() += ']';
        // The members bring their own leading comma. With no rows and no members the file reads
        // {"rows":[]}.
        m_file.buffer() += jsonMembers;
        m_file.buffer() += '}';
        m_file.commit();
    }

private:
    BufferedTextFile m_file;
};

class XlsxWriter final : public ExportFileWriter
{
public:
    XlsxWriter(const QString &path, const QString &sheetName, int rowLimit)
        : m_path(path), m_sheet(sheetGuarded(path, sheetName, rowLimit))
    {
    }

    void writeHeadings(const QList<QByteArray> &headings) override
    {
        m_sheet->beginRow(1);
        for (qsizetype i = 0; i < headings.size(); ++i)
            m_sheet->addUtf8(static_cast<int>(i), headings[i], false);
        m_sheet->endRow();
    }

    void writeRow(int index, const QList<ExportField> &fields) override
    {
        // Sheet rows count from 1 and the headings take row 1, so index 0 goes to row 2.
        m_sheet->beginRow(index + 2);
        // A null leaves its cell out; the column number comes from i, so the later values still
        // stand under their headings.
        for (qsizetype i = 0; i < fields.size(); ++i)
            if (!fields[i].isNull)
                m_sheet->addUtf8(static_cast<int>(i), fields[i].text, fields[i].isNumber);
        m_sheet->endRow();
    }

    void finish(const QByteArray &) override
    {
        try {
            m_sheet->finish();
        } catch (const SheetError &error) {
            throw ExportError(error.message());
        }
    }

private:
    // The sheet is created in the member initializer list, so the SheetError is translated in this
    // helper instead of a try block in the constructor body.
    static std::unique_ptr<XlsxStreamWriter> sheetGuarded(const QString &path, const QString &sheetName,
                                                          int rowLimit)
    {
        try {
            return std::make_unique<XlsxStreamWriter>(path, sheetName, rowLimit);
        } catch (const SheetError &error) {
            throw ExportError(error.message());
        }
    }

    QString m_path;
    std::unique_ptr<XlsxStreamWriter> m_sheet;
};

} // namespace

std::unique_ptr<ExportFileWriter> makeExportFileWriter(const QString &format, const QString &path,
                                                       const QString &sheetName, int sheetRowLimit)
{
    const QString upper = format.toUpper();
    if (upper == QLatin1String("TXT"))
        return std::make_unique<DelimitedWriter>(path, '\t');
    if (upper == QLatin1String("XML"))
        return std::make_unique<XmlWriter>(path);
    if (upper == QLatin1String("JSON"))
        return std::make_unique<JsonWriter>(path);
    if (upper == QLatin1String("XLSX"))
        return std::make_unique<XlsxWriter>(path, sheetName, sheetRowLimit);
    // CSV fields are separated by semicolons, not commas. Sheet name and row limit matter only to
    // XLSX.
    return std::make_unique<DelimitedWriter>(path, ';');
}
