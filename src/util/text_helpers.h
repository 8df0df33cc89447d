#pragma once

#include <QChar>
#include <QString>

// Character-position helpers that take IEC readout lines apart. Positions are
// 1-based, as in the readout tables; "first" means the lowest position.
// Helpers documented as stopping at a NUL character ignore everything behind
// one, as the meters' byte buffers did.

// Occurrences of sub in s, without overlap; an empty sub gives 0.
int CountSubstr(const QString &sub, const QString &s);

// Position of the n-th ch in s; 0 when there are fewer, or n is 0 or less.
// Stops at a NUL character.
int PosOfNthChar(const QString &s, QChar ch, int n);

// Whether c1 or c2 occurs at position start or later; false when start lies
// outside s. Stops at a NUL character.
bool HasEitherCharFrom(const QString &s, QChar c1, QChar c2, int start);

// The text strictly between the n-th open and the n-th close; empty unless
// the n-th open exists and lies before the n-th close.
QString TextBetweenNth(const QString &s, QChar open, QChar close, int n);

// As TextBetweenNth; when the n-th close is missing or not behind the n-th
// open, the text up to the n-th close2 instead. Empty when neither works.
QString TextBetweenNthAlt(const QString &s, QChar open, QChar close, QChar close2, int n);

// The text strictly between the first a and the first b; empty unless the
// first a exists and lies before the first b.
QString TextBetweenChars(const QString &s, QChar a, QChar b);

// Number of characters of s equal to ch.
int CountChar(const QString &s, QChar ch);

// The text before the first character equal to c; empty when c does not
// occur or is not exactly one character.
QString TextBeforeChar(const QString &s, const QString &c);

// The text before the first character equal to m1 or m2; empty when neither
// occurs.
QString TextBeforeEitherChar(const QString &s, const QString &m1, const QString &m2);

// The text after the first character equal to c; the whole of s when c does
// not occur.
QString TextAfterChar(const QString &s, const QString &c);

// The text after the first character equal to m1 or m2; the whole of s when
// neither occurs.
QString TextAfterEitherChar(const QString &s, const QString &m1, const QString &m2);

// The text with the letters a to z made upper case and every other character
// left as it is, so that a Turkish dotless i or a ligature never turns into
// an ASCII letter that a keyword test or a hexadecimal reader would accept.
QString asciiUpper(const QString &s);
