#pragma once

#include "sheet/compound_file.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <utility>

// An operator's Excel 97-2003 template, filled cell by cell on its active
// sheet and saved under a new name. Every cell keeps its format (XF); every
// other record, sheet and stream of the file stays as it was. The template
// file itself is never written.
class XlsTemplate
{
public:
    // Reads the template, a file or a Qt resource (":/..."). Throws SheetError naming the file when it is
    // missing, not an Excel 97-2003 workbook, in an older Excel format, or
    // protected by a password (encrypted).
    explicit XlsTemplate(const QString &path);

    const QString &path() const { return m_path; }
    // Name of the sheet that is filled (the one active when the template was saved).
    QString activeSheetName() const;

    // Rows and columns counted from 0. A later value for the same cell wins.
    void setText(int row, int column, const QString &text);
    void setNumber(int row, int column, double value);
    // A date-time: the cell's own format when it shows dates, else its
    // format with the built-in date-time (or date, when dateOnly) number format.
    void setDateTime(int row, int column, const QDateTime &when, bool dateOnly = false);

    // Writes the filled copy, replacing the file at outputPath. Throws
    // SheetError naming the file when a cell lies beyond the format, the
    // output is the template itself, or the file cannot be written.
    void saveAs(const QString &outputPath) const;

    enum class EditKind { Text, Number, DateTime, Date };
    struct Edit
    {
        EditKind kind = EditKind::Text;
        QString text;
        double number = 0;
    };

private:
    void set(int row, int column, const Edit &edit);

    QString m_path;
    CompoundEntry m_root;
    std::map<std::pair<int, int>, Edit> m_edits;
};
