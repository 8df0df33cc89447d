/*
 * Checks how the name of a code is looked up in ini files that are named by brand and language.
 * The tests write their files into the product folder of the fixture and then ask GetKodAd, where
 * language 0, 1 or 2 picks the ending "tr", "en" or "de" and 5 picks none. Lookups go through a
 * cache that compares a file's time and size, so the reload test sets the time by hand. The later
 * tests cover brands that are refused, a read that fails and lookups during rewrites.
 */
#include "util/code_names.h"

#include "platform/windows1254.h"
#include "support/station_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>


using namespace Qt::StringLiterals;

namespace {

// An ASSERT that fails inside one of these helpers ends only the helper; the test body goes on
// with the next line.
class CodeNames : public StationFixture
{
protected:
    // Writes bytes to a file of the product folder, replacing it at once.
    void writeProductFile(const QString &name, const QByteArray &bytes)
    {
        QSaveFile file(QDir(productPath()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // commit() renames the temporary file over the target, so a reader opens either the old
        // file or the new one. Without it the new bytes are discarded and the old file stays.
        ASSERT_TRUE(file.commit());
    }

    // Moves the file's modification time, so that a rewrite within the same
    // millisecond is seen as a change all the same.
    void touch(const QString &name, const QDateTime &when)
    {
        QFile file(QDir(productPath()).filePath(name));
        // setFileTime() works only on an open file, and ReadWrite opens it without cutting its
        // content.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }

    // One file with the special lines together: a section header, a comment, a code given twice, a
    // code with a letter, an empty name and a name with blanks around it.
    void writeTurkishEmh()
    {
        writeProductFile(u"EMHtr.ini"_s, encodeWindows1254(u"[Kodlar]\r\n"
                                                           u"; yorum\r\n"
                                                           u"1.8.0=Toplam aktif enerji\r\n"
                                                           u"C.86.0=Sayaç durumu\r\n"
                                                           u"1.8.0=ikinci satır\r\n"
                                                           u"2.8.0=\r\n"
                                                           u"3.8.0= boşluklu ad \r\n"));
    }
};

TEST_F(CodeNames, NameAndNotDefinedTextsInEachLanguage)
{
    writeTurkishEmh();
    writeProductFile(u"EMHen.ini"_s, "1.8.0=Total active energy\n");
    writeProductFile(u"EMHde.ini"_s, "1.8.0=Wirkenergie gesamt\n");

    // The code stands twice in the file and the first line wins, so "ikinci satır" is not the
    // answer.
    EXPECT_EQ(GetKodAd(u"EMH"_s, u"1.8.0"_s, 0), u"Toplam aktif enerji"_s);
    EXPECT_EQ(GetKodAd(u"EMH"_s, u"9.9.9"_s, 0), u"EMHtr.ini dosyasında tanımlı değil"_s);
    EXPECT_EQ(GetKodAd(u"EMH"_s, u"9.9.9"_s, 1), u"not defined at EMHen.ini file"_s);
    EXPECT_EQ(GetKodAd(u"EMH"_s, u"9.9.9"_s, 2), u"nicht in der EMHde.ini-Datei definiert"_s);
}

TEST_F(CodeNames, LinesMatchAsTheOperatorWroteThem)
{
    writeTurkishEmh();
    EXPECT_EQ(GetKodAd(u"EMH"_s, u"c.86.0"_s, 0), u"Sayaç durumu"_s) << "code compared without case";
    EXPECT_EQ(GetKodAd(u"EMH"_s, u"2.8.0"_s, 0), u"EMHtr.ini dosyasında tanımlı değil"_s) << "empty name";
    EXPECT_EQ(GetKodAd(u"EMH"_s, u"3.8.0"_s, 0), u" boşluklu ad "_s) << "name not trimmed";
    EXPECT_EQ(GetKodAd(u"EMH"_s, u"[Kodlar]"_s, 0), u"EMHtr.ini dosyasında tanımlı değil"_s)
        << "a line without \"=\" never matches";
}

// The names of one readout's lines, the file found once: each is what
// storedKodAd gives for the code, whatever the file says of it.
TEST_F(CodeNames, NamesOfOneReadoutAreTheStoredNames)
{
    writeTurkishEmh();
    writeProductFile(u"ABBtr.ini"_s, "1.8.0=ABBen.ini satiri\r\n");
    // The four brands stand for a full file, a file with one line, no file at all and a brand that
    // is not a plain name. With six codes each, that makes 24 comparisons.
    for (const QString &brand : {u"EMH"_s, u"ABB"_s, u"LGZ"_s, u"../x"_s}) {
        const StoredKodAdNames names(brand, 0);
        for (const QString &code : {u"1.8.0"_s, u"c.86.0"_s, u"2.8.0"_s, u"3.8.0"_s, u"9.9.9"_s, QString()})
            EXPECT_EQ(names.name(code), storedKodAd(brand, code, 0)) << qPrintable(brand) << " " << qPrintable(code);
    }
    // Pins a real name, since the comparisons above would also hold if both sides gave the same
    // wrong text.
    EXPECT_EQ(StoredKodAdNames(u"EMH"_s, 0).name(u"1.8.0"), u"Toplam aktif enerji"_s);
}

TEST_F(CodeNames, MissingFileGivesTheEmptyText)
{
    writeTurkishEmh();
    // The Turkish file exists, yet a missing German one does not fall back to it. The empty text
    // also tells a missing file from a missing code, which gives the "not defined" text.
    EXPECT_EQ(GetKodAd(u"EMH"_s, u"1.8.0"_s, 2), QString());
    EXPECT_EQ(GetKodAd(u"ABB"_s, u"1.8.0"_s, 0), QString());
    // Starts as true so that the check below proves the lookup cleared it.
    bool found = true;
    EXPECT_EQ(LookupKodAd(QDir(productPath()).filePath(u"none.ini"_s), u"1.8.0"_s, found), QString());
    EXPECT_FALSE(found);
}

TEST_F(CodeNames, OtherLanguageUsesTheBrandAlone)
{
    writeProductFile(u"EMH.ini"_s, "1.8.0=Energy\n");
    EXPECT_EQ(GetKodAd(u"EMH"_s, u"1.8.0"_s, 5), u"Energy"_s);
    // The file is there but the code is not: for a language without an ending this is the empty
    // text, not a "not defined" message.
    EXPECT_EQ(GetKodAd(u"EMH"_s, u"9.9.9"_s, 5), QString());
}

TEST_F(CodeNames, FileNameFoundWithoutRegardToCase)
{
    writeProductFile(u"emhTR.INI"_s, "1.8.0=Toplam\n");
    EXPECT_EQ(GetKodAd(u"EMH"_s, u"1.8.0"_s, 0), u"Toplam"_s);
    // The message is built from the brand as it was asked for, "Emh" plus "tr.ini", and not from
    // the name on disk, "emhTR.INI".
    EXPECT_EQ(GetKodAd(u"Emh"_s, u"9.9.9"_s, 0), u"Emhtr.ini dosyasında tanımlı değil"_s);
}

TEST_F(CodeNames, FilesAreDecodedByTheirSignature)
{
    // This file has no signature and is read as Windows-1254; the next two start with the UTF-8
    // and the UTF-16 little-endian marks.
    writeProductFile(u"Atr.ini"_s, encodeWindows1254(u"1.8.0=Şebeke İthal ğüç\n"));
    writeProductFile(u"Btr.ini"_s, "\xEF\xBB\xBF" + u"1.8.0=Şebeke İthal ğüç\n"_s.toUtf8());
    QByteArray utf16("\xFF\xFE");
    const QString text = u"1.8.0=Şebeke İthal ğüç\r\n"_s;
    // size() counts 16-bit units, hence two bytes for each. utf16() gives them in the byte order
    // of the machine, which fits the FF FE mark on a little-endian one.
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    writeProductFile(u"Ctr.ini"_s, utf16);

    for (const QString &brand : {u"A"_s, u"B"_s, u"C"_s})
        EXPECT_EQ(GetKodAd(brand, u"1.8.0"_s, 0), u"Şebeke İthal ğüç"_s) << qPrintable(brand);
}

class TraversalBrands : public CodeNames, public ::testing::WithParamInterface<QString>
{
};

TEST_P(TraversalBrands, AreAnsweredAsAMissingFile)
{
    // A file that the brand would reach outside the product folder.
    QFile outside(pathIn(u"EMHtr.ini"_s));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("1.8.0=outside\n");
    outside.close();
    // A brand reduced to its last part would find this file and answer "inside", while one
    // followed as a path could answer "outside". The expected empty text rules out both.
    writeProductFile(u"EMHtr.ini"_s, "1.8.0=inside\n");

    EXPECT_EQ(codeNameFilePath(GetParam(), 0), QString());
    EXPECT_EQ(GetKodAd(GetParam(), u"1.8.0"_s, 0), QString());
}

// Either kind of slash, "..", a line break, a tab or a NUL in the brand is enough to get no path.
// The NUL is added as a QChar so that it becomes part of the string.
INSTANTIATE_TEST_SUITE_P(Brands, TraversalBrands,
                         ::testing::Values(u"../EMH"_s, u"..\\EMH"_s, u"sub/EMH"_s, u".."_s, u"EM\nH"_s,
                                           u"EMH\t"_s, u"EMH"_s + QChar(0)));

TEST_F(CodeNames, ChangedFileIsReloaded)
{
    writeProductFile(u"EMHtr.ini"_s, "1.8.0=eski\n");
    touch(u"EMHtr.ini"_s, QDateTime(QDate(2024, 1, 1), QTime(10, 0)));
    EXPECT_EQ(GetKodAd(u"EMH"_s, u"1.8.0"_s, 0), u"eski"_s);

    // "eski" and "yeni" both have four letters, so each file is 11 bytes long. With the same time
    // set again, the cache has nothing to tell them apart by.
    writeProductFile(u"EMHtr.ini"_s, "1.8.0=yeni\n");
    touch(u"EMHtr.ini"_s, QDateTime(QDate(2024, 1, 1), QTime(10, 0)));
    EXPECT_EQ(GetKodAd(u"EMH"_s, u"1.8.0"_s, 0), u"eski"_s) << "same time and size: the cache holds";

    touch(u"EMHtr.ini"_s, QDateTime(QDate(2024, 1, 1), QTime(10, 1)));
    EXPECT_EQ(GetKodAd(u"EMH"_s, u"1.8.0"_s, 0), u"yeni"_s);

    // This file is 16 bytes long instead of 11, so the size alone must cause the reload while the
    // time stays at 10:01.
    writeProductFile(u"EMHtr.ini"_s, "1.8.0=daha yeni\n");
    touch(u"EMHtr.ini"_s, QDateTime(QDate(2024, 1, 1), QTime(10, 1)));
    EXPECT_EQ(GetKodAd(u"EMH"_s, u"1.8.0"_s, 0), u"daha yeni"_s) << "same time, other size";
}

TEST_F(CodeNames, UnreadableFileFailsAndKeepsTheCache)
{
    const QString path = QDir(productPath()).filePath(u"EMHtr.ini"_s);
    writeProductFile(u"EMHtr.ini"_s, "1.8.0=eski\n");
    touch(u"EMHtr.ini"_s, QDateTime(QDate(2024, 1, 1), QTime(10, 0)));
    EXPECT_EQ(GetKodAd(u"EMH"_s, u"1.8.0"_s, 0), u"eski"_s);

    // A file that exists and opens but fails when it is read, whoever runs
    // the test (the superuser too): the memory of the process at address 0.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(u"/proc/self/mem"_s, path));
    EXPECT_THROW(GetKodAd(u"EMH"_s, u"1.8.0"_s, 0), std::runtime_error);

    // Removes the link and not what it points to. It has to go first, so that the next write makes
    // a regular file at this path.
    ASSERT_TRUE(QFile::remove(path));
    writeProductFile(u"EMHtr.ini"_s, "1.8.0=yeni\n");
    // The size equals that of the first version, but the time was left at the moment of writing
    // and differs from the one set in 2024. The earlier error must not stick to the path.
    EXPECT_EQ(GetKodAd(u"EMH"_s, u"1.8.0"_s, 0), u"yeni"_s);
}

TEST_F(CodeNames, RewriteWhileTwoThreadsLookUpGivesCompleteLists)
{
    // Two versions of different sizes, each naming every code.
    QByteArray first;
    QByteArray second;
    // Each line of the second version is five bytes longer, 1000 bytes in all, so a rewrite shows
    // in the size even when two writes share a timestamp.
    for (int i = 0; i < 200; ++i) {
        first += "1.8." + QByteArray::number(i) + "=bir\n";
        second += "1.8." + QByteArray::number(i) + "=iki uzun\n";
    }
    writeProductFile(u"EMHtr.ini"_s, first);

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<int> lookups{0};
    auto reader = [&] {
        int i = 0;
        // A reader goes on until the writer is done and the two readers together have made at
        // least 400 lookups, so a fast writer cannot end the test before they have done any work.
        while (!stop.load() || lookups.load() < 400) {
            const QString name = GetKodAd(u"EMH"_s, u"1.8."_s + QString::number(i++ % 200), 0);
            // An empty text or a "not defined" text would mean that a reader saw a missing or
            // partial list. It is counted here and checked after the join.
            if (name != u"bir" && name != u"iki uzun")
                ++bad;
            ++lookups;
        }
    };
    std::vector<std::thread> readers;
    readers.emplace_back(reader);
    readers.emplace_back(reader);
    // Keep ASSERT macros out of the test body between here and the join: returning early would
    // destroy running threads, which ends the process. Round 99 is odd, so the loop leaves the
    // first version in place.
    for (int round = 0; round < 100; ++round)
        writeProductFile(u"EMHtr.ini"_s, round % 2 == 0 ? second : first);
    stop = true;
    for (std::thread &t : readers)
        t.join();

    EXPECT_EQ(bad.load(), 0);
    writeProductFile(u"EMHtr.ini"_s, second);
    EXPECT_EQ(GetKodAd(u"EMH"_s, u"1.8.199"_s, 0), u"iki uzun"_s) << "the last version is seen";
}

} // namespace
