#pragma once

#include <QString>

// Template files are looked up the way Windows found them: by name, whatever
// the case of its letters ("osf0702y.XLS" serves for "OSF0702y.xls").

// The path of a template in the product folder: the file found ignoring case,
// else the path with the name as given, so a "not found" error can name it.
// Throws SheetError when fileName is not a plain file name.
QString productTemplatePath(const QString &fileName);
