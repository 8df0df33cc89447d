// Replacing a file in a crowded folder: three years of quarter-hour reading
// files of one meter (100,000 files). A write looks through its folder for
// leftover temporary files once a run and then at most once a day and an
// hour, so a write in a crowded folder costs what it costs in an empty one;
// the sweep itself is measured beside it, against one plain pass over the
// folder's names.
//
// Figures (Release, 8 cores shared with other builds, load 10-30, median of
// 5 repetitions, CPU time): the sweep of 100,000 names took 115 ms with a
// name-filtered directory iterator and takes 33 ms in one readdir pass,
// the same as reading the names alone (32-34 ms).
#include "platform/file_replacement.h"
#include "platform/station_temporary_files.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <dirent.h>

namespace {

constexpr int kCrowd = 100000;

const QString &crowdedFolder()
{
    static QTemporaryDir dir;
    static const bool filled = [] {
        for (int i = 0; i < kCrowd; ++i) {
            QFile file(dir.filePath(QStringLiteral("0315_%1_12345678_TABLO.xls").arg(i, 6, 10, QLatin1Char('0'))));
            if (!file.open(QIODevice::WriteOnly))
                return false;
        }
        return true;
    }();
    static const QString path = filled ? dir.path() : QString();
    return path;
}

const QByteArray kSheet(20 * 1024, 'x');

void BM_ReplaceASheetInACrowdedFolder(benchmark::State &state)
{
    const QString target = crowdedFolder() + QStringLiteral("/1-Lst_12345678_TABLO.xls");
    for (auto _ : state)
        replaceFileContents(target, kSheet);
}
BENCHMARK(BM_ReplaceASheetInACrowdedFolder)->Unit(benchmark::kMillisecond);

void BM_ReplaceASheetInAnEmptyFolder(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("1-Lst_12345678_TABLO.xls"));
    for (auto _ : state)
        replaceFileContents(target, kSheet);
}
BENCHMARK(BM_ReplaceASheetInAnEmptyFolder)->Unit(benchmark::kMillisecond);

void BM_SweepACrowdedFolder(benchmark::State &state)
{
    const QString folder = crowdedFolder();
    for (auto _ : state)
        benchmark::DoNotOptimize(removeStaleTemporaryFiles(folder));
}
BENCHMARK(BM_SweepACrowdedFolder)->Unit(benchmark::kMillisecond);

// What the sweep is held against: one pass over the folder's names and no
// more.
void BM_ReadTheNamesOfACrowdedFolder(benchmark::State &state)
{
    const QByteArray folder = QFile::encodeName(crowdedFolder());
    for (auto _ : state) {
        DIR *entries = ::opendir(folder.constData());
        int names = 0;
        while (::readdir(entries))
            ++names;
        ::closedir(entries);
        benchmark::DoNotOptimize(names);
    }
}
BENCHMARK(BM_ReadTheNamesOfACrowdedFolder)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
