#include "app/start_failure_texts.h"

#include "db/database.h"
#include "util/lang_res.h"

QString guardFailureText(const QString &reason, const QString &lockFolder, int dil)
{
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
    return text.arg(reason, lockFolder);
}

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
    return text.arg(reason);
}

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

QString startDatabaseFailureText(const DbError &error, int dil)
{
    const QString reason = QString::fromUtf8(error.what());
    return error.isDiskFailure() ? diskFailureText(reason, dil) : databaseFailureText(reason, dil);
}

QString startFailureCaption(int dil)
{
    return dil == 1   ? QStringLiteral("Vemra-Lok cannot start")
           : dil == 2 ? QString::fromUtf8("Vemra-Lok kann nicht starten")
                      : QString::fromUtf8("Vemra-Lok başlatılamıyor");
}
