/*
 * Checks how report formulas such as "[12:c1] / [7:c1]" become SQL expressions. A formula must
 * pass a strict syntax check and its references must be in the report's list; otherwise the SQL is
 * empty. The tests also cover the list of references taken from a text, the variant that uses one
 * alias per meter, and GuardDivisions, which works on finished expression text. Expected SQL is
 * put together from term() and guarded(), so the tables show the structure around the references.
 */
#include "delivery/reports/rapor_formula.h"

#include <gtest/gtest.h>

namespace {

QString term(const char *alias, const char *column, int meter)
{
    // Takes the text from the code under test, so these tests fix where a term stands and not how
    // it is written.
    return RaporRefTerm(QLatin1String(alias), QLatin1String(column), meter);
}

// The guarded form of a reference term: its own parentheses become NULLIF's.
QString guarded(const char *alias, const char *column, int meter)
{
    const QString t = term(alias, column, meter);
    // Cuts off the first and last character, so "(X)" becomes "NULLIF(X, 0)". This holds only
    // while a term is wrapped in one pair of parentheses.
    return QStringLiteral("NULLIF(") + t.mid(1, t.size() - 2) + QStringLiteral(", 0)");
}

std::vector<TRaporRef> reportRefs()
{
    // Each pair of meter and column has its own alias here, so the two columns of meter 12 use m0
    // and m1. A reference outside this list can't be turned into SQL.
    return {{12, QStringLiteral("c1"), QStringLiteral("m0")},
            {12, QStringLiteral("c2"), QStringLiteral("m1")},
            {7, QStringLiteral("c1"), QStringLiteral("m2")}};
}

struct FormulaCase
{
    const char *name;
    const char *formula;
    QString expected; // empty: the formula fails the check
};

class FormulaToSqlTest : public ::testing::TestWithParam<FormulaCase>
{
};

TEST_P(FormulaToSqlTest, EmitsFromTheParseTreeOrRefuses)
{
    const FormulaCase &c = GetParam();
    const QString sql = FormulaToSql(QString::fromUtf8(c.formula), reportRefs());
    EXPECT_EQ(sql, c.expected) << c.formula;
    // The check and the SQL must agree for each row: an empty expected text means both that
    // nothing is emitted and that the check fails.
    EXPECT_EQ(RaporFormulaPassesCheck(QString::fromUtf8(c.formula)), !c.expected.isEmpty());
    // Whatever the formula, no comment opener can reach the statement and
    // the parentheses balance.
    EXPECT_FALSE(sql.contains(QLatin1String("--")));
    EXPECT_FALSE(sql.contains(QLatin1String("/*")));
    EXPECT_FALSE(sql.contains(u';'));
    EXPECT_EQ(sql.count(u'('), sql.count(u')'));
}

// Alias, column and meter must match the entries of reportRefs(), in the same order.
const QString t0 = term("m0", "c1", 12);
const QString t1 = term("m1", "c2", 12);
const QString t2 = term("m2", "c1", 7);

// Each operation gets its own parentheses, so "1 + 2 * 3" gives "(1 + (2 * 3))" and "1 - -1" gives
// "(1 - (-1))", where two minus signs never touch and start a comment. A divisor that is a
// reference or a group goes into NULLIF, which turns division by zero into NULL; a constant
// divisor stays bare. "1/3" keeps its integers, so SQL divides them as integers. Leading zeros are
// fine in a constant but not in a reference, and channel 33 is already out of range.
INSTANTIATE_TEST_SUITE_P(
    Formulas, FormulaToSqlTest,
    ::testing::Values(
        FormulaCase{"Sum", "[12:c1] + [12:c2]", u'(' + t0 + QStringLiteral(" + ") + t1 + u')'},
        FormulaCase{"NoBlanks", "[12:c1]+[12:c2]", u'(' + t0 + QStringLiteral(" + ") + t1 + u')'},
        FormulaCase{"ReferenceDivisorGuarded", "[12:c1] / [7:c1]",
                    u'(' + t0 + QStringLiteral(" / ") + guarded("m2", "c1", 7) + u')'},
        FormulaCase{"ConstantDivisorNotGuarded", "[12:c1] / 2", u'(' + t0 + QStringLiteral(" / 2)")},
        FormulaCase{"IntegerDivisionKept", "1/3", QStringLiteral("(1 / 3)")},
        FormulaCase{"DecimalConstant", "2.5 * [7:c1]", QStringLiteral("(2.5 * ") + t2 + u')'},
        FormulaCase{"UnaryMinus", "-[12:c1]", QStringLiteral("(-") + t0 + u')'},
        FormulaCase{"UnaryPlusDropped", "+[12:c1]", t0},
        FormulaCase{"DoubleMinusNeverTouches", "1 - -1", QStringLiteral("(1 - (-1))")},
        FormulaCase{"MinusMinusRef", "--[12:c1]", QStringLiteral("(-(-") + t0 + QStringLiteral("))")},
        FormulaCase{"PrecedenceKept", "1 + 2 * 3", QStringLiteral("(1 + (2 * 3))")},
        FormulaCase{"ParenthesisedDivisorGuarded", "([12:c1] - [7:c1]) / [12:c2] * 100",
                    QStringLiteral("(((") + t0 + QStringLiteral(" - ") + t2 + QStringLiteral(") / ")
                        + guarded("m1", "c2", 12) + QStringLiteral(") * 100)")},
        FormulaCase{"GroupDivisor", "1 / ([12:c1] + 1)",
                    QStringLiteral("(1 / NULLIF(") + t0 + QStringLiteral(" + 1, 0))")},
        FormulaCase{"LeadingZeroMeterNamesNoMeter", "[012:c1]", QString()},
        FormulaCase{"LeadingZeroChannelNamesNoChannel", "[12:c01]", QString()},
        FormulaCase{"ConstantWithLeadingZero", "007 * [7:c1]", QStringLiteral("(007 * ") + t2 + u')'},
        FormulaCase{"Statement", "1;DROP TABLE Meter", QString()},
        FormulaCase{"BracketInjection", "[1:c1) OR 1=1]", QString()},
        FormulaCase{"LineComment", "1 --", QString()},
        FormulaCase{"LineCommentAfterRef", "[12:c1] -- x", QString()},
        FormulaCase{"BlockComment", "/* */", QString()},
        FormulaCase{"BlockCommentInside", "1 /* x */ + 1", QString()},
        FormulaCase{"Letters", "abc", QString()},
        FormulaCase{"LetterAfterRef", "[12:c1] + x", QString()},
        FormulaCase{"UnicodeDigits", "\u0661\u0662 + 1", QString()},
        FormulaCase{"UnicodeDigitsInRef", "[\u0661:c1]", QString()},
        FormulaCase{"FullWidthDigit", "\uff11", QString()},
        FormulaCase{"UpperCaseColumn", "[12:C1]", QString()},
        FormulaCase{"QuoteInColumn", "[12:c1\"]", QString()},
        FormulaCase{"QuoteInFormula", "1'", QString()},
        FormulaCase{"MeterZero", "[0:c1]", QString()},
        FormulaCase{"ChannelZero", "[12:c0]", QString()},
        FormulaCase{"ChannelAboveTable", "[12:c33]", QString()},
        FormulaCase{"HugeMeter", "[99999999999:c1]", QString()},
        FormulaCase{"BlankInsideRef", "[12 :c1]", QString()},
        FormulaCase{"Unclosed", "[12:c1", QString()},
        FormulaCase{"ExtraBracket", "[12:c1]]", QString()},
        FormulaCase{"Empty", "", QString()},
        FormulaCase{"EmptyGroup", "()", QString()},
        FormulaCase{"DanglingOperator", "1 +", QString()},
        FormulaCase{"UnbalancedOpen", "(1 + 2", QString()},
        FormulaCase{"UnbalancedClose", "1 + 2)", QString()},
        FormulaCase{"TwoDots", "1..2", QString()},
        FormulaCase{"BareFraction", ".5", QString()},
        FormulaCase{"Tab", "1\t+ 1", QString()}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(RaporFormulaTest, NulCharacterFailsTheCheck)
{
    // Built piece by piece because the table holds C strings, which would end at the NUL.
    QString formula = QStringLiteral("[12:c");
    formula += QChar(u'\0');
    formula += QStringLiteral("1] + 1");
    EXPECT_FALSE(RaporFormulaPassesCheck(formula));
    EXPECT_TRUE(FormulaToSql(formula, reportRefs()).isEmpty());
}

TEST(RaporFormulaTest, DeepNestingIsRefusedNotACrash)
{
    // The parentheses balance and the content is valid, so only the depth can be the reason for
    // refusal. Parsing this by unlimited recursion could exhaust the stack.
    const QString formula = QString(100000, u'(') + u'1' + QString(100000, u')');
    EXPECT_FALSE(RaporFormulaPassesCheck(formula));
}

TEST(RaporFormulaTest, ReferencesAreDistinctInOrderOfFirstAppearance)
{
    // Four references are written and [7:c2] is there twice, so three remain: 7:c2, 5:c1 and 5:c3.
    // The meter list drops repeats as well and gives 7, 5.
    const std::vector<TRaporRef> refs = ParseRaporRefs(QStringLiteral("[7:c2] + [5:c1] * [7:c2] - [5:c3]"));
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[0].MeterId, 7);
    EXPECT_EQ(refs[0].ColName, QLatin1String("c2"));
    EXPECT_EQ(refs[1].MeterId, 5);
    EXPECT_EQ(refs[2].ColName, QLatin1String("c3"));
    EXPECT_EQ(RaporFormulMeterIds(QStringLiteral("[7:c2] + [5:c1] * [7:c2] - [5:c3]")), (QList<int>{7, 5}));
    // Unlike ParseRaporRefs, this function needs a formula that passes, so one stray letter
    // empties the list.
    EXPECT_TRUE(RaporFormulMeterIds(QStringLiteral("[7:c2] + x")).isEmpty()) << "fails the check";
    // The text's references are named whether or not the formula passes.
    const std::vector<TRaporRef> named = ParseRaporRefs(QStringLiteral("[7:c2] + x [x:c1] [05:C1] [7:c2"));
    // [7:c2] and [05:C1] are left. [x:c1] has no meter number, and the unclosed "[7:c2" adds
    // nothing new. The leading zero vanishes in the number 5, but the column keeps its upper case.
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[1].MeterId, 5);
    EXPECT_EQ(named[1].ColName, QLatin1String("C1"));
    EXPECT_TRUE(FormulaToSql(QStringLiteral("[99:c1]"), reportRefs()).isEmpty()) << "not in the report's list";
}

TEST(RaporFormulaTest, ReportTabSharesOneAliasPerMeter)
{
    // Aliases follow the position in the meter list, not in the formula: meter 9 is m0 and meter 5
    // is m1. Both columns of meter 5 share m1, unlike in reportRefs(). The division binds first
    // and gets the inner parentheses.
    const QString sql = RaporFormulToSQL(QStringLiteral("[5:c1] + [5:c2] / [9:c1]"), {9, 5});
    EXPECT_EQ(sql, QStringLiteral("(") + term("m1", "c1", 5) + QStringLiteral(" + (") + term("m1", "c2", 5)
                       + QStringLiteral(" / ") + guarded("m0", "c1", 9) + QStringLiteral("))"));
}

struct GuardCase
{
    const char *name;
    const char *expr;
    const char *expected;
};

class GuardDivisionsTest : public ::testing::TestWithParam<GuardCase>
{
};

TEST_P(GuardDivisionsTest, PlacesNullIf)
{
    EXPECT_EQ(GuardDivisions(QLatin1String(GetParam().expr)), QLatin1String(GetParam().expected));
}

// Only a parenthesised group right after a slash is wrapped, with the blanks before it kept. The
// group runs to its matching parenthesis, so "(b + (c))" is taken whole, and a division inside a
// wrapped group isn't wrapped again. In a chain each divisor gets its own NULLIF. If the closing
// parenthesis is missing, the group reaches to the end of the text and the output is balanced; a
// slash with nothing after it stays unchanged.
INSTANTIATE_TEST_SUITE_P(
    Placement, GuardDivisionsTest,
    ::testing::Values(GuardCase{"Group", "a / (b)", "a / NULLIF(b, 0)"},
                      GuardCase{"NoBlank", "a/(b)", "a/NULLIF(b, 0)"},
                      GuardCase{"BlanksKept", "a /  (b + (c))", "a /  NULLIF(b + (c), 0)"},
                      GuardCase{"Constant", "a / 2", "a / 2"},
                      GuardCase{"InnerNotGuardedAgain", "a / (b / (c))", "a / NULLIF(b / (c), 0)"},
                      GuardCase{"Chain", "(a) / (b) / (c)", "(a) / NULLIF(b, 0) / NULLIF(c, 0)"},
                      GuardCase{"MissingClose", "a / (b + (c)", "a / NULLIF(b + (c), 0)"},
                      GuardCase{"NoDivision", "(a * b)", "(a * b)"},
                      GuardCase{"TrailingSlash", "a /", "a /"}),
    [](const auto &p) { return std::string(p.param.name); });

} // namespace
