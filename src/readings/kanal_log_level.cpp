/*
 * Rates a log line by the words it contains, where the first matching group decides. The detail
 * and acceptance marks are therefore tested before the error words, which such lines may also
 * contain.
 */
#include "readings/kanal_log_level.h"


namespace {

bool containsAny(const QString &text, std::initializer_list<const char16_t *> words)
{
    for (const char16_t *word : words) {
        if (text.contains(QStringView(word)))
            return true;
    }
    return false;
}

} // namespace

int ClassifyKanalLog(const QString &text)
{
    // QString::toUpper applies the full Unicode mapping and ignores the locale.
    const QString upper = text.toUpper();
    if (containsAny(upper, {u"[BCC_MISSING]", u"TRIGGERDATA GÜVENLI YAKALAMA", u"TRIGGERTIMER GÜVENLI YAKALAMA"}))
        return 0;
    const QString trimmed = upper.trimmed();
    if (containsAny(trimmed, {u"[BCC_UNVERIFIED_ACCEPTED]", u"[EOT_END]"}))
        return 1;
    if (containsAny(upper, {u"HATA", u"ERROR", u" FAILED", u"BAŞARISIZ", u"BASARISIZ", u"TIMEOUT"}))
        return 2;
    // A NAK counts as an error only without "OK" anywhere in the line: "NAK" gives 2, "NAK, OK"
    // gives 1.
    if (upper.contains(u"NAK") && !upper.contains(u"OK"))
        return 2;
    return 1;
}
