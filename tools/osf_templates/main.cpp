// vemra_osf_templates: writes the OSF templates that ship with the station
// ("OSF0702y.xls", "OSF0702e.xls", "OSF0702d.xls") into a folder. The build
// runs it and embeds the files in the station; a person may run it to get a
// copy to change and put into the product folder.
#include "osf_template_book.h"

#include "sheet/sheet_error.h"

#include <QDir>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vemra_osf_templates FOLDER\n"
                             "  writes OSF0702y.xls (Turkish), OSF0702e.xls (English) and\n"
                             "  OSF0702d.xls (German) into FOLDER, replacing files of those names\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "vemra_osf_templates: cannot create the folder %s\n", argv[1]);
        return 1;
    }
    try {
        for (const OsfTemplateTexts &texts : osfTemplateLanguages())
            writeOsfTemplate(folder.filePath(texts.fileName), texts);
    } catch (const SheetError &error) {
        std::fprintf(stderr, "vemra_osf_templates: %s\n", error.what());
        return 1;
    }
    return 0;
}
