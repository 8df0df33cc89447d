/*
 * Parses report formulas over meter channels and turns them into SQL expressions.
 * RaporFormulaParser reads the text by recursive descent into a node list and a list of distinct
 * references, which together form a RaporFormula. The two SQL functions walk that result through
 * emit, replace each reference with a RaporRefTerm and pass the text to GuardDivisions. They
 * differ in where the table alias comes from: the caller's reference list or the position of the
 * meter in an id list. ParseRaporRefs stands apart as a looser scan that does not need a valid
 * formula.
 */
#include "delivery/reports/rapor_formula.h"

#include <algorithm>
#include <limits>

namespace {

// The highest channel column of any data table (MeterDataExt has c1 to c32).
constexpr int kMaxChannel = 32;

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

// Reads a formula by this grammar (blanks between tokens are skipped):
//   expr    := term (("+" | "-") term)*
//   term    := unary (("*" | "/") unary)*
//   unary   := ("+" | "-") unary | primary
//   primary := number | reference | "(" expr ")"
//   number  := digit+ ("." digit+)?
//   reference := "[" digit+ ":" "c" digit+ "]", the meter id above 0 and the
//               channel from 1 to 32, neither written with a leading zero
// Digits are the ASCII digits only.
class RaporFormulaParser
{
public:
    explicit RaporFormulaParser(const QString &text)
        : m_text(text)
    {
    }

    // Meant for one call per parser, because position, depth and failure flag are not reset. The
    // parse functions write nodes and references into the local result through m_out.
    RaporFormula run()
    {
        RaporFormula result;
        m_out = &result;
        // Bounded depth keeps a hostile formula of a million "(" from
        // exhausting the stack.
        const int root = parseExpr();
        skipBlanks();
        // Text left after a complete expression is an error too: "1 2" stops at the "2" and is
        // refused. A fresh object is returned so that nodes from a partial parse do not leak out.
        if (root < 0 || m_failed || m_pos != m_text.size())
            return RaporFormula();
        result.m_root = root;
        result.m_valid = true;
        return result;
    }

private:
    using Kind = RaporFormula::Node::Kind;
    // Counts open parseExpr and parseUnary calls together. A parenthesis costs two levels and the
    // innermost operand two more, so 99 nested pairs use exactly 200 levels and parse, while 100
    // fail.
    static constexpr int kMaxDepth = 200;

    void skipBlanks()
    {
        // Only the space character counts as blank; a tab or line break makes the formula invalid.
        while (m_pos < m_text.size() && m_text[m_pos] == u' ')
            ++m_pos;
    }

    // Leaves the position on the matched character, which lets the callers read the operator with
    // m_text[m_pos++] straight afterwards.
    bool peek(char16_t c)
    {
        skipBlanks();
        return m_pos < m_text.size() && m_text[m_pos] == c;
    }

    // Returns -1 so that a parse function can fail and return in one statement. Callers test for a
    // negative index and stop. The depth counter is not restored on this path, which does no harm
    // because a failed parse is thrown away.
    int fail()
    {
        m_failed = true;
        return -1;
    }

    // Nodes refer to each other by index because the vector may move its elements as it grows.
    // Operands are added before their operator, so child indexes are smaller than the parent's.
    int add(RaporFormula::Node node)
    {
        m_out->m_nodes.push_back(std::move(node));
        return static_cast<int>(m_out->m_nodes.size()) - 1;
    }

    int binary(Kind kind, int left, int right)
    {
        RaporFormula::Node node;
        node.kind = kind;
        node.left = left;
        node.right = right;
        return add(node);
    }

    int parseExpr()
    {
        if (++m_depth > kMaxDepth)
            return fail();
        int left = parseTerm();
        // The loop makes operators of equal rank group from the left: "8-3-2" becomes (8-3)-2.
        // parseTerm does the same for "*" and "/", and being called from here gives those the
        // higher rank.
        while (left >= 0 && (peek(u'+') || peek(u'-'))) {
            const Kind kind = m_text[m_pos++] == u'+' ? Kind::Add : Kind::Sub;
            const int right = parseTerm();
            left = right < 0 ? fail() : binary(kind, left, right);
        }
        --m_depth;
        return left;
    }

    // Needs no depth count of its own, since it can recurse only through parseUnary, which has
    // one.
    int parseTerm()
    {
        int left = parseUnary();
        while (left >= 0 && (peek(u'*') || peek(u'/'))) {
            const Kind kind = m_text[m_pos++] == u'*' ? Kind::Mul : Kind::Div;
            const int right = parseUnary();
            left = right < 0 ? fail() : binary(kind, left, right);
        }
        return left;
    }

    // A sign binds tighter than "*", so "-2*3" is read as (-2)*3, and "2*-3" is allowed. A plus
    // sign leaves no node behind.
    int parseUnary()
    {
        if (++m_depth > kMaxDepth)
            return fail();
        int result;
        if (peek(u'+')) {
            ++m_pos;
            result = parseUnary();
        } else if (peek(u'-')) {
            ++m_pos;
            const int operand = parseUnary();
            // Negation has one operand; -1 marks the unused right side.
            result = operand < 0 ? fail() : binary(Kind::Neg, operand, -1);
        } else {
            result = parsePrimary();
        }
        --m_depth;
        return result;
    }

    int parsePrimary()
    {
        skipBlanks();
        if (m_pos >= m_text.size())
            return fail();
        const QChar c = m_text[m_pos];
        if (c == u'(') {
            ++m_pos;
            const int inner = parseExpr();
            if (inner < 0 || !peek(u')'))
                return fail();
            ++m_pos;
            return inner;
        }
        if (c == u'[')
            return parseReference();
        if (isAsciiDigit(c))
            return parseNumber();
        return fail();
    }

    // Digits at the current position; -1 when there are none, when they
    // begin with a needless zero ("05" names no meter or channel) or when the
    // value does not fit an int.
    qint64 readDigits()
    {
        const qsizetype start = m_pos;
        if (m_pos + 1 < m_text.size() && m_text[m_pos] == u'0' && isAsciiDigit(m_text[m_pos + 1]))
            return -1;
        qint64 value = 0;
        while (m_pos < m_text.size() && isAsciiDigit(m_text[m_pos])) {
            value = value * 10 + (m_text[m_pos].unicode() - u'0');
            // Tested after each digit, so the 64-bit value cannot overflow however long the text
            // is, and the caller can narrow it to int. 2147483647 passes and 2147483648 is
            // refused.
            if (value > std::numeric_limits<int>::max())
                return -1;
            ++m_pos;
        }
        return m_pos == start ? -1 : value;
    }

    // Needs a digit on both sides of the point: "5." fails here and ".5" already in parsePrimary.
    // Unlike readDigits it accepts leading zeros and sets no upper limit.
    int parseNumber()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && isAsciiDigit(m_text[m_pos]))
            ++m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == u'.') {
            ++m_pos;
            const qsizetype fraction = m_pos;
            while (m_pos < m_text.size() && isAsciiDigit(m_text[m_pos]))
                ++m_pos;
            if (m_pos == fraction)
                return fail();
        }
        RaporFormula::Node node;
        node.kind = Kind::Number;
        // Keeps the number as written instead of converting it, so no digits are lost to rounding.
        node.number = m_text.mid(start, m_pos - start);
        return add(node);
    }

    // Blanks are not skipped inside the brackets, so "[12: c3]" is refused. A lone "0" passes
    // readDigits and is caught by the range tests here.
    int parseReference()
    {
        ++m_pos; // "["
        const qint64 meterId = readDigits();
        if (meterId <= 0 || m_pos >= m_text.size() || m_text[m_pos] != u':')
            return fail();
        ++m_pos;
        if (m_pos >= m_text.size() || m_text[m_pos] != u'c')
            return fail();
        ++m_pos;
        const qint64 channel = readDigits();
        if (channel < 1 || channel > kMaxChannel || m_pos >= m_text.size() || m_text[m_pos] != u']')
            return fail();
        ++m_pos;

        TRaporRef ref;
        ref.MeterId = static_cast<int>(meterId);
        ref.ColName = QStringLiteral("c") + QString::number(channel);
        auto &refs = m_out->m_refs;
        int index = -1;
        // A repeated channel shares one entry: "[5:c1]+[5:c1]" gives two Ref nodes that point to
        // the same index in m_refs.
        for (size_t i = 0; i < refs.size(); ++i)
            if (refs[i].sameChannel(ref))
                index = static_cast<int>(i);
        if (index < 0) {
            refs.push_back(ref);
            index = static_cast<int>(refs.size()) - 1;
        }
        RaporFormula::Node node;
        node.kind = Kind::Ref;
        node.ref = index;
        return add(node);
    }

    const QString &m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
    bool m_failed = false;
    RaporFormula *m_out = nullptr;
};

RaporFormula RaporFormula::parse(const QString &formula)
{
    return RaporFormulaParser(formula).run();
}

// Ids come in the order of their first appearance: "[7:c1]+[3:c2]+[7:c4]" gives 7, 3.
QList<int> RaporFormula::meterIds() const
{
    QList<int> ids;
    for (const TRaporRef &ref : m_refs)
        if (!ids.contains(ref.MeterId))
            ids << ref.MeterId;
    return ids;
}

// Skips what it cannot read instead of failing, so "[12:c3] + (" still yields its reference
// although the parser rejects it. The text after the colon is taken as it stands, without the
// parser's check for a channel from c1 to c32.
std::vector<TRaporRef> ParseRaporRefs(const QString &formula)
{
    std::vector<TRaporRef> refs;
    const QStringView text(formula);
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype close = text[i] == u'[' ? text.indexOf(u']', i + 1) : -1;
        if (close < 0) {
            ++i;
            continue;
        }
        const QStringView group = text.sliced(i + 1, close - i - 1);
        i = close + 1;
        const qsizetype colon = group.indexOf(u':');
        if (colon < 0)
            continue;
        bool readable = false;
        const int meterId = group.first(colon).toInt(&readable);
        if (!readable || meterId <= 0)
            continue;
        const TRaporRef ref{meterId, group.sliced(colon + 1).toString(), QString()};
        if (std::none_of(refs.cbegin(), refs.cend(), [&](const TRaporRef &known) { return known.sameChannel(ref); }))
            refs.push_back(ref);
    }
    return refs;
}

bool RaporFormulaPassesCheck(const QString &formula)
{
    return RaporFormula::parse(formula).valid();
}

// Alias m0, column c3 and meter 12 give "(COALESCE(m0.c3, 0) * COALESCE(mult_12.Mult, 1))": a
// missing reading counts as 0 and a missing multiplier as 1. The query must provide a mult_<id>
// alias for the meter. GuardDivisions relies on the outer parentheses when the term is a divisor.
QString RaporRefTerm(const QString &alias, const QString &column, int meterId)
{
    return QStringLiteral("(COALESCE(%1.%2, 0) * COALESCE(mult_%3.Mult, 1))")
        .arg(alias, column, QString::number(meterId));
}

// The aliases in refs go into the SQL as they are, so they must be set beforehand. A reference
// that is not in refs makes the whole result empty, not just its term; an invalid formula gives
// the same empty text.
QString FormulaToSql(const QString &formula, const std::vector<TRaporRef> &refs)
{
    const RaporFormula parsed = RaporFormula::parse(formula);
    if (!parsed.valid())
        return QString();
    bool complete = true;
    const QString expr = parsed.emit([&](const TRaporRef &ref) {
        for (const TRaporRef &known : refs)
            if (known.sameChannel(ref))
                return RaporRefTerm(known.Alias, known.ColName, known.MeterId);
        complete = false;
        return QString();
    });
    return complete ? GuardDivisions(expr) : QString();
}

// Makes division by a zero group yield NULL: "a / (b - c)" becomes "a / NULLIF(b - c, 0)". A
// divisor that does not start with "(" is left as it is.
QString GuardDivisions(const QString &expr)
{
    QString out;
    out.reserve(expr.size() + 16);
    qsizetype i = 0;
    while (i < expr.size()) {
        const QChar c = expr[i];
        out += c;
        ++i;
        if (c != u'/')
            continue;
        while (i < expr.size() && expr[i] == u' ')
            out += expr[i++];
        if (i >= expr.size() || expr[i] != u'(')
            continue;
        // The divisor's own parentheses become those of NULLIF.
        out += QLatin1String("NULLIF(");
        ++i;
        // Counts nested parentheses so that the group ends at its own ")" and not at the one that
        // closes an inner COALESCE.
        int depth = 1;
        bool closed = false;
        for (; i < expr.size(); ++i) {
            const QChar d = expr[i];
            if (d == u'(') {
                ++depth;
            } else if (d == u')' && --depth == 0) {
                ++i;
                closed = true;
                break;
            }
            out += d;
        }
        out += QLatin1String(", 0)");
        if (!closed)
            break;
    }
    return out;
}

QList<int> RaporFormulMeterIds(const QString &formula)
{
    return RaporFormula::parse(formula).meterIds();
}

// Meter aliases are "m" plus the position in meterIds: with ids 7 and 3, "[3:c2]" reads from
// m1.c2. The query must name its tables by the same list in the same order, or values would come
// from the wrong meter. A meter absent from the list empties the whole result.
QString RaporFormulToSQL(const QString &formula, const QList<int> &meterIds)
{
    const RaporFormula parsed = RaporFormula::parse(formula);
    if (!parsed.valid())
        return QString();
    bool complete = true;
    const QString expr = parsed.emit([&](const TRaporRef &ref) {
        const qsizetype index = meterIds.indexOf(ref.MeterId);
        if (index < 0) {
            complete = false;
            return QString();
        }
        return RaporRefTerm(QStringLiteral("m") + QString::number(index), ref.ColName, ref.MeterId);
    });
    return complete ? GuardDivisions(expr) : QString();
}
