/*
 * Checks how a server address and an endpoint path become one URL, first with a table for
 * joinServerUrl and then for outboxPostUrl. The second function takes a path that may already be a
 * full address. For an ordinary server and path it has to agree with the first, so that a queued
 * post goes to the address first tried.
 */
#include "delivery/web/url_join.h"

#include <gtest/gtest.h>

namespace {

struct JoinCase
{
    const char *name;
    const char *base;
    const char *path;
    const char *expected;
};

void PrintTo(const JoinCase &c, std::ostream *out)
{
    *out << c.name;
}

class UrlJoinTest : public ::testing::TestWithParam<JoinCase>
{
};

TEST_P(UrlJoinTest, JoinsBaseAndPath)
{
    const JoinCase &c = GetParam();
    EXPECT_EQ(joinServerUrl(QString::fromUtf8(c.base), QString::fromUtf8(c.path)).toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlJoinTest,
    ::testing::Values(
        JoinCase{"Plain", "http://h:5000", "/api/delphi/reading", "http://h:5000/api/delphi/reading"},
        JoinCase{"TrailingSlashes", "http://h:5000//", "/api/delphi/reading", "http://h:5000/api/delphi/reading"},
        JoinCase{"ApiLevelNotDoubled", "  http://h/api/ ", "/api/delphi/reading", "http://h/api/delphi/reading"},
        JoinCase{"ApiLevelAnyCase", "http://h/API", "/Api/delphi/events", "http://h/API/delphi/events"},
        JoinCase{"OtherBaseKeepsPath", "http://h/apis", "/api/delphi/reading", "http://h/apis/api/delphi/reading"},
        JoinCase{"ApiBaseOtherPath", "http://h/api", "/apiv2/x", "http://h/api/apiv2/x"},
        JoinCase{"MissingLeadingSlash", "http://h", "api/delphi/health", "http://h/api/delphi/health"},
        JoinCase{"EmptyPath", "http://h/", "  ", "http://h/"},
        JoinCase{"PathTrimmed", "http://h", " /x ", "http://h/x"},
        JoinCase{"ControlCharactersTrimmed", "\thttp://h\x01\r\n", "\x02/x\x1f", "http://h/x"},
        JoinCase{"NoBreakSpaceIsNotABlank", "http://h", "/x\u00a0", "http://h/x\u00a0"}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(OutboxPostUrl, FullAddressWinsOverServer)
{
    EXPECT_EQ(outboxPostUrl(QStringLiteral("http://a"), QStringLiteral(" HTTPS://b/x ")), QStringLiteral("HTTPS://b/x"));
}

TEST(OutboxPostUrl, SameAddressAsTheFirstAttempt)
{
    EXPECT_EQ(outboxPostUrl(QStringLiteral("http://h/api"), QStringLiteral("/api/delphi/events")),
              joinServerUrl(QStringLiteral("http://h/api"), QStringLiteral("/api/delphi/events")));
    // The literal is checked too, since the comparison above would also hold if both functions
    // were wrong in the same way.
    EXPECT_EQ(outboxPostUrl(QStringLiteral("http://h/api"), QStringLiteral("/api/delphi/events")).toStdString(),
              "http://h/api/delphi/events");
}

TEST(OutboxPostUrl, NoServerLeavesThePathAlone)
{
    // A server of blanks counts as none, and the path is still trimmed.
    EXPECT_EQ(outboxPostUrl(QStringLiteral("  "), QStringLiteral(" /x ")), QStringLiteral("/x"));
    EXPECT_TRUE(outboxPostUrl(QString(), QString()).isEmpty());
}

} // namespace
