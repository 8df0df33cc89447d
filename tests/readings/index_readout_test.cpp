// An index readout handed over raw is cleaned and split once, by whichever
// thread asks first; every user gets the same records.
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

} // namespace
