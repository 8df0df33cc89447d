/*
 * Looks a channel message up in a fixed table, by message first and language second. The enum
 * value is used directly as the row number, so a message added to or moved in the enum needs the
 * same change in the table. Placeholders such as %1 are returned unfilled for the caller to
 * replace, so the three texts of a row must carry the same ones.
 */
#include "comm/serial_kanal_texts.h"

#include <array>

namespace {

// One message in its three languages. An empty literal, not a null pointer, marks a language that
// lacks the message.
struct Texts
{
    const char16_t *tr;
    const char16_t *en;
    const char16_t *de;
};

// In the order of SerialKanalText.
constexpr std::array<Texts, 17> kTexts = {{
    {u"Haberleme Kanali Acildi", u"Communication Channel Opened", u"Kommunikationskanal geoffnet"},
    {u"Haberleme Kanali Kapandi", u"Communication Channel Closed", u"Kommunikationskanal geschlossen"},
    {u"Okuma Zaman asimi.. ", u"ReadOut Timeout.. ", u"Lesen Timeout .. "},
    {u"Tablo Okuma Basladi", u"Readout Started", u"Auslesung Starten"},
    {u"Tablo Okuma Sonu", u"End of Readout", u"Ende der Auslesung"},
    {u"Tarih araligindaki baslangic yanlis, daha yakin tarih secin",
     u"Starting Date problem - please select closer date",
     u"Startdatum Problem - wahlen Sie naheres Datum"},
    {u"Sifreyi kontrol ediniz", u"Please check password", u"Bitte Passwort pruefen"},
    {u"Sifre Basarili", u"Password OK!", u""},
    {u"Sifre Basarili!", u"Password OK!", u""},
    {u"Komut Hatasi", u"Command Denied", u""},
    {u"Ayar basarili - OK", u"Setting OK", u""},
    {u"LP Okuma Basladi", u"LP Reading Started", u""},
    {u"LP Okuma Bitiriliyor", u"LP Reading Ending", u""},
    {u"Okumayı Tekrarlayiniz", u"Retry reading", u""},
    {u"%1 donanımda 7E1 desteklemiyor; hat 8N1 çalışıyor, çift eşlik biti yazılımda eklenip ayıklanıyor.",
     u"%1 does not take 7E1 in hardware; the line runs 8N1 with even parity added and stripped in software.",
     u"%1 unterstützt 7E1 nicht in der Hardware; die Leitung läuft mit 8N1, die gerade Parität wird in "
     u"Software hinzugefügt und entfernt."},
    {u"%1 sürücüsünde RS-485 kipi yok (%2); hat RS-485 kipi olmadan çalışıyor.",
     u"%1 has no RS-485 mode in its driver (%2); the line runs without it.",
     u"%1 hat in seinem Treiber keinen RS-485-Modus (%2); die Leitung läuft ohne ihn."},
    {u"%1 RS-485 kipini reddetti (%2); hat RS-485 kipi olmadan çalışıyor.",
     u"%1 refused RS-485 mode (%2); the line runs without it.",
     u"%1 hat den RS-485-Modus abgelehnt (%2); die Leitung läuft ohne ihn."},
}};

} // namespace

QString serialKanalText(SerialKanalText id, int dil)
{
    // at() throws std::out_of_range for a value beyond the table instead of reading past it.
    // CheckPassword is value 6 and picks the seventh row, so index 2 gives "Bitte Passwort
    // pruefen".
    const Texts &t = kTexts.at(size_t(id));
    switch (dil) {
    case 0:
        return QString::fromUtf16(t.tr);
    case 1:
        return QString::fromUtf16(t.en);
    case 2:
        return QString::fromUtf16(t.de);
    // An unknown language gives the same empty result as a missing text, so callers need only one
    // test.
    default:
        return {};
    }
}
