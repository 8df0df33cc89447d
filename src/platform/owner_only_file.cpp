#include "platform/owner_only_file.h"

#include <QFile>

#include <stdexcept>

void ensureOwnerOnlyFile(const QString &path)
{
    constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
        return;
    if (!file.exists())
        throw std::runtime_error("Cannot create " + path.toStdString() + ": " + file.errorString().toStdString());
    const QFile::Permissions current = file.permissions();
    const QFile::Permissions shared = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    if ((current & shared) && !file.setPermissions(current & ~shared))
        throw std::runtime_error("Cannot make " + path.toStdString() + " private to its owner: "
                                 + file.errorString().toStdString());
}
