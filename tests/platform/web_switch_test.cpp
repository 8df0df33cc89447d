/*
 * Checks what decides whether the web is on: the registry value first, then the Web section of a
 * Mail.ini beside the program, then one in the product folder, and on if none of them settles it.
 * A table covers that order and the accepted texts, and two further tests cover how the file is
 * found and how its edits are noticed. The registry text and both folders are passed in, so each
 * test works on its own temporary files.
 */
#include "platform/ini_file.h"
#include "platform/mail_ini.h"
#include "platform/web_switch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct WebSwitchCase
{
    const char *name;
    const char *registryValue;
    const char *besideProgram;  // section Web of a Mail.ini beside the program, or nullptr
    const char *inProductFolder; // the same in the product folder
    bool expected;
};

class WebSwitch : public ::testing::TestWithParam<WebSwitchCase>
{
};

// Takes pairs split by semicolons: "WebPostEtkin=0;WebEtkin=1" writes two keys. With nullptr
// neither file nor folder is made, which is another case than a file that lacks the key.
void writeWebSection(const QString &folder, const char *lines)
{
    if (!lines)
        return;
    QDir().mkpath(folder);
    IniFile ini(folder + QStringLiteral("/Mail.ini"));
    // Puts another section into the file, so the reader has to pick out Web.
    ini.writeString(QStringLiteral("Smtp"), QStringLiteral("Host"), QStringLiteral("x"));
    for (const QString &line : QString::fromLatin1(lines).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Each pair needs exactly one "=", because only the parts before and after the first are
        // used.
        const QStringList parts = line.split(QLatin1Char('='));
        ini.writeString(QStringLiteral("Web"), parts[0], parts[1]);
    }
}

} // namespace

TEST_P(WebSwitch, Decides)
{
    const WebSwitchCase &c = GetParam();
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("bin"));
    const QString product = dir.filePath(QStringLiteral("docs/Vemra-Lok"));
    writeWebSection(program, c.besideProgram);
    writeWebSection(product, c.inProductFolder);
    EXPECT_EQ(isWebEnabledWith(QLatin1String(c.registryValue), program, product), c.expected);
}

// A registry value outranks the files: "false" stands against WebEtkin=1. WebPostEtkin=0 alone
// turns the web off, but WebEtkin=1 beside it turns it on again. WebEtkin=True is no integer and
// leaves the web on.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebSwitch,
    ::testing::Values(
        WebSwitchCase{"NothingAnywhere", "", nullptr, nullptr, true},
        WebSwitchCase{"YesWithBlanks", "  yes ", nullptr, nullptr, true},
        WebSwitchCase{"RegistryOn", "On", nullptr, "WebEtkin=1", true},
        WebSwitchCase{"RegistryZero", "0", nullptr, nullptr, false},
        WebSwitchCase{"RegistryNo", "no", nullptr, nullptr, false},
        WebSwitchCase{"RegistryFalse", "false", nullptr, "WebEtkin=1", false},
        WebSwitchCase{"ProgramFolderWins", "", "WebEtkin=0", "WebEtkin=1", false},
        WebSwitchCase{"ProductFolderOff", "", nullptr, "WebEtkin=0", false},
        WebSwitchCase{"PostSwitchOff", "", nullptr, "WebPostEtkin=0", false},
        WebSwitchCase{"WebEtkinDecides", "", nullptr, "WebPostEtkin=0;WebEtkin=1", true},
        WebSwitchCase{"NeitherKey", "", nullptr, "WebServerUrl=http://h", true},
        WebSwitchCase{"NotAnInteger", "", nullptr, "WebEtkin=True", true}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(WebSwitch, FindsAMailIniWhateverTheCaseOfItsName)
{
    QTemporaryDir root;
    const QString program = root.filePath(QStringLiteral("program"));
    const QString product = root.filePath(QStringLiteral("product"));
    QDir().mkpath(program);
    QDir().mkpath(product);
    // Where the file system tells upper from lower case, opening the fixed name "Mail.ini" would
    // miss this file.
    IniFile(product + QStringLiteral("/mail.INI")).writeString(QStringLiteral("Web"), QStringLiteral("WebEtkin"),
                                                               QStringLiteral("0"));

    // The path comes back as the name is spelled on disk. The program folder is searched first,
    // and as it is empty the search goes on to the product folder.
    EXPECT_EQ(findMailIniIn(program, product, MailIniSearch::ProgramFolderFirst), product + QStringLiteral("/mail.INI"));
    // A file that was not found would leave the web on, so false proves that its 0 was read.
    EXPECT_FALSE(isWebEnabledWith(QString(), program, product));
}

// The switch is kept between calls; an operator's edit of the file is seen
// at the next call, even one of the same size whose old modification time
// was put back.
TEST(WebSwitch, SeesAnEditOfAMailIniItHasAlreadyRead)
{
    QTemporaryDir root;
    const QString program = root.filePath(QStringLiteral("program"));
    const QString product = root.filePath(QStringLiteral("product"));
    QDir().mkpath(program);
    QDir().mkpath(product);
    const QString path = product + QStringLiteral("/Mail.ini");
    // One fixed time for all versions. They differ in a single digit, so neither time nor size
    // tells them apart.
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
    // Writes the bytes with QFile and not through IniFile, as a change from outside the program
    // would come.
    auto writeSwitch = [&](const char *value) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[Web]\r\nWebEtkin=") + value + "\r\n");
        file.close();
        // An editor that keeps the file's old modification time.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The time is set once the text is written and closed, since a later write would move it
        // forward again.
        ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        file.close();
        // Past the moment within which a freshly changed file is not kept.
        QThread::msleep(150);
    };

    writeSwitch("0");
    EXPECT_FALSE(isWebEnabledWith(QString(), program, product));
    // The file has not changed, so an answer kept from the first call has to agree with it.
    EXPECT_FALSE(isWebEnabledWith(QString(), program, product));
    writeSwitch("1");
    EXPECT_TRUE(isWebEnabledWith(QString(), program, product));
    writeSwitch("0");
    EXPECT_FALSE(isWebEnabledWith(QString(), program, product));
    // The last answer was off; without the file the default has to return, so a kept answer must
    // not outlive its file.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(isWebEnabledWith(QString(), program, product));
}
