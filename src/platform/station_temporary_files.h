#pragma once

#include <QString>

#include <chrono>

// The temporary files the station writes beside its targets are hidden and
// carry one mark, so that the station can tell its own leftovers (a process
// killed in the middle of a write) from anybody else's files:
//   "." + target file name + "." + purpose + "~vemra-" + six random characters
// for example ".out.xlsx.part~vemra-Ab3x9Q". A target name too long to
// take all that is cut short, so the name stays within the file system's
// limit.

// A file older than this, carrying the mark and owned by this user, is a
// leftover: no write of the station leaves a file it is writing untouched
// for so long, and a file still in use by this process is never removed.
constexpr std::chrono::minutes kStaleTemporaryAge{5};

// A name template for QTemporaryFile: the folder of the target, then the
// marked name with "XXXXXX" for the random characters.
QString stationTemporaryTemplate(const QString &targetPath, const QString &purpose);

// Removes the station's stale temporary files directly in the folder (not
// below it): marked names, regular files of this user, last written more
// than kStaleTemporaryAge ago and not in use by this process. Every other
// file stays. Returns how many were removed; never throws.
int removeStaleTemporaryFiles(const QString &folder);

// How often one process sweeps one folder at most. Leftovers are rare: they
// come from a station that was killed in the middle of a write, so the first
// write of a run into a folder sweeps it, and a folder of many files takes a
// while to look through. Longer than a day, so that neither a meter read
// every quarter hour nor one read once a day pays for a sweep at each
// reading; a second station of the same user writing into the same folder
// still has its leftovers removed in time.
constexpr std::chrono::hours kSweepInterval{25};

// The sweep above, unless this process swept the folder less than
// kSweepInterval ago. Every replaced file calls it for its folder.
void removeStaleTemporaryFilesNowAndThen(const QString &folder);

// The sweep above over the station's own folders: the product folder, its
// data, bulk, report and screen folders and the settings folder. The start
// runs it once; a write into them sweeps them again only kSweepInterval
// later.
void removeStaleTemporaryFilesAtStart();

// Marks a temporary file as in use by this process while it lives, so that a
// sweep of its folder leaves it alone however long the write takes.
class TemporaryFileInUse
{
public:
    TemporaryFileInUse() = default;
    explicit TemporaryFileInUse(const QString &path);
    ~TemporaryFileInUse();
    TemporaryFileInUse(const TemporaryFileInUse &) = delete;
    TemporaryFileInUse &operator=(const TemporaryFileInUse &) = delete;

    void claim(const QString &path);

private:
    QString m_path;
};
