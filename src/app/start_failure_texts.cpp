/*
 * Composes the messages for a start that fails, in one of three languages. Apart from the caption,
 * each text is a template of paragraphs: what failed, the reason in place of %1, and what the user
 * can do. startDatabaseFailureText makes the choice among them for the database: it weighs the
 * reported error against the condition found at the files and calls the function whose advice
 * fits. The others only fill in their template, and none of them keeps any state.
 */
#include "app/start_failure_texts.h"

#include "db/database.h"
#include "util/lang_res.h"

QString guardFailureText(const QString &reason, const QString &lockFolder, int dil)
{
    // The choice has no error branch: 1 gives English, 2 German, and any other number, 7 as well
    // as 0, ends at the Turkish text. The German and Turkish literals hold letters outside ASCII
    // and are decoded by fromUtf8, so their bytes must be UTF-8. Both points hold for the other
    // texts too.
    const QString text =
        dil == 1 ? QStringLiteral("Vemra-Lok could not check whether it is already running.\n\n%1\n\n"
                                  "The lock of the running station is kept in the folder %2. Remove what is found "
                                  "there in place of the lock file (or have its owner or the administrator remove "
                                  "it), then start Vemra-Lok again.")
        : dil == 2 ? QString::fromUtf8("Vemra-Lok konnte nicht prüfen, ob es bereits läuft.\n\n%1\n\n"
                                       "Die Sperre der laufenden Station liegt im Ordner %2. Entfernen Sie, was dort "
                                       "anstelle der Sperrdatei liegt (oder lassen Sie es von seinem Besitzer oder "
                                       "dem Administrator entfernen), und starten Sie Vemra-Lok erneut.")
                   : QString::fromUtf8("Vemra-Lok zaten çalışıyor mu, denetlenemedi.\n\n%1\n\n"
                                       "Çalışan istasyonun kilidi %2 klasöründe tutulur. Orada kilit dosyasının "
                                       "yerinde bulunanı kaldırın (ya da sahibine veya sistem yöneticisine "
                                       "kaldırtın), sonra Vemra-Lok'u yeniden başlatın.");
    // Both values go in with one call, which replaces the markers in a single pass. With two
    // chained calls, a reason that itself contains "%2", such as a path ending in "50%2", would
    // have the folder inserted into it by the second call.
    return text.arg(reason, lockFolder);
}

// Of the texts here, this one alone advises moving the database file away, so it must be the last
// resort. Shown for a full disk or a folder without write permission, it would lead the user to
// swap a sound database for an empty one. startDatabaseFailureText therefore comes here only after
// the disk failure and the known file conditions are ruled out.
QString databaseFailureText(const QString &reason, int dil)
{
    const QString text =
        dil == 1 ? QStringLiteral("The database cannot be opened.\n\n%1\n\nIf the file is damaged or was written by "
                                  "another program, move it to another folder: Vemra-Lok then starts with a new, "
                                  "empty database and the old file stays as it is.")
        : dil == 2 ? QString::fromUtf8("Die Datenbank kann nicht geöffnet werden.\n\n%1\n\nWenn die Datei beschädigt ist "
                                       "oder von einem anderen Programm stammt, verschieben Sie sie in einen anderen "
                                       "Ordner: Vemra-Lok beginnt dann mit einer neuen, leeren Datenbank, und die alte "
                                       "Datei bleibt unverändert.")
                   : QString::fromUtf8("Veritabanı açılamıyor.\n\n%1\n\nDosya bozuksa ya da başka bir programca "
                                       "yazılmışsa onu başka bir klasöre taşıyın: Vemra-Lok yeni ve boş bir "
                                       "veritabanıyla açılır, eski dosya olduğu gibi kalır.");
    // A percent sign inside the reason does no harm, as the inserted text is not searched again.
    // In the template itself, a percent sign followed by a digit counts as a marker, so new
    // wording must avoid that pair.
    return text.arg(reason);
}

// On the way from startDatabaseFailureText the reason is the database's own message alone; a
// condition found at the files is not mentioned.
QString diskFailureText(const QString &reason, int dil)
{
    const QString text =
        dil == 1 ? QStringLiteral("The disk of the database is full or fails to write.\n\n%1\n\nMake room on the disk "
                                  "(or have the disk checked), then start Vemra-Lok again. The database file stays "
                                  "as it is.")
        : dil == 2 ? QString::fromUtf8("Der Datenträger der Datenbank ist voll oder kann nicht beschrieben werden.\n\n"
                                       "%1\n\nSchaffen Sie Platz auf dem Datenträger (oder lassen Sie ihn prüfen) und "
                                       "starten Sie Vemra-Lok erneut. Die Datenbankdatei bleibt unverändert.")
                   : QString::fromUtf8("Veritabanının bulunduğu disk dolu ya da diske yazılamıyor.\n\n%1\n\n"
                                       "Diskte yer açın (ya da diski denetletin), sonra Vemra-Lok'u yeniden "
                                       "başlatın. Veritabanı dosyası olduğu gibi kalır.");
    return text.arg(reason);
}

// The reason may span more than one line: startDatabaseFailureText passes the folder's condition
// and the database's message together. The marker stands in a paragraph of its own, so either
// length fits.
QString folderFailureText(const QString &reason, int dil)
{
    const QString text =
        dil == 1 ? QStringLiteral("The folder of the database cannot be written.\n\n%1\n\nLet the user that runs "
                                  "Vemra-Lok write in the folder (mount a file system mounted read-only for writing "
                                  "again, or give the folder its permissions back), then start Vemra-Lok again. The "
                                  "database file stays as it is.")
        : dil == 2 ? QString::fromUtf8("In den Ordner der Datenbank kann nicht geschrieben werden.\n\n%1\n\n"
                                       "Lassen Sie den Benutzer, der Vemra-Lok ausführt, in den Ordner schreiben "
                                       "(hängen Sie ein schreibgeschützt eingehängtes Dateisystem beschreibbar ein "
                                       "oder geben Sie dem Ordner seine Rechte zurück) und starten Sie Vemra-Lok "
                                       "erneut. Die Datenbankdatei bleibt unverändert.")
                   : QString::fromUtf8("Veritabanının klasörüne yazılamıyor.\n\n%1\n\nVemra-Lok'u çalıştıran "
                                       "kullanıcının klasöre yazabilmesini sağlayın (salt okunur bağlanmış dosya "
                                       "sistemini yazılabilir olarak yeniden bağlayın ya da klasörün izinlerini geri "
                                       "verin), sonra Vemra-Lok'u yeniden başlatın. Veritabanı dosyası olduğu gibi "
                                       "kalır.");
    return text.arg(reason);
}

// The order of the decisions matters: a disk failure first, then the condition's kind, and the
// general text when neither explains the refusal. Each step returns, so exactly one text is
// produced.
QString startDatabaseFailureText(const DbError &error, const FileRefusal &condition, int dil)
{
    const QString reason = QString::fromUtf8(error.what());
    // The error's own verdict outranks the condition. If the disk is full and the folder is also
    // found unwritable, the user gets the disk text, and condition is not looked at.
    if (error.isDiskFailure())
        return diskFailureText(reason, dil);
    // There is no default branch, so a compiler that checks switches over enumerations can point
    // here when Kind gains a value.
    switch (condition.kind) {
    case FileRefusal::Kind::None:
        return databaseFailureText(reason, dil);
    // Both messages go into the one marker as two lines, the condition in the interface language
    // first and the database's message below it.
    case FileRefusal::Kind::UnwritableFolder:
        // The database's own word for a folder it cannot write in is "unable
        // to open database file": the folder's condition says what is wrong.
        return folderFailureText(condition.text(dil) + u'\n' + reason, dil);
    // These four kinds share one text. The database's message is left out here: the condition
    // alone names the cause.
    case FileRefusal::Kind::ForeignLink:
    case FileRefusal::Kind::BrokenLink:
    case FileRefusal::Kind::ForeignFile:
    case FileRefusal::Kind::ForeignFolder:
        // Another user's file is sound as far as the station knows: it is
        // neither damaged nor to be moved away by the station's user.
        return foreignFileText(condition, dil);
    }
    // Reached only if kind holds a value that no case lists; without this line the function would
    // then end without returning a string.
    return databaseFailureText(reason, dil);
}

// Takes the whole FileRefusal and not a finished string, so that the reason can be asked for in
// the same language as the text around it.
QString foreignFileText(const FileRefusal &reason, int dil)
{
    const QString text =
        dil == 1 ? QStringLiteral("Vemra-Lok cannot use one of its files.\n\n%1\n\nThe station's files (the database "
                                  "and the files beside it, the outbox, Mail.ini, the settings) must belong to the "
                                  "user that runs Vemra-Lok: another user's file would let him read what the station "
                                  "keeps or choose where its mail goes. Have the administrator remove the file (or "
                                  "the link) or give it to this user, then start Vemra-Lok again. Nothing in the file "
                                  "was read or changed.")
        : dil == 2 ? QString::fromUtf8("Vemra-Lok kann eine seiner Dateien nicht verwenden.\n\n%1\n\nDie Dateien der "
                                       "Station (die Datenbank und die Dateien daneben, der Postausgang, Mail.ini, die "
                                       "Einstellungen) müssen dem Benutzer gehören, der Vemra-Lok ausführt: mit der "
                                       "Datei eines anderen Benutzers könnte dieser lesen, was die Station speichert, "
                                       "oder bestimmen, wohin ihre Mails gehen. Lassen Sie die Datei (oder die "
                                       "Verknüpfung) vom Administrator entfernen oder diesem Benutzer übergeben und "
                                       "starten Sie Vemra-Lok erneut. Aus der Datei wurde nichts gelesen oder "
                                       "geändert.")
                   : QString::fromUtf8("Vemra-Lok dosyalarından birini kullanamıyor.\n\n%1\n\nİstasyonun dosyaları "
                                       "(veritabanı ve yanındaki dosyalar, giden kutusu, Mail.ini, ayarlar) Vemra-Lok'u "
                                       "çalıştıran kullanıcıya ait olmalıdır: başka bir kullanıcının dosyası, onun "
                                       "istasyonun sakladıklarını okumasına ya da postaların nereye gideceğini "
                                       "seçmesine yol açar. Dosyayı (ya da bağlantıyı) sistem yöneticisine kaldırtın "
                                       "ya da bu kullanıcıya verdirin, sonra Vemra-Lok'u yeniden başlatın. Dosyadaki "
                                       "hiçbir şey okunmadı ya da değiştirilmedi.");
    // An empty refusal would leave a gap between the paragraphs and name no file, so callers
    // should come here only with one whose isEmpty() is false.
    return text.arg(reason.text(dil));
}

// The counterpart of foreignFileText for a whole folder. The text ends by saying that nothing in
// the folder was used or changed, which holds only if the caller checks the folder before its
// first access to it.
QString foreignFolderText(const FileRefusal &reason, int dil)
{
    const QString text =
        dil == 1 ? QStringLiteral("Vemra-Lok cannot use its folder.\n\n%1\n\nThe folder must belong to the user "
                                  "that runs Vemra-Lok: another user could read or change the database, its key and "
                                  "the mail settings in it. Have the administrator remove the folder (or the link) "
                                  "or give it to this user, then start Vemra-Lok again. Nothing in the folder was "
                                  "used or changed.")
        : dil == 2 ? QString::fromUtf8("Vemra-Lok kann seinen Ordner nicht verwenden.\n\n%1\n\nDer Ordner muss dem "
                                       "Benutzer gehören, der Vemra-Lok ausführt: ein anderer Benutzer könnte die "
                                       "Datenbank, ihren Schlüssel und die Mail-Einstellungen darin lesen oder ändern. "
                                       "Lassen Sie den Ordner (oder die Verknüpfung) vom Administrator entfernen oder "
                                       "diesem Benutzer übergeben und starten Sie Vemra-Lok erneut. Im Ordner wurde "
                                       "nichts verwendet oder geändert.")
                   : QString::fromUtf8("Vemra-Lok kendi klasörünü kullanamıyor.\n\n%1\n\nKlasör, Vemra-Lok'u "
                                       "çalıştıran kullanıcıya ait olmalıdır: başka bir kullanıcı içindeki "
                                       "veritabanını, anahtarını ve posta ayarlarını okuyabilir ya da "
                                       "değiştirebilir. Klasörü (ya da bağlantıyı) sistem yöneticisine kaldırtın ya "
                                       "da bu kullanıcıya verdirin, sonra Vemra-Lok'u yeniden başlatın. Klasördeki "
                                       "hiçbir şey kullanılmadı ya da değiştirilmedi.");
    return text.arg(reason.text(dil));
}

// Follows the same language rule as the texts, so a box given one dil for both has its caption and
// its body in the same language.
QString startFailureCaption(int dil)
{
    return dil == 1   ? QStringLiteral("Vemra-Lok cannot start")
           : dil == 2 ? QString::fromUtf8("Vemra-Lok kann nicht starten")
                      : QString::fromUtf8("Vemra-Lok başlatılamıyor");
}
