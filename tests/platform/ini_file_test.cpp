/*
 * Checks IniFile against real files in a temporary folder: a test puts down exact bytes, opens
 * them with an IniFile, and looks at what the readers return or at what a write leaves on disk.
 * After a write the result is taken from a fresh IniFile or from the file itself, so it is the
 * stored file that counts and not what the first object remembers. One group of tests fixes how
 * sections, keys and numbers are understood, the other how the encoding is recognised, kept, or
 * makes a write fail.
 */
#include "platform/ini_file.h"
#include "platform/text_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The name is the same on each call, so a second call with the same folder replaces the first
// file; an IniFile has to be made and used before that. The file is opened without text
// translation, so line ends reach the disk as given, and it is closed on return.
QString writeRaw(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("Mail.ini"));
    QFile file(path);
    // ASSERT_TRUE cannot stand here, since it returns without a value and this function returns a
    // path.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace

// Section and key names match whatever their case. Only the first "=" divides a line, so the
// address keeps its "x=y"; blanks around a value are dropped, while a pair of quotes is removed
// and the blanks inside it stay.
TEST(IniFile, ReadsLikeTheWindowsProfileFunctions)
{
    QTemporaryDir dir;
    const QString path = writeRaw(dir, "; comment\r\n[Web]\r\n  WebServerUrl =  http://h:5000/x=y  \r\n"
                                       "WebEtkin=0\r\nwebetkin=1\r\nQuoted=\"  a b \"\r\n[smtp]\r\nHost=mail\r\n");
    const IniFile ini(path);
    EXPECT_EQ(ini.readString(QStringLiteral("WEB"), QStringLiteral("webserverurl"), QString()),
              QStringLiteral("http://h:5000/x=y"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("Web"), QStringLiteral("WebEtkin"), 7), 0) << "first key wins";
    EXPECT_EQ(ini.readString(QStringLiteral("Web"), QStringLiteral("Quoted"), QString()), QStringLiteral("  a b "));
    EXPECT_EQ(ini.readString(QStringLiteral("Smtp"), QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
    // Names come back in file order and in the file's own spelling, not in that of the lookups
    // above.
    EXPECT_EQ(ini.sectionNames(), (QStringList{QStringLiteral("Web"), QStringLiteral("smtp")}));
}

// Where a default could hide the result, it is chosen to be the opposite of what the text says:
// DollarZero is asked with true, so false can only come from reading "$0". Word is asked with both
// defaults and must return each.
TEST(IniFile, BooleansAreIntegers)
{
    QTemporaryDir dir;
    const QString path = writeRaw(dir, "[S]\nOne=1\nZero=0\nWord=True\nHex=0x10\nDollarZero=$0\nDollarHex=$1F\nSigned=-3\nFraction=1.5\nEmpty=\n");
    const IniFile ini(path);
    const QString s = QStringLiteral("S");
    EXPECT_TRUE(ini.readBool(s, QStringLiteral("One"), false));
    EXPECT_FALSE(ini.readBool(s, QStringLiteral("Zero"), true));
    EXPECT_FALSE(ini.readBool(s, QStringLiteral("Word"), false)) << "not an integer: the default";
    EXPECT_TRUE(ini.readBool(s, QStringLiteral("Word"), true));
    EXPECT_EQ(ini.readInteger(s, QStringLiteral("Hex"), 0), 16);
    EXPECT_FALSE(ini.readBool(s, QStringLiteral("DollarZero"), true)) << "\"$\" hexadecimal is a number";
    // 1 * 16 + 15 = 31.
    EXPECT_EQ(ini.readInteger(s, QStringLiteral("DollarHex"), 0), 31);
    EXPECT_EQ(ini.readInteger(s, QStringLiteral("Signed"), 0), -3);
    // A fraction is not cut down to 1: the whole text must be an integer, or the default is
    // returned. The empty value below is treated the same way.
    EXPECT_EQ(ini.readInteger(s, QStringLiteral("Fraction"), 7), 7);
    EXPECT_TRUE(ini.readBool(s, QStringLiteral("Empty"), true));
    EXPECT_TRUE(ini.readBool(s, QStringLiteral("Absent"), true));
}

TEST(IniFile, DecodesByteOrderMarksAndWindows1254)
{
    QTemporaryDir dir;
    const QString expected = QStringLiteral("[T]\r\nAd=Şğİı\r\n");
    QByteArray utf16("\xFF\xFE");
    // Low byte first, to agree with the mark FF FE: Ş is U+015E and is written as 5E 01.
    for (QChar c : expected) {
        utf16.append(static_cast<char>(c.unicode() & 0xFF));
        utf16.append(static_cast<char>(c.unicode() >> 8));
    }
    EXPECT_EQ(IniFile(writeRaw(dir, utf16)).readString(QStringLiteral("T"), QStringLiteral("Ad"), QString()),
              QStringLiteral("Şğİı"));
    // Without a mark the bytes are read as Windows-1254, where DE F0 DD FD are the four letters,
    // one byte each.
    EXPECT_EQ(IniFile(writeRaw(dir, "[T]\r\nAd=\xDE\xF0\xDD\xFD\r\n")).readString(QStringLiteral("T"), QStringLiteral("Ad"), QString()),
              QStringLiteral("Şğİı"));
    // C5 9E is Ş in UTF-8. If the mark were ignored, the two bytes would come out as two
    // Windows-1254 characters.
    EXPECT_EQ(IniFile(writeRaw(dir, "\xEF\xBB\xBF[T]\r\nAd=\xC5\x9E\r\n")).readString(QStringLiteral("T"), QStringLiteral("Ad"), QString()),
              QStringLiteral("Ş"));
}

TEST(IniFile, WritesKeepCommentsAndOrderAndReadBackUnchanged)
{
    QTemporaryDir dir;
    const QString path = writeRaw(dir, "; keep me\r\n[Smtp]\r\nHost=a\r\n\r\n[SMSSrv]\r\nUser=u\r\n[Web]\r\nWebEtkin=1\r\n");
    {
        // The first write finds the key despite its case and replaces the line in place with the
        // caller's spelling, while the header stays [Smtp]. Port goes after the last key, ahead of
        // the blank line, and that blank line survives the erasing of the next section. A section
        // not yet there is added at the end, and true is stored as 1.
        IniFile ini(path);
        ini.writeString(QStringLiteral("smtp"), QStringLiteral("HOST"), QStringLiteral("b"));
        ini.writeString(QStringLiteral("Smtp"), QStringLiteral("Port"), QStringLiteral("25"));
        ini.eraseSection(QStringLiteral("smssrv"));
        ini.writeBool(QStringLiteral("New"), QStringLiteral("Flag"), true);
        ini.writeString(QStringLiteral("New"), QStringLiteral("Ad"), QStringLiteral("Ölçüm"));
    }
    const QString text = readTextFile(path);
    EXPECT_EQ(text, QStringLiteral("; keep me\r\n[Smtp]\r\nHOST=b\r\nPort=25\r\n\r\n[Web]\r\nWebEtkin=1\r\n"
                                   "[New]\r\nFlag=1\r\nAd=Ölçüm\r\n"));
    const IniFile again(path);
    EXPECT_FALSE(again.sectionExists(QStringLiteral("SMSSrv")));
    EXPECT_EQ(again.readString(QStringLiteral("new"), QStringLiteral("ad"), QString()), QStringLiteral("Ölçüm"));
}

TEST(IniFile, MissingFileReadsEmptyAndFirstWriteCreatesIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("none.ini"));
    // A file that is not there is no error when opened. It is on disk once the write returns: the
    // second object below reads 42 while the first still exists.
    IniFile ini(path);
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("A")));
    ini.writeInteger(QStringLiteral("A"), QStringLiteral("N"), 42);
    EXPECT_EQ(IniFile(path).readInteger(QStringLiteral("A"), QStringLiteral("N"), 0), 42);
}

// Files whose bytes do not all decode in the encoding their byte-order mark
// names. They are read as well as they go, and never written back.
struct UndecodableCase
{
    const char *name;
    // Each case needs a readable [Web] section, because the test first asks for it and then tries
    // to change it.
    QByteArray bytes;
};

void PrintTo(const UndecodableCase &c, std::ostream *out)
{
    *out << c.name;
}

class IniFileUndecodable : public ::testing::TestWithParam<UndecodableCase>
{
};

TEST_P(IniFileUndecodable, IsReadButNeverRewritten)
{
    QTemporaryDir dir;
    const QString path = writeRaw(dir, GetParam().bytes);
    IniFile ini(path);
    EXPECT_TRUE(ini.sectionExists(QStringLiteral("Web")));
    // FAIL leaves the test by returning, not by throwing, so the handler below sees only what
    // writeString throws. The message must hold the path, so that the user can tell which file was
    // refused.
    try {
        ini.writeString(QStringLiteral("Web"), QStringLiteral("WebEtkin"), QStringLiteral("0"));
        FAIL() << "a file that does not decode cleanly must not be rewritten";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find(path.toStdString()), std::string::npos) << error.what();
    }
    // Erasing is refused as well, on the same object and after a write that already failed.
    EXPECT_THROW(ini.eraseSection(QStringLiteral("Web")), std::runtime_error);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), GetParam().bytes) << "the file is left as it was";
}

// Works on single code units and does not check pairs, so a lone surrogate passes through: U+D83D
// becomes 3D D8. An encoder that validates its input could not produce such a file.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

// The first case holds half of a surrogate pair, the second ends in the middle of a two-byte unit,
// and in the third C5 announces a second byte but a line end follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileUndecodable,
    ::testing::Values(
        UndecodableCase{"Utf16UnpairedSurrogateInASectionName",
                        utf16le(QStringLiteral("[Web]\r\nWebEtkin=1\r\n[S") + QChar(0xD83D) + QStringLiteral("]\r\nA=1\r\n"))},
        UndecodableCase{"Utf16OddByteCount", utf16le(QStringLiteral("[Web]\r\nWebEtkin=1\r\n")) + QByteArray("\x41", 1)},
        UndecodableCase{"Utf8BrokenSequence", QByteArray("\xEF\xBB\xBF[Web]\r\nWebEtkin=1\r\nAd=\xC5\r\n")},
        UndecodableCase{"Windows1254WithBinaryControls",
                        QByteArray("[Web]\r\nWebEtkin=1\r\n\x00\x07\xDE\x1B\x9F\r\n", 23)}),
    [](const ::testing::TestParamInfo<UndecodableCase> &p) { return std::string(p.param.name); });

TEST(IniFile, PairedSurrogatesAndWindows1254ControlsAreCleanAndRewritten)
{
    QTemporaryDir dir;
    // U+1F50C, in UTF-16 the pair D83D DD0C. Its first half alone is what makes a file above
    // undecodable; together they are one character, and the write must go through.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\x8C");
    const QString path = writeRaw(dir, utf16le(QStringLiteral("[Web]\r\nAd=") + emoji + QStringLiteral("\r\n")));
    IniFile(path).writeString(QStringLiteral("Web"), QStringLiteral("WebEtkin"), QStringLiteral("1"));
    EXPECT_EQ(IniFile(path).readString(QStringLiteral("Web"), QStringLiteral("Ad"), QString()), emoji);

    // This replaces the UTF-16 file, which has the same name. Byte 81 has no letter in
    // Windows-1254 but is kept as U+0081, so it does not block a write.
    const QString legacy = writeRaw(dir, "[Web]\r\nAd=\x81\xDE\r\n");
    IniFile(legacy).writeString(QStringLiteral("Web"), QStringLiteral("WebEtkin"), QStringLiteral("1"));
    EXPECT_EQ(IniFile(legacy).readString(QStringLiteral("Web"), QStringLiteral("Ad"), QString()),
              QString(QChar(0x81)) + QStringLiteral("Ş"));
}

TEST(IniFile, AWriteKeepsTheFileEncodingAndFallsBackToUtf8OnlyForALostCharacter)
{
    QTemporaryDir dir;
    const auto bytesOf = [](const QString &path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    const QString legacy = writeRaw(dir, "[T]\r\nAd=\xDE\xF0\r\n");
    IniFile(legacy).writeString(QStringLiteral("T"), QStringLiteral("Yer"), QStringLiteral("Ölçü"));
    // Ö, ç and ü are one byte each in Windows-1254. The old line keeps its bytes and no mark is
    // added.
    EXPECT_EQ(bytesOf(legacy), QByteArray("[T]\r\nAd=\xDE\xF0\r\nYer=\xD6l\xE7\xFC\r\n"));

    // A name of its own, because writeRaw would overwrite the legacy file, which is needed again
    // at the end.
    const QString wide = dir.filePath(QStringLiteral("wide.ini"));
    {
        QFile file(wide);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(utf16le(QStringLiteral("[T]\r\n")));
    }
    IniFile(wide).writeString(QStringLiteral("T"), QStringLiteral("Ad"), QStringLiteral("Ş"));
    EXPECT_EQ(bytesOf(wide), utf16le(QStringLiteral("[T]\r\nAd=Ş\r\n")));

    // A character Windows-1254 lacks: the file becomes UTF-8 rather than lose it.
    IniFile(legacy).writeString(QStringLiteral("T"), QStringLiteral("Ad"), QString::fromUtf8("Жş"));
    // The mark has to be there: without it the next reading would take the UTF-8 bytes for
    // Windows-1254. The value written earlier, Yer, must survive the change of encoding too.
    EXPECT_TRUE(bytesOf(legacy).startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(IniFile(legacy).readString(QStringLiteral("T"), QStringLiteral("Ad"), QString()), QString::fromUtf8("Жş"));
    EXPECT_EQ(IniFile(legacy).readString(QStringLiteral("T"), QStringLiteral("Yer"), QString()), QStringLiteral("Ölçü"));
}
