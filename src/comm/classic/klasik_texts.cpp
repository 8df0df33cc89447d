/*
 * Looks up a step text by its id and the interface language. The enum value is used directly as
 * the row number in a constant table, and the language picks the column, so the table and the enum
 * in the header must change together.
 */
#include "comm/classic/klasik_texts.h"

#include <array>

namespace {

// One row of the table. The pointers refer to zero-terminated literals that live as long as the
// program, so a row owns nothing.
struct Texts
{
    const char16_t *tr;
    const char16_t *en;
    const char16_t *de;
};

// In the order of KlasikText.
constexpr std::array<Texts, 20> kTexts = {{
    {u"Haberleşme Kanalı Açıldı  ", u"Communication Channel Opened ", u"Kommunikationskanal geöffnet "},
    {u"Haberleşme Kanalı Kapandı ", u"Communication Channel Closed ", u"Kommunikationskanal geschlossen "},
    {u"TCP-IP bağlantısı kuruldu  ", u"TCP-IP connection established ", u"TCP-IP Verbindung hergestellt "},
    {u"TCP-IP Bağlantı kapandı  ", u"TCP-IP connection closed ", u"TCP-IP-Verbindung geschlossen "},
    {u"Okuma Zaman aşımı.. ", u"ReadOut Timeout.. ", u"Lesen Timeout .. "},
    {u"Okuma Başladı  ", u"Readout Started ", u"Auslesung Starten "},
    {u"Tablo Okuma Sonu  ", u"End of Readout ", u"Ende der Auslesung "},
    {u"Girilen tarih aralığı başlangıcı yanlış yakın tarih seçin\r\n başlangıç tarihini bilinen zamanı seçin",
     u"Starting Date problem\r\n please select closer date",
     u"Startdatum Problem\r\n wählen Sie das Datum, an dem das startdatum näher ist"},
    {u"Lütfen şifrenizi kontrol ediniz ", u"Please check password ", u"Bitte überprüfen sie das Passwort "},
    {u"Şifre Başarılı  ", u"Password OK! ", u"Password OK! "},
    {u"Şifre Başarılı!  ", u"Password OK! ", u"Password OK! "},
    {u"Komut Hatası!  ", u"Command Denied! ", u"Befehl verweigert! "},
    {u"Okuma Başladı.. ", u"Reading Started .. ", u"Lesen begonnen.. "},
    {u"IP Okuma Başladı.. ", u"IP Reading Started .. ", u"IP Lesen begonnen.. "},
    {u"Okuma Bitiriliyor.. ", u"Reading Ending.. ", u"Ende lesen.. "},
    {u"HATA [port]: ComPort Tanımlanamadı — ComPort ayarlarını kontrol ediniz.",
     u"ERROR [port]: ComPort Undefined — please check ComPort Configuration.",
     u"ERROR [port]: ComPort Undefined — please check ComPort Configuration."},
    {u"HATA [port]: Port Tanımlanamadı — ComPort ayarlarını kontrol ediniz.",
     u"ERROR [port]: Port Undefined — please check ComPort Configuration.",
     u"ERROR [port]: Port Undefined — please check ComPort Configuration."},
    {u"Bağlantı okuma bitmeden kapandı", u"Connection closed before the reading ended",
     u"Verbindung vor dem Ende der Auslesung geschlossen"},
    {u"Okunmadan kalan komutlar (tekrar okuyunuz): ", u"Entries left unread (read them again): ",
     u"Nicht gelesene Einträge (erneut auslesen): "},
    // As the older error lines have it: "ERR" keeps the line shown at every
    // log level in each language.
    {u"HATA: ", u"ERROR: ", u"ERROR: "},
}};

} // namespace

// Gives a fresh QString on each call, so the caller may change or append to the result without
// touching the table.
QString klasikText(KlasikText id, int dil)
{
    // ReadoutTimeout has the value 4 and so takes the fifth row. A row inserted at another place
    // than its enum value shifts the texts after it without a compile error; a value past the last
    // row makes at() throw std::out_of_range.
    const Texts &t = kTexts.at(size_t(id));
    // Turkish is the fallback as well as language 0: a dil of 7 or -1 also gets the Turkish text.
    switch (dil) {
    case 1:
        return QString::fromUtf16(t.en);
    case 2:
        return QString::fromUtf16(t.de);
    default:
        return QString::fromUtf16(t.tr);
    }
}
