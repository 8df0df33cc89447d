#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>

// The parts of one index or service line address(value)(value)(value):
// for 1-0:1.8.0*03(001234.567*kWh) the address A, its code A1 without the
// history suffix, the channel A1b, the short code A1c, the history index A2,
// and the first three values B, C, D, the first split into number B1 and
// unit B2.
struct SPars
{
    QString A;
    QString A1;
    QString A1a;
    QString A1b;
    QString A1c;
    QString A2;
    QString B;
    QString B1;
    QString B2;
    QString C;
    QString D;
};

// The same parts as views into the line, split in one pass without copying
// a character: the views live as long as the line.
struct SParsView
{
    QStringView A;
    QStringView A1;
    QStringView A1a;
    QStringView A1b;
    QStringView A1c;
    QStringView A2;
    QStringView B;
    QStringView B1;
    QStringView B2;
    QStringView C;
    QStringView D;

    SPars toStrings() const;
};

// The first ten bracketed fields of a load-profile block header or an event
// record line: time stamp, status or event code, third field, number of
// values, then E1 to E6.
struct XPars
{
    QString AA;
    QString BB;
    QString CC;
    QString DD;
    QString E1;
    QString E2;
    QString E3;
    QString E4;
    QString E5;
    QString E6;
};

// The time stamp and the status word of a load-profile block header.
struct TPars
{
    QString AA;
    QString BB;
};

// The parts of a line: what precedes the first "(" is the address (none
// without a "("); the fields and the address's "-" and ":" marks count up to
// a NUL character, as the text helpers do.
SParsView splitSParsView(QStringView line);
SPars splitSPars(const QString &line);

// The first `count` bracketed fields of a line in one pass: field N is the
// text between the N-th "(" and the N-th ")", empty unless that ")" follows
// that "(" (the text helpers' rule, scanning up to a NUL character).
QStringList bracketFields(const QString &line, int count);

// The same fields as views into the line, for reading many values without
// copying them. The views live as long as the line.
using FieldViews = QVarLengthArray<QStringView, 32>;
void bracketFieldViews(QStringView line, int count, FieldViews &fields);
XPars splitXPars(const QString &line);
TPars splitTPars(const QString &line);
