/*
 * Pins the parity helpers with bytes worked out by hand: counting one bits within a width, setting
 * bit 7 for even parity, and turning received bytes back into plain text. One loop also feeds what
 * AddParityBit returns into OddParity, for all 256 byte values. The last test takes a whole
 * request to its wire form and back.
 */
#include "util/parity.h"

#include <gtest/gtest.h>

TEST(Parity, OddParityMasksToTheGivenWidth)
{
    EXPECT_EQ(OddParity(0x07, 8), 1);
    EXPECT_EQ(OddParity(0x03, 8), 0);
    EXPECT_EQ(OddParity(0x1FF, 8), 0);   // only 0xFF is looked at
    EXPECT_EQ(OddParity(0x1FF, 16), 1);
    // Bit 32 lies outside the width, so a single one bit is left to count.
    EXPECT_EQ(OddParity(0x1'0000'0001ull, 32), 1);
    EXPECT_EQ(OddParity(0x1'0000'0001ull, 5), 0); // unmasked: two one bits
}

TEST(Parity, AddParityBitForcesEvenParityUnlessSevenBit)
{
    EXPECT_EQ(AddParityBit(QByteArray("\x06", 1), 8), QByteArray("\x06", 1));
    EXPECT_EQ(AddParityBit(QByteArray("\x01", 1), 8), QByteArray("\x81", 1));
    // The literal is split because \x01B0 would be read as one hex escape.
    EXPECT_EQ(AddParityBit(QByteArray("\x01" "B0" "\x03" "q", 5), 8),
              QByteArray("\x81" "B0" "\x03" "q", 5));
    EXPECT_EQ(AddParityBit(QByteArray("\x01\x15"), 7), QByteArray("\x01\x15"));
    // 300 bytes go in and 255 come out: the result is cut at that length.
    EXPECT_EQ(AddParityBit(QByteArray(300, 'A'), 8).size(), 255);
    for (int c = 0; c < 256; ++c) {
        const QByteArray one(1, static_cast<char>(c));
        EXPECT_EQ(OddParity(static_cast<std::uint8_t>(AddParityBit(one, 8).at(0)), 8), 0) << c;
    }
}

TEST(Parity, ReceivedTextLosesBitSevenAndMapsTheCrForms)
{
    EXPECT_EQ(CleanReceivedText(QString(QChar(0x8D)) + QChar(0x0A)), QStringLiteral("\r\n"));
    EXPECT_EQ(CleanReceivedText(QString(QChar(0xB1))), QStringLiteral("1"));
    // Clearing bit 7 alone would give '=' and '?', as wireBytesTo7Bit does below; the clean forms
    // give CR instead.
    EXPECT_EQ(CleanReceivedText(QString(QChar(0xBD)) + QChar(0xBF)), QStringLiteral("\r\r"));
    EXPECT_EQ(Strip7Bit(QString(QChar(0xE7))), QStringLiteral("g"));
    EXPECT_EQ(wireBytesToCleanText(QByteArray("\x8D\xBD\xBF\xB1\x84", 5)), QByteArray("\r\r\r1\x04"));
    EXPECT_EQ(wireBytesTo7Bit(QByteArray("\x8D\xBD\xBF\xB1", 4)), QByteArray("\r=?1"));
}

TEST(Parity, WireBytesOfASignOnRequest)
{
    // "/?123!" CR LF with even parity in bit 7, worked out bit by bit.
    const QByteArray wire = textToWireBytes(QByteArrayLiteral("/?123!\r\n"), 8);
    // '/' is 0x2F with five one bits, so it goes out as 0xAF; '?' has six and stays 0x3F.
    EXPECT_EQ(wire, QByteArray("\xAF\x3F\xB1\xB2\x33\x21\x8D\x0A", 8));
    EXPECT_EQ(textToWireBytes(wire, 7), QByteArray("/?123!\r\n"));
}
