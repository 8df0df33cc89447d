#pragma once

#include "util/delphi_format.h"

#include <QString>
#include <QtGlobal>

#include <initializer_list>

// The interface language of the process: 0 Turkish, 1 English, 2 German.
// Every other value selects Turkish. Set once by the main window's creation,
// before any worker thread starts; readable from any thread.
void SetLangResDil(int dil);
int GetLangResDil();

// The column of the text table that a language index selects (0, 1 or 2).
int langResColumn(int dil);

// The text of an id in the current language; an id outside the table gives
// an empty text. Safe to call from any thread.
QString GetLangResText(quint16 id);

// The text of an id in the given language (the same column rule).
QString langResText(quint16 id, int dil);

// The text of an id in the current language with its placeholders filled
// (delphiFormat rules; throws DelphiFormatError when the arguments do not fit).
QString langResFormat(quint16 id, std::initializer_list<DelphiArg> args);

// One of three texts by the current language, for the few texts that are
// not in the table (placeholders, messages of other windows).
QString langPick(const QString &tr, const QString &en, const QString &de);
