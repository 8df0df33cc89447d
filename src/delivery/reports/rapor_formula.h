#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <vector>

// Report formulas: references "[meter id:cN]", decimal constants, + - * /,
// parentheses, a unary sign and blanks. A formula is read by a tokenizer and
// a recursive-descent parser; SQL is emitted from the parse tree, so no text
// of the formula other than its numbers reaches a statement.

// One channel reference of a report: the meter, the channel column ("c1" to
// "c32") and the table alias of the reference in the statement.
struct TRaporRef
{
    int MeterId = 0;
    QString ColName;
    QString Alias;

    bool sameChannel(const TRaporRef &other) const
    {
        return MeterId == other.MeterId && ColName == other.ColName;
    }
};

// A formula after parsing. `valid` is false for anything the grammar does not
// accept (the formula fails the check); nothing else is then set.
class RaporFormula
{
public:
    static RaporFormula parse(const QString &formula);

    bool valid() const { return m_valid; }
    // The distinct references, in order of first appearance.
    const std::vector<TRaporRef> &refs() const { return m_refs; }
    // The distinct meter ids, in order of first appearance.
    QList<int> meterIds() const;

    // The SQL expression with every reference replaced by the term `term`
    // gives for it, before the divisor guard. Empty for an invalid formula.
    template <typename TermOf>
    QString emit(TermOf term) const
    {
        return m_valid ? emitNode(m_root, [&](const TRaporRef &ref) { return term(ref); }) : QString();
    }

    struct Node
    {
        enum class Kind { Number, Ref, Add, Sub, Mul, Div, Neg } kind = Kind::Number;
        QString number;   // Number: the digits as written
        int ref = -1;     // Ref: index into m_refs
        int left = -1;    // operands: indexes into m_nodes
        int right = -1;
    };

private:
    template <typename Fn>
    QString emitNode(int index, const Fn &term) const;

    bool m_valid = false;
    int m_root = -1;
    std::vector<Node> m_nodes;
    std::vector<TRaporRef> m_refs;

    friend class RaporFormulaParser;
};

// The distinct references that the text of one formula names, in order of
// first appearance, whether or not the formula passes the check: every
// "[id:column]" group whose id reads as a number above 0, the column as
// written. Their aliases are left for the caller to set.
std::vector<TRaporRef> ParseRaporRefs(const QString &formula);

// The formula check: the whole formula parses.
bool RaporFormulaPassesCheck(const QString &formula);

// The SQL term of one reference: its value times its meter's multiplier, a
// missing value as 0 and a missing multiplier as 1.
QString RaporRefTerm(const QString &alias, const QString &column, int meterId);

// The expression of one formula over the report's reference list (each
// reference under its own alias), divisors guarded. Empty when the formula
// fails the check or refers to a channel the list lacks.
QString FormulaToSql(const QString &formula, const std::vector<TRaporRef> &refs);

// The divisor guard over a translated expression: a divisor that begins with
// "(" becomes "NULLIF(" divisor ", 0)", so a division by zero yields NULL; a
// constant divisor and divisions inside a guarded divisor are left as they are.
QString GuardDivisions(const QString &expr);

// The distinct meter ids of one formula, in order of first appearance; empty
// when the formula fails the check.
QList<int> RaporFormulMeterIds(const QString &formula);

// The expression of one formula for the report tab: one alias per meter,
// "m" + its position in `meterIds`. Empty when the formula fails the check.
QString RaporFormulToSQL(const QString &formula, const QList<int> &meterIds);

template <typename Fn>
QString RaporFormula::emitNode(int index, const Fn &term) const
{
    const Node &node = m_nodes[static_cast<size_t>(index)];
    switch (node.kind) {
    case Node::Kind::Number: return node.number;
    case Node::Kind::Ref: return term(m_refs[static_cast<size_t>(node.ref)]);
    case Node::Kind::Neg: return QStringLiteral("(-") + emitNode(node.left, term) + u')';
    default: break;
    }
    const char16_t op = node.kind == Node::Kind::Add   ? u'+'
                        : node.kind == Node::Kind::Sub ? u'-'
                        : node.kind == Node::Kind::Mul ? u'*'
                                                       : u'/';
    return u'(' + emitNode(node.left, term) + u' ' + QChar(op) + u' ' + emitNode(node.right, term)
           + u')';
}
