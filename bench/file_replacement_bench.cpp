// Replacing a file in a crowded folder: three years of quarter-hour reading
// files of one meter (100,000 files). A write looks through its folder for
// leftover temporary files at most every few minutes, so a write in a
// crowded folder costs what it costs in an empty one; the sweep itself is
// measured beside it.
#include "platform/file_replacement.h"
#include "platform/station_temporary_files.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
