#include "platform/web_switch.h"

#include "platform/ini_file.h"
#include "platform/ini_file_cache.h"
#include "platform/mail_ini.h"
#include "platform/registry.h"
#include "platform/shared_folders.h"

#include <QMutex>
#include <QMutexLocker>

#include <optional>

bool mailIniWebSwitch(const IniFile &ini)
{
    const QString section = QStringLiteral("Web");
    const bool postEnabled = ini.readBool(section, QStringLiteral("WebPostEtkin"), true);
    return ini.readBool(section, QStringLiteral("WebEtkin"), postEnabled);
}

namespace {

// The answer of the "Mail.ini" search and its switch, as last worked out for
// two folders. It holds while neither folder nor the file found has changed
// since (a file added, removed or renamed changes its folder's times; an
// edit changes the file's), which takes three status queries per call
// instead of a search and a read.
struct MailIniMemo
{
    QString programFolder;
    QString productFolder;
    std::optional<FileStamp> programStamp;
    std::optional<FileStamp> productStamp;
    QString file;
    std::optional<FileStamp> fileStamp;
    bool answer = true;
};

QMutex memoLock;
std::optional<MailIniMemo> memo; // guarded by memoLock

bool settledOrMissing(const std::optional<FileStamp> &stamp)
{
    return !stamp || hasSettled(*stamp);
}

bool mailIniAllowsPosting(const QString &programFolder, const QString &productFolderPath)
{
    const std::optional<FileStamp> programStamp = fileStampOf(programFolder);
    const std::optional<FileStamp> productStamp = fileStampOf(productFolderPath);
    {
        QMutexLocker locker(&memoLock);
        if (memo && memo->programFolder == programFolder && memo->productFolder == productFolderPath
            && memo->programStamp == programStamp && memo->productStamp == productStamp
            && (memo->file.isEmpty() || fileStampOf(memo->file) == memo->fileStamp))
            return memo->answer;
    }

    const QString mailIni = findMailIniIn(programFolder, productFolderPath, MailIniSearch::ProgramFolderFirst);
    const std::optional<FileStamp> fileStamp =
        mailIni.isEmpty() ? std::nullopt : fileStampOf(mailIni);
    bool answer = true;
    if (!mailIni.isEmpty()) {
        try {
            answer = mailIniWebSwitch(readIniFileCached(mailIni));
        } catch (const std::exception &) {
            // An unreadable file says nothing against posting, as a missing one.
            answer = true;
        }
    }
    // Kept only when nothing had changed within the last moment, so that a
    // change in the same tick of the file system's clock is not missed.
    if (settledOrMissing(programStamp) && settledOrMissing(productStamp) && settledOrMissing(fileStamp)) {
        QMutexLocker locker(&memoLock);
        memo = MailIniMemo{programFolder, productFolderPath, programStamp, productStamp, mailIni, fileStamp, answer};
    }
    return answer;
}

} // namespace

bool isWebEnabledWith(const QString &webEnabledValue, const QString &programFolder,
                      const QString &productFolderPath)
{
    const QString value = webEnabledValue.trimmed().toUpper();
    static const QStringList onWords = {QStringLiteral("1"), QStringLiteral("TRUE"),
                                        QStringLiteral("YES"), QStringLiteral("ON")};
    if (!value.isEmpty() && !onWords.contains(value))
        return false;
    return mailIniAllowsPosting(programFolder, productFolderPath);
}

bool IsWebEnabled()
{
    return isWebEnabledWith(ReadRegString(kRegistryKey, QStringLiteral("WebEnabled")),
                            executableFolder(), productFolder());
}
