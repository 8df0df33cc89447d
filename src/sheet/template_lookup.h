#pragma once

#include <QString>

// Template files are looked up the way Windows found them: by name, whatever
// the case of its letters ("osf0702y.XLS" serves for "OSF0702y.xls").

// The path of a template in the product folder: the file found ignoring case,
// else the path with the name as given, so a "not found" error can name it.
// Throws SheetError when fileName is not a plain file name.
QString productTemplatePath(const QString &fileName);

// The template to fill: the product folder's file of that name (found
// ignoring case), so an operator's own template always wins; else the copy
// the station ships at shippedPath (a Qt resource) when there is one; else
// the product folder's path, so a "not found" error names where it belongs.
// The product folder's templates are only ever read.
QString productOrShippedTemplatePath(const QString &fileName, const QString &shippedPath);
