/*
 * Keeps the interface language in one process-wide atomic and maps a text id to the string in that
 * language's column. Lookups without a language argument read the atomic on each call, so a change
 * applies from the next lookup; texts already returned stay as they were.
 */
#include "util/lang_res.h"

#include "util/lang_res_table.h"

#include <atomic>

namespace {

std::atomic<int> g_langResDil{0};

} // namespace

void SetLangResDil(int dil)
{
    g_langResDil.store(dil, std::memory_order_release);
}

int GetLangResDil()
{
    return g_langResDil.load(std::memory_order_acquire);
}

int langResColumn(int dil)
{
    return (dil == 1 || dil == 2) ? dil : 0;
}

QString langResText(quint16 id, int dil)
{
    // The id is unsigned, so this one check keeps the index inside the table.
    if (id >= kLangResCount)
        return {};
    const LangResRow &row = kLangResTable[id];
    switch (langResColumn(dil)) {
    case 1:
        return QString::fromUtf8(row.en);
    case 2:
        return QString::fromUtf8(row.de);
    default:
        return QString::fromUtf8(row.tr);
    }
}

QString GetLangResText(quint16 id)
{
    return langResText(id, GetLangResDil());
}

QString langResFormat(quint16 id, std::initializer_list<DelphiArg> args)
{
    return delphiFormat(GetLangResText(id), args);
}

QString langPick(const QString &tr, const QString &en, const QString &de)
{
    switch (langResColumn(GetLangResDil())) {
    case 1:
        return en;
    case 2:
        return de;
    default:
        return tr;
    }
}
