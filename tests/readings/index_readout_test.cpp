// An index readout handed over raw is cleaned and split once, by whichever
// thread asks first; every user gets the same records.
#include "readings/readout_cleaning.h"
#include "readings/readout_records.h"

#include <gtest/gtest.h>

#include <QString>

#include <thread>

namespace {

const QString kReadout = QStringLiteral("/EMH5\\@01LZQJL0014F\r\n\x02") +
                         QStringLiteral("0.9.2(240315)\r\n1-0:1.8.0*03(001234.567*kWh)\r\nF.F(00)\r\n!\r\n\x03X");

TEST(IndexReadout, HoldsWhatCleaningAndSplittingMakeOfIt)
{
    const IndexReadout readout(kReadout);
    const TableReadout cleaned = cleanTableReadout(kReadout);
    const IndexRecords expected = splitIndexRecords(cleaned.lines);
    const IndexReadout::Parts &parts = readout.parts();
    EXPECT_EQ(parts.brand, cleaned.brand);
    ASSERT_EQ(parts.records.size(), expected.size());
    ASSERT_FALSE(parts.records.isEmpty());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(parts.records[i].parts.A, expected[i].parts.A);
        EXPECT_EQ(parts.records[i].parts.B, expected[i].parts.B);
        EXPECT_EQ(parts.records[i].hasValue, expected[i].hasValue);
    }
}

TEST(IndexReadout, TwoThreadsGetTheSameRecords)
{
    const IndexReadout readout(kReadout);
    const IndexReadout::Parts *seen[2] = {nullptr, nullptr};
    std::thread sheet([&] { seen[0] = &readout.parts(); });
    std::thread writer([&] { seen[1] = &readout.parts(); });
    sheet.join();
    writer.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0]->records.constData(), readout.parts().records.constData()) << "split once, not per user";
}

// The records point into the text they were split from and carry it: they
// stay whole when the readout and the lines they came from are gone.
TEST(IndexReadout, RecordsOutliveTheirReadoutAndLines)
{
    IndexRecords kept;
    {
        const IndexReadout readout(QString(kReadout).append(QStringLiteral(" ")));
        kept = readout.parts().records;
    }
    ASSERT_EQ(kept.size(), 3);
    EXPECT_EQ(kept[1].parts.A, QStringLiteral("1-0:1.8.0*03"));
    EXPECT_EQ(kept[1].parts.B1, QStringLiteral("001234.567"));
    kept = splitIndexRecords({QStringLiteral("1.8.0(5*kWh)"), QStringLiteral("F.F(00)")});
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].parts.B2, QStringLiteral("kWh"));
    EXPECT_EQ(kept[1].parts.A, QStringLiteral("F.F"));
}

// A SUB stands for STX: it opens a data frame. One inside a frame that has
// not ended opens another: what stood before it was no whole frame (an STX
// of line noise before the meter's own), so the records are those of the
// frame it opens, read from the raw text and as cleaning the lines gives them.
TEST(IndexReadout, SubInTheBlockOpensTheFrameAgain)
{
    const QString raw = QStringLiteral("/EMH5\r\n\x1A") + QStringLiteral("1.8.0(1\x1A") +
                        QStringLiteral("2.8.0(2)\r\nC.1.0(7)\r\n!\r\n\x03X");
    const IndexReadout readout(raw);
    const IndexRecords &records = readout.parts().records;
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].parts.B, QStringLiteral("2"));
    EXPECT_EQ(records[1].parts.B, QStringLiteral("7"));
    EXPECT_EQ(cleanReadoutLines(raw), (QStringList{QStringLiteral("2.8.0(2)"), QStringLiteral("C.1.0(7)")}));
}

} // namespace
