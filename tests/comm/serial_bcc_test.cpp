/*
 * Pins how a received meter frame is judged by its XOR check character, and which text the user
 * then gets. Parameterised cases feed whole frames to the readout or the profile check and compare
 * the verdict and the start of the text. Two plain tests fix the exact mismatch text and the
 * channel texts by language number.
 */
#include "comm/serial_bcc.h"
#include "comm/serial_kanal_texts.h"

#include <gtest/gtest.h>

namespace {

// The XOR skips the start character but takes in ETX, so framed must begin with the start byte
// itself; text ahead of it, as in TableGood, is joined on afterwards.
QByteArray withBcc(const QByteArray &framed)
{
    // framed runs from the start character through ETX.
    return framed + SerialBcc::xorBcc(framed.mid(1));
}

struct BccCase
{
    const char *name;
    QByteArray received;
    bool table;
    bool failed;
    // Only a prefix is compared, because the checks are also given the current time.
    const char *textStart;
};

class SerialBccTest : public ::testing::TestWithParam<BccCase> {};

} // namespace

TEST_P(SerialBccTest, ChecksFromTheStartCharacterThroughTheFirstEtx)
{
    const BccCase &c = GetParam();
    const QDateTime setUp = QDateTime::currentDateTime();
    const QString text = c.table ? SerialBcc::checkReadout(c.received, setUp) : SerialBcc::checkProfile(c.received, setUp);
    EXPECT_EQ(SerialBcc::failed(text), c.failed) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QString::fromLatin1(c.textStart))) << text.toStdString();
}

// Literals are split after an escape such as "\x02" because a following hex digit would be read as
// part of it. In ProfileWrong the bytes after the start character XOR to 0x34, so the received
// 0x01 is a mismatch rather than a framing error.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialBccTest,
    ::testing::Values(
        BccCase{"TableGood", QByteArray("/VLK5X\r\n") + withBcc("\x02" "0.0.0(1)\r\n!\r\n\x03"), true, false, "TS="},
        BccCase{"TableWrong", QByteArray("\x02" "0.0.0(1)\r\n!\r\n\x03" "Z"), true, true, "---- Readout BCC ERR ----"},
        BccCase{"TableNoCharacterAfterEtx", QByteArray("\x02" "0.0.0(1)\r\n!\r\n\x03"), true, true,
                "---- Readout BCC ERR (framing) ----"},
        BccCase{"TableNoStart", QByteArray("0.0.0(1)\x03" "A"), true, true, "---- Readout BCC ERR (framing) ----"},
        BccCase{"ProfileFromSub", withBcc("\x1a" "(P.01)(1)\r\n\x03"), false, false, "TS="},
        BccCase{"ProfileWrong", QByteArray("\x02(1)\r\n\x03" "\x01"), false, true, "----LP Readout BCC ERR ----"}),
    [](const ::testing::TestParamInfo<BccCase> &param) { return std::string(param.param.name); });

TEST(SerialBccTextTest, MismatchShowsTheCharactersThemselves)
{
    const QByteArray body("\x02" "A\x03");   // computed: 'A' ^ ETX = 'B'
    const QString text = SerialBcc::checkReadout(body + "Z", QDateTime::currentDateTime());
    EXPECT_EQ(text, QStringLiteral("---- Readout BCC ERR ----\r\nZ<>B\r\n----*----\r\n"));
}

TEST(SerialKanalTextTest, LanguagesAndMissingTexts)
{
    EXPECT_EQ(serialKanalText(SerialKanalText::PortOpened, 2), QStringLiteral("Kommunikationskanal geoffnet"));
    EXPECT_EQ(serialKanalText(SerialKanalText::RetryReading, 0), QStringLiteral("Okumayı Tekrarlayiniz"));
    // A text that a language lacks, and a language number outside the table, both come back empty.
    EXPECT_TRUE(serialKanalText(SerialKanalText::PasswordOk, 2).isEmpty());
    EXPECT_TRUE(serialKanalText(SerialKanalText::PortOpened, 3).isEmpty());
}
