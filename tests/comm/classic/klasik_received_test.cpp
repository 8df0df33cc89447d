#include "comm/classic/klasik_received.h"

#include <gtest/gtest.h>

// The received text is held once; its 7-bit form is a part of it unless the
// socket delivered a byte that the two forms read differently.

TEST(KlasikReceived, SerialSevenBitFormIsTheTextSinceTheLastCommand)
{
    KlasikReceived r;
    EXPECT_EQ(r.append(QByteArrayLiteral("/VLK5\r\n"), false), QByteArrayView("/VLK5\r\n"));
    EXPECT_EQ(r.sevenBit(), QByteArrayView("/VLK5\r\n"));
    r.restartSevenBit();
    EXPECT_TRUE(r.sevenBit().isEmpty());
    r.append(QByteArrayLiteral("\x02P.01(1)\r\n\x03"), false);
    EXPECT_EQ(r.text(), QByteArrayLiteral("/VLK5\r\n\x02P.01(1)\r\n\x03"));
    EXPECT_EQ(r.sevenBit(), QByteArrayView("\x02P.01(1)\r\n\x03"));
    r.clear();
    EXPECT_TRUE(r.text().isEmpty());
    EXPECT_TRUE(r.sevenBit().isEmpty());
}

TEST(KlasikReceived, SocketBytesLoseBitSevenInBothForms)
{
    KlasikReceived r;
    // "(1)" CR with even parity: "(" 0x28, "1" 0xB1, ")" 0xA9, CR 0x8D.
    EXPECT_EQ(r.append(QByteArray::fromHex("28b1a98d0a"), true), QByteArrayView("(1)\r\n"));
    EXPECT_EQ(r.text(), QByteArrayLiteral("(1)\r\n"));
    EXPECT_EQ(r.sevenBit(), QByteArrayView("(1)\r\n"));
}

TEST(KlasikReceived, EqualsSignWithParityIsCrInTheTextAndStaysInTheSevenBitForm)
{
    KlasikReceived r;
    r.append(QByteArrayLiteral("/VLK5\r\n"), true);
    r.restartSevenBit();
    r.append(QByteArrayLiteral("\x02" "A"), true);
    r.append(QByteArray::fromHex("bd42bf"), true); // "=" with parity, "B", 0xBF
    r.append(QByteArrayLiteral("C\x03"), true);
    EXPECT_EQ(r.text(), QByteArrayLiteral("/VLK5\r\n\x02" "A\rB\rC\x03"));
    EXPECT_EQ(r.sevenBit(), QByteArrayView("\x02" "A=B?C\x03"));
    // The next command: the two forms agree again.
    r.restartSevenBit();
    r.append(QByteArrayLiteral("D"), true);
    EXPECT_EQ(r.sevenBit(), QByteArrayView("D"));
    EXPECT_EQ(r.text(), QByteArrayLiteral("/VLK5\r\n\x02" "A\rB\rC\x03" "D"));
}

// After the identification the 7-bit form begins at the data: the noise and
// the identification line before it leave the stored text as they came.
TEST(KlasikReceived, SevenBitFormLosesWhatCameUpToTheIdentificationsEnd)
{
    KlasikReceived serial;
    serial.append(QByteArrayLiteral("\x02/VLK5\r\n"), false);
    serial.dropSevenBitFront(8);
    EXPECT_TRUE(serial.sevenBit().isEmpty());
    serial.append(QByteArrayLiteral("\x02" "1.8.0(1)\r\n!\r\n\x03"), false);
    EXPECT_EQ(serial.sevenBit(), QByteArrayView("\x02" "1.8.0(1)\r\n!\r\n\x03"));
    EXPECT_EQ(serial.text(), QByteArrayLiteral("\x02/VLK5\r\n\x02" "1.8.0(1)\r\n!\r\n\x03"));

    // On the socket, also when the two forms went apart before.
    KlasikReceived socket;
    socket.append(QByteArray::fromHex("bd02") + QByteArrayLiteral("/VLK5\r\nA"), true);
    ASSERT_EQ(socket.sevenBit(), QByteArrayView("=\x02/VLK5\r\nA"));
    socket.dropSevenBitFront(9);
    EXPECT_EQ(socket.sevenBit(), QByteArrayView("A"));
    socket.append(QByteArrayLiteral("B"), true);
    EXPECT_EQ(socket.sevenBit(), QByteArrayView("AB"));
    EXPECT_EQ(socket.text(), QByteArrayLiteral("\r\x02/VLK5\r\nAB"));
    // More than it holds leaves it empty.
    socket.dropSevenBitFront(100);
    EXPECT_TRUE(socket.sevenBit().isEmpty());
}
