#pragma once

#include "db/database.h"

#include <QString>

// The key of the main database lives in the settings value `DbPassword`:
// either a raw key as SQLCipher writes it (x'…' with 64 hexadecimal digits),
// which the station generates at the first creation of the file, or a
// passphrase an operator set, from which SQLCipher derives the key.
inline const QString kDbPasswordValue = QStringLiteral("DbPassword");

// True for x'…' with exactly 64 hexadecimal digits.
bool isRawKeyText(const QString &text);

// Puts the settings text into the parameters: a raw key or a passphrase.
void applyKeyText(ConnectionParams &params, const QString &keyText);

// A fresh random 256-bit key in the x'…' form.
QString generateRawKeyText();

// The key for the main database at `mainPath`, from the settings store. When
// the settings hold none: a file that does not exist yet gets a new random
// key, stored before the file is created; an existing file is refused with a
// DbError naming it, and nothing is written.
void resolveMainDatabaseKey(ConnectionParams &params);
