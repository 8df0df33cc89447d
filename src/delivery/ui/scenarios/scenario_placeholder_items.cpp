/*
 * Holds the table behind the placeholder menu: ScenarioNotificationTab::edit walks it in order and
 * turns each row into a menu action with a caption, a tooltip and the text to insert.
 */
#include "delivery/ui/scenarios/scenario_placeholder_items.h"

// The size comes from the header, so adding a row means raising the count there too; a count above
// the number of rows would leave null strings and blank menu entries. The texts are read with
// fromUtf8, so they must stay UTF-8.
const ScenarioPlaceholderItem kScenarioPlaceholders[kScenarioPlaceholderCount] = {
    {"Senaryo adı ({SENARYO})", "Dosya adına senaryo adını ekler", "{SENARYO}"},
    {"Dönem ({DONEM})", "Bugün, bu ay veya seçilen dönemin kısa adı", "{DONEM}"},
    {"Sayaç seri no ({SERI_NO})", "Tek sayaçlı gönderimde seri numarasını ekler; toplu çıktıda Toplu yazar",
     "{SERI_NO}"},
    {"Başlangıç tarihi ({DATEFROM})", "Seçilen dönemin başlangıç tarihini yyyyMMdd biçiminde ekler", "{DATEFROM}"},
    {"Bitiş tarihi ({DATETO})", "Seçilen dönemin bitiş tarihini yyyyMMdd biçiminde ekler", "{DATETO}"},
    {"Zaman damgası ({TS})", "Dosya üretim anını saniyeye kadar ekler", "{TS}"},
    {"Tarih-saat ({yyyyMMdd_HHmm})", "Dosya üretim tarih ve saatini dakika çözünürlüğünde ekler", "{yyyyMMdd_HHmm}"},
    {"Konu tarihi ({TARIH})", "E-posta konu tarihini ekler", "{TARIH}"},
    {"Sayaç sayısı ({SAYAC_SAYISI})", "Alıcı kapsamındaki sayaç sayısını ekler", "{SAYAC_SAYISI}"},
    {"Alıcı ({ALICI})", "E-posta alıcı adresini ekler", "{ALICI}"},
    {"Okuma başlangıcı ({RUN_AT})", "Senaryo başlama tarih ve saatini ekler", "{RUN_AT}"},
    {"Senaryo numarası ({SENARYO_ID})", "Senaryo numarasını ekler", "{SENARYO_ID}"},
    {"Çalışma kimliği ({RUN_ID})", "Post-action çalışma kimliğini ekler", "{RUN_ID}"},
    {"Tarih-saat saniyeli ({yyyyMMdd_HHmmss})", "Dosya üretim tarih ve saatini saniye çözünürlüğünde ekler",
     "{yyyyMMdd_HHmmss}"},
};
