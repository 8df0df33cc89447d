#pragma once

#include <QString>

#include <sys/types.h>

// Why the station does not use what it found at one of its names (a link on
// the way, a file or folder of another user, a folder it cannot write in).
// The reason is said in the interface language (0 Turkish, 1 English,
// 2 German); what comes from the system (a user's name, "Read-only file
// system") is inserted as it is. Log lines use the English text.
struct FileRefusal
{
    enum class Kind {
        None,
        // A link of a user other than the station's or root.
        ForeignLink,
        // A link that cannot be read, or too many links (`error`).
        BrokenLink,
        // A file of a user other than the one the station trusts there.
        ForeignFile,
        // A folder of a user other than the one the station trusts there.
        ForeignFolder,
        // A folder this process cannot write in (`error`).
        UnwritableFolder,
    };

    Kind kind = Kind::None;
    // The link, file or folder found.
    QString path;
    // Its owner (the foreign kinds).
    uid_t owner = 0;
    // The system's error number (a broken link, an unwritable folder).
    int error = 0;

    bool isEmpty() const { return kind == Kind::None; }
    QString text(int dil = 1) const;
};

// A user's name as the system gives it ("nobody"), else his number in the
// words of the language.
QString userNameOf(uid_t uid, int dil);

// The refusals of what another user put at a station name.
FileRefusal foreignLinkRefusal(const QString &link, uid_t owner);
FileRefusal foreignFileRefusal(const QString &file, uid_t owner);
FileRefusal foreignFolderRefusal(const QString &folder, uid_t owner);
