#include "platform/file_refusal.h"

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

QString userNameOf(uid_t uid, int dil)
{
    struct passwd entry = {};
    struct passwd *found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    const QString number = QString::number(uid);
    return dil == 0 ? number + QStringLiteral(" numaralı kullanıcı")
           : dil == 2 ? QStringLiteral("Benutzer ") + number
                      : QStringLiteral("user ") + number;
}

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString foreignLinkText(int dil)
{
    return dil == 0   ? QString::fromUtf8("%1 bağlantısı %2 kullanıcısına ait; ne bu istasyonun kullanıcısı ne de "
                                          "root: izlenmiyor")
           : dil == 2 ? QString::fromUtf8("die Verknüpfung %1 gehört %2, weder dem Benutzer dieser Station noch "
                                          "root; ihr wird nicht gefolgt")
                      : QStringLiteral("the link %1 belongs to %2, neither this station's user nor root; it is not "
                                       "followed");
}

QString brokenLinkText(int dil, bool loop)
{
    if (loop)
        return dil == 0   ? QString::fromUtf8("%1 bağlantısı izlenemiyor: %2")
               : dil == 2 ? QString::fromUtf8("der Verknüpfung %1 kann nicht gefolgt werden: %2")
                          : QStringLiteral("the link %1 cannot be followed: %2");
    return dil == 0   ? QString::fromUtf8("%1 bağlantısı okunamıyor: %2")
           : dil == 2 ? QString::fromUtf8("die Verknüpfung %1 kann nicht gelesen werden: %2")
                      : QStringLiteral("the link %1 cannot be read: %2");
}

QString foreignOwnerText(int dil, bool folder)
{
    if (folder)
        return dil == 0   ? QString::fromUtf8("%1 klasörü %2 kullanıcısına ait, istasyonu çalıştıran %3 "
                                              "kullanıcısına değil")
               : dil == 2 ? QString::fromUtf8("der Ordner %1 gehört dem Benutzer %2, nicht %3, der die Station "
                                              "ausführt")
                          : QStringLiteral("the folder %1 belongs to the user %2, not to %3, who runs the station");
    return dil == 0   ? QString::fromUtf8("%1 dosyası %2 kullanıcısına ait, istasyonu çalıştıran %3 kullanıcısına "
                                          "değil")
           : dil == 2 ? QString::fromUtf8("die Datei %1 gehört dem Benutzer %2, nicht %3, der die Station ausführt")
                      : QStringLiteral("the file %1 belongs to the user %2, not to %3, who runs the station");
}

QString unwritableText(int dil)
{
    return dil == 0   ? QString::fromUtf8("%1 klasörüne yazılamıyor: %2")
           : dil == 2 ? QString::fromUtf8("in den Ordner %1 kann nicht geschrieben werden: %2")
                      : QStringLiteral("the folder %1 cannot be written: %2");
}

} // namespace

QString FileRefusal::text(int dil) const
{
    switch (kind) {
    case Kind::None:
        return {};
    case Kind::ForeignLink:
        return foreignLinkText(dil).arg(path, userNameOf(owner, dil));
    case Kind::BrokenLink:
        return brokenLinkText(dil, error == ELOOP).arg(path, systemText(error));
    case Kind::ForeignFile:
    case Kind::ForeignFolder:
        return foreignOwnerText(dil, kind == Kind::ForeignFolder)
            .arg(path, userNameOf(owner, dil), userNameOf(::geteuid(), dil));
    case Kind::UnwritableFolder:
        return unwritableText(dil).arg(path, systemText(error));
    }
    return {};
}

FileRefusal foreignLinkRefusal(const QString &link, uid_t owner)
{
    return {FileRefusal::Kind::ForeignLink, link, owner, 0};
}

FileRefusal foreignFileRefusal(const QString &file, uid_t owner)
{
    return {FileRefusal::Kind::ForeignFile, file, owner, 0};
}

FileRefusal foreignFolderRefusal(const QString &folder, uid_t owner)
{
    return {FileRefusal::Kind::ForeignFolder, folder, owner, 0};
}
