#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

// An OLE compound file (structured storage) held in memory: storages and
// streams with their names as libgsf gives them (UTF-8).
struct CompoundEntry
{
    QByteArray name;
    bool isStorage = false;
    QByteArray data;                    // the bytes of a stream
    std::array<unsigned char, 16> classId{}; // of a storage, all zero when none
    std::vector<CompoundEntry> children; // of a storage, in the file's order

    const CompoundEntry *child(const QByteArray &childName) const;
    CompoundEntry *child(const QByteArray &childName);
};

// Reads the whole compound file. Throws SheetError naming the file when it
// cannot be opened or is not a compound file.
CompoundEntry readCompoundFile(const QString &path);

// Reads a compound file held in memory (one read from a Qt resource, say);
// name is the file that errors name.
CompoundEntry readCompoundBytes(const QByteArray &bytes, const QString &name);

// Writes root (a storage) as a compound file, replacing the file at path.
// Throws SheetError naming the file.
void writeCompoundFile(const QString &path, const CompoundEntry &root);
