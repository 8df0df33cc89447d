#pragma once

#include <QString>

// "Mail.ini" holds the e-mail, SMS and web settings (sections "Smtp",
// "SMSSrv", "Web"). This is the one place that knows where it is; callers
// read it with IniFile. A copy named "mail.ini" (or any other case) counts.
// A file that another user holds (his file, or his link or folder on the
// way) is never read: it could send the station's mail to his server. The
// search passes it by with a line, and the start refuses it.

enum class MailIniSearch {
    // Beside the program first, else in the product folder: the web switch
    // and the scenario window look there.
    ProgramFolderFirst,
    // Only in the product folder: the post-actions, the web settings and
    // the main window's panels.
    ProductFolderOnly,
};

// The path of the "Mail.ini" found, or an empty string when there is none
// (or none of the station's).
QString findMailIni(MailIniSearch search);

// The same search with its folders given (tests).
QString findMailIniIn(const QString &programFolder, const QString &productFolderPath,
                      MailIniSearch search);

// Where the settings panel writes: the file of the product folder whatever
// its case, else "Mail.ini" there. Another user's file there is returned as
// it is: writing it is refused (see ensureOwnerOnlyFile).
QString mailIniWritePath();
