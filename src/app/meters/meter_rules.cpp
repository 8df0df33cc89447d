/*
 * Holds the meter list's rules on plain values: cleaning text before a store, filling connection
 * fields and wording the warnings. Functions that take a row change it in place and touch no
 * database.
 */
#include "app/meters/meter_rules.h"

#include <QStringList>

// One pass collects characters in `current` and cuts at each ';' outside quotes. The enclosing
// quotes are dropped: `5551, "a;b" ;;7` becomes `5551;a;b;7`.
QString NormalizeContactList(const QString &text)
{
    QString unified = text;
    // Runs before quotes are looked at, so a comma inside quotes becomes ';' as well, though it
    // does not split there.
    unified.replace(QLatin1Char(','), QLatin1Char(';'));
    QStringList items;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < unified.size(); ++i) {
        const QChar c = unified.at(i);
        if (c == QLatin1Char('"')) {
            // A quote opens a quoted text only at the start of an item.
            if (!quoted && current.trimmed().isEmpty()) {
                quoted = true;
                continue;
            }
            if (quoted) {
                // `"a""b"` yields a"b; the index skips the second quote of the pair. A quote in
                // the middle of an unquoted item is kept as an ordinary character.
                if (i + 1 < unified.size() && unified.at(i + 1) == QLatin1Char('"')) {
                    current.append(c); // "" inside quotes is one quote
                    ++i;
                } else {
                    quoted = false;
                }
                continue;
            }
        }
        if (c == QLatin1Char(';') && !quoted) {
            items.append(current);
            current.clear();
            continue;
        }
        current.append(c);
    }
    // The last item has no ';' after it. A quoted text that was never closed also ends here, with
    // its separators inside.
    items.append(current);
    QStringList kept;
    for (const QString &item : items) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    return kept.join(QLatin1Char(';'));
}

void normalizeBeforePost(MeterRow &row)
{
    row.AboneNo = row.AboneNo.trimmed();
    row.FirmaAdi = row.FirmaAdi.trimmed();
    row.KontakKisi = row.KontakKisi.trimmed();
    row.CepTel = NormalizeContactList(row.CepTel);
    row.Eposta = NormalizeContactList(row.Eposta);
}

namespace {

// Gives a null text for numbers outside 0 to 2, whereas the warnings below fall back to Turkish.
QString pick(int dil, const char *tr, const char *en, const char *de)
{
    switch (dil) {
    case 0:
        return QString::fromUtf8(tr);
    case 1:
        return QString::fromUtf8(en);
    case 2:
        return QString::fromUtf8(de);
    default:
        return {};
    }
}

} // namespace

// Each branch sets the same four fields, so nothing of the former kind remains: going from "TCPIP"
// to "Optic" turns speed 19200 into 300 and port 8000 into 0. The comparison is exact, so "optic"
// lands in the last branch with 9600.
void applyConnectionDefaults(MeterRow &row, const QString &comType, int dil)
{
    const QString choose = pick(dil, "Seçin", "Select", "Wählen");
    const QString enter = pick(dil, "Giriş yapın", "Enter value", "Geben Sie Wert");
    row.ComType = comType;
    if (comType == QLatin1String("Optic")) {
        row.EndBaud = 300;
        row.Clist = choose;
        row.TcpIpNo = QStringLiteral("---");
        row.TcpPortNo = 0;
    } else if (comType == QLatin1String("TCPIP")) {
        row.EndBaud = 19200;
        row.Clist = QStringLiteral("---");
        row.TcpIpNo = enter;
        row.TcpPortNo = 8000;
    } else {
        row.EndBaud = 9600;
        row.Clist = enter;
        row.TcpIpNo = QStringLiteral("---");
        row.TcpPortNo = 0;
    }
}

MeterWarning serialNumberWarning(int dil)
{
    if (dil == 1)
        return {QStringLiteral("Please do not change Meter Serial Number\r\nLead to errors in data integrity"),
                QStringLiteral("Warning")};
    if (dil == 2)
        return {QString::fromUtf8("Bitte ändern Sie die Seriennummer des Zählers nicht\r\n"
                                  "Das führt zu Fehlern in der Datenintegrität"),
                QStringLiteral("Warnung")};
    return {QString::fromUtf8("Lütfen Sayaç Seri Numarasını Değiştirmeyin\r\nVeri bütünlüğünde hatalara yol açar"),
            QString::fromUtf8("Uyarı")};
}

// The chosen kind leads the text, as in "Optic - Bps must be 300".
MeterWarning opticSpeedWarning(const QString &comType, int dil)
{
    if (dil == 1)
        return {comType + QStringLiteral(" - Bps must be 300 in (MOD-C) "), QStringLiteral("Warning")};
    if (dil == 2)
        return {comType + QString::fromUtf8(" - Bps müssen 300 in (MODE) sein"), QStringLiteral("Warnung")};
    return {comType + QString::fromUtf8(" - Hız 300(MOD-C) olamak zorundadır"), QString::fromUtf8("Uyarı")};
}
