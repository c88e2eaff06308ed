/*
 * Tests the filter language through FilterExpr::parse and matches. Each test builds rows against
 * one fixed field list, parses an expression with a SystemFormats, and checks either whether the
 * row passes or the exact message of the Error the parse throws. The helpers in the anonymous
 * namespace all share the static field list, so row, passes and errorOf resolve names to the same
 * indexes. Most cases parse with the current system formats and write dates as 3/9/2024, which the
 * first test asserts before relying on it; a few tests build German or explicit en_US formats
 * instead. A dynamic-programming reference with random inputs cross-checks LIKE, and other tests
 * cover narrowing, refusals, nesting depth and very long expressions.
 */
#include "storage/FilterExpr.h"
#include "platform/Error.h"
#include "platform/SystemFormats.h"
#include "storage/Field.h"
#include "storage/ValueText.h"

#include <QDate>
#include <QLocale>
#include <gtest/gtest.h>
#include <random>

using namespace ql;

// Readable failure output for QString comparisons (found by argument-dependent lookup).
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The task fields the views filter on, plus one field of each further kind the language types.
const std::vector<Field> &fields()
{
    // An immediately invoked lambda builds the vector once; as a function-local static, every
    // caller gets the same vector, so each Field's address and index stay the same for the whole
    // test run.
    static const std::vector<Field> all = [] {
        const std::vector<FieldDef> defs = {
            { QStringLiteral("ID"), FieldType::Counter },
            { QStringLiteral("Task"), FieldType::Text, 255 },
            { QStringLiteral("Status"), FieldType::Text, 20 },
            { QStringLiteral("Priority"), FieldType::Text, 20 },
            { QStringLiteral("Progress"), FieldType::Integer },
            { QStringLiteral("Difficulty"), FieldType::Text, 20 },
            { QStringLiteral("CreatedDate"), FieldType::Date },
            { QStringLiteral("CompletedDate"), FieldType::Date },
            { QStringLiteral("Bookmarked"), FieldType::Boolean },
            { QStringLiteral("Details"), FieldType::Memo },
            { QStringLiteral("Points"), FieldType::Word },
            { QStringLiteral("File"), FieldType::Text, 255 },
            { QStringLiteral("LastUsed"), FieldType::DateTime },
            { QStringLiteral("Ratio"), FieldType::Float },
        };
        // Each Field takes its position in the list as its index, so row() can store a value at
        // r[index]. Here ID is 0, Task 1, Status 2, and so on up to Ratio at 13, for 14 fields.
        std::vector<Field> out;
        for (const FieldDef &def : defs)
            out.emplace_back(def, int(out.size()));
        return out;
    }();
    return all;
}

// One named value for row(). The name is matched exactly and with case against Field::name, so
// "status" would not find Status.
struct Cell
{
    const char *field;
    Value value;
};
using Row = std::vector<Value>;

// Builds a row as wide as the field list; every field not named keeps a default-constructed Value,
// which the NullFields test treats as null. If a name appears twice, the later cell wins because
// the cells are applied in order.
Row row(std::initializer_list<Cell> cells)
{
    Row r(fields().size());
    for (const Cell &cell : cells) {
        bool found = false;
        // A linear scan by name; it keeps going after a match, which with unique names still
        // writes only once.
        for (const Field &f : fields()) {
            if (f.name() == QLatin1String(cell.field)) {
                r[size_t(f.index())] = cell.value;
                found = true;
            }
        }
        // An unknown name records a failure naming the field but does not throw, so the row is
        // still returned, without that value.
        EXPECT_TRUE(found) << cell.field;
    }
    return r;
}

Value text(const QString &s)
{
    return Value::text(s);
}

Value text(const char *s)
{
    return Value::text(QString::fromUtf8(s));
}

// A date-kind Value for the given calendar day, as stored in the date fields.
Value day(int y, int m, int d)
{
    return Value::fromDate(QDate(y, m, d));
}

// Parses and evaluates in one step; a parse error is not caught here but propagates as an Error,
// which expectCases reports as a refusal.
bool passes(const QString &expression, const Row &r, const SystemFormats &formats = SystemFormats::current())
{
    return FilterExpr::parse(expression, fields(), formats)->matches(r);
}

// The on parameter lets a test parse against a different field list, such as one that lacks a
// field.
QString errorOf(const QString &expression, const std::vector<Field> &on = fields())
{
    // Only Error is caught; any other exception escapes the helper and fails the test.
    try {
        FilterExpr::parse(expression, on, SystemFormats::current());
    } catch (const Error &e) {
        return e.message();
    }
    // The marker lets one string comparison cover both outcomes: the empty expression in
    // RefusedExpressions expects exactly this text.
    return QStringLiteral("<no error>");
}

struct Case
{
    QString expression;
    Row row;
    bool expected;
};

// Runs every case even after a failure, so one report shows all mismatches.
void expectCases(const std::vector<Case> &cases, const SystemFormats &formats = SystemFormats::current())
{
    for (const Case &c : cases) {
        // The trace adds the expression to any failure message from this iteration, because the
        // case list itself carries no names.
        SCOPED_TRACE(c.expression.toStdString());
        try {
            EXPECT_EQ(passes(c.expression, c.row, formats), c.expected);
        } catch (const Error &e) {
            // A parse that throws becomes a failure reading "refused" plus the message, instead of
            // ending the loop.
            ADD_FAILURE() << "refused: " << e.what();
        }
    }
}

// Formats one fixed day with the current system formats, so expressions built from it match
// whatever date format the system writes.
QString today()
{
    return SystemFormats::current().formatDate(QDate(2024, 3, 9));
}

} // namespace

TEST(FilterExpr, ProgramExpressions_SelectTheirTasks)
{
    // Guards this test and the hard-coded dates in later tests: if the current formats do not
    // write month/day/year, those literals would not parse as the same day.
    ASSERT_EQ(today(), "3/9/2024");
    // The trailing space after the literal must be skipped by the parser, not taken into the
    // comparison.
    const QString completedToday = "Status = 'Complete' and CompletedDate = '" + today() + "' ";
    const QString createdToday = "CreatedDate = '" + today() + "' ";
    // The Reopen filter quotes its text, doubling the quotes inside: here for the text it's.
    const QString reopen = "File LIKE '%it''s%'";
    // The expected results show that = is exact about case and trailing spaces, and that text
    // pasted into a LIKE keeps its % and _ as wildcards while a single quote followed by a letter
    // stays part of the literal.
    expectCases({
        { "Priority = 'High' and Status <> 'Complete' ",
            row({ { "Priority", text("High") }, { "Status", text("Paused") } }), true },
        { "Priority = 'High' and Status <> 'Complete' ",
            row({ { "Priority", text("High") }, { "Status", text("Complete") } }), false },
        { "Priority = 'High' and Status <> 'Complete' ",
            row({ { "Priority", text("Normal") }, { "Status", text("Paused") } }), false },
        { "Priority = 'Urgent' and Status <> 'Complete' ",
            row({ { "Priority", text("Urgent") }, { "Status", text("In progress") } }), true },
        { "Status = 'In progress' ", row({ { "Status", text("In progress") } }), true },
        { "Status = 'In progress' ", row({ { "Status", text("In Progress") } }), false },
        { "Status = 'Not Started' ", row({ { "Status", text("Not Started") } }), true },
        { "Status = 'Complete' ", row({ { "Status", text("Complete") } }), true },
        { "Status = 'Complete' ", row({ { "Status", text("complete") } }), false },
        { "Status = 'Complete' ", row({ { "Status", text("Complete ") } }), false },
        { "Difficulty = 'Hard' and Status <> 'Complete' ",
            row({ { "Difficulty", text("Hard") }, { "Status", text("Paused") } }), true },
        { "Difficulty = 'Easy' and Status <> 'Complete' ",
            row({ { "Difficulty", text("Easy") }, { "Status", text("Complete") } }), false },
        { completedToday, row({ { "Status", text("Complete") }, { "CompletedDate", day(2024, 3, 9) } }),
            true },
        { completedToday, row({ { "Status", text("Complete") }, { "CompletedDate", day(2024, 3, 8) } }),
            false },
        { completedToday, row({ { "Status", text("Paused") }, { "CompletedDate", day(2024, 3, 9) } }),
            false },
        { createdToday, row({ { "CreatedDate", day(2024, 3, 9) } }), true },
        { createdToday, row({ { "CreatedDate", day(2023, 3, 9) } }), false },
        { "Bookmarked =True ", row({ { "Bookmarked", Value::boolean(true) } }), true },
        { "Bookmarked =True ", row({ { "Bookmarked", Value::boolean(false) } }), false },
        { "bookmarked = TRUE", row({ { "Bookmarked", Value::boolean(true) } }), true },
        { "Task LIKE '%milk%'", row({ { "Task", text("Buy milk today") } }), true },
        { "Task LIKE '%milk%'", row({ { "Task", text("Buy Milk") } }), false },
        // The search inserts the text as typed: "50%" and "a_c" are patterns, "it's" keeps its quote.
        { "Task LIKE '%50%%'", row({ { "Task", text("Only 50 left") } }), true },
        { "Task LIKE '%a_c%'", row({ { "Task", text("xabcx") } }), true },
        { "Task LIKE '%it's%'", row({ { "Task", text("so it's done") } }), true },
        { "Task LIKE '%it's%'", row({ { "Task", text("its done") } }), false },
        { "Task LIKE '%%'", row({ { "Task", text("") } }), true },
        { reopen, row({ { "File", text("lists/it's plan.ql1") } }), true },
        { reopen, row({ { "File", text("lists/its plan.ql1") } }), false },
    });
}

TEST(FilterExpr, ViewOnAListWithoutItsField_FailsWithTheFieldError)
{
    // A list holding only Task: a view that filters on Bookmarked must be refused with the field
    // error rather than parse and match nothing.
    const std::vector<Field> older = { Field(FieldDef { QStringLiteral("Task"), FieldType::Text, 255 }, 0) };
    EXPECT_EQ(errorOf("Bookmarked =True ", older), "Field 'Bookmarked' not found");
}

// Comparisons use a case-sensitive collation: High and high differ, and either side of an operator
// may be a field or a literal.
TEST(FilterExpr, TextComparison_IsByCollationWithCase)
{
    expectCases({
        // Locale collation, not code points: "a" sorts before "B" although 'B' < 'a' as a code.
        { "Status < 'B'", row({ { "Status", text("a") } }), true },
        { "Status > 'a'", row({ { "Status", text("B") } }), true },
        { "Status >= 'Paused'", row({ { "Status", text("Paused") } }), true },
        { "Status <= 'Complete'", row({ { "Status", text("Cancelled") } }), true },
        { "'Complete' = Status", row({ { "Status", text("Complete") } }), true },
        { "'Paused' > Status", row({ { "Status", text("Complete") } }), true },
        { "Status = Priority", row({ { "Status", text("High") }, { "Priority", text("High") } }), true },
        { "Status <> Priority", row({ { "Status", text("High") }, { "Priority", text("high") } }), true },
        // Texts that differ in their characters can still be equal by collation: a decomposed
        // accent against a precomposed one, an ignorable soft hyphen against a plain literal.
        { "Status = '\u00e9t\u00e9'", row({ { "Status", text("e\u0301te\u0301") } }), true },
        { "Status = 'Complete'", row({ { "Status", text("Com\u00adplete") } }), true },
        { "Status <> 'Complete'", row({ { "Status", text("Com\u00adplete") } }), false },
        { "Status = 'Complete'", row({ { "Status", text("Compl\u00e9te") } }), false },
    });
}

// A * ending a literal turns = and <> into a case-sensitive prefix test; the prefix may equal the
// whole text, so Comp matches Comp, while Com is too short.
TEST(FilterExpr, StarAtTheEndOfALiteral_ComparesAPrefix)
{
    expectCases({
        { "Status = 'Comp*'", row({ { "Status", text("Complete") } }), true },
        { "Status = 'Comp*'", row({ { "Status", text("Comp") } }), true },
        { "Status = 'Comp*'", row({ { "Status", text("Com") } }), false },
        { "Status = 'Comp*'", row({ { "Status", text("complete") } }), false },
        { "Status <> 'Comp*'", row({ { "Status", text("Complete") } }), false },
        { "Status <> 'Comp*'", row({ { "Status", text("Paused") } }), true },
        { "'Comp*' = Status", row({ { "Status", text("Complete") } }), true },
        // One character is no prefix: the "*" is the text.
        { "Status = '*'", row({ { "Status", text("*") } }), true },
        { "Status = '*'", row({ { "Status", text("Complete") } }), false },
        // Only "=" and "<>", and only literals.
        { "Status IN ('Comp*')", row({ { "Status", text("Complete") } }), false },
        { "Status > 'Z*'", row({ { "Status", text("Z") } }), false },
        // Characters, not code units: the emoji is one character of the prefix.
        { "Task = '\U0001F600b*'", row({ { "Task", text("\U0001F600bc") } }), true },
    });
}

// A search that only adds to the text it looks for narrows the one before; nothing else does.
TEST(FilterExpr, Narrows_OnlyASearchForALongerContainedText)
{
    // The expected results say a search narrows only when both are one %text% LIKE on the same
    // field, neither text holds a wildcard, and the new text contains the old one with the same
    // case; mil and ilk are inside milk, and the empty text of %% is inside anything.
    const struct
    {
        const char *previous;
        const char *now;
        bool narrows;
    } cases[] = {
        { "Task LIKE '%mil%'", "Task LIKE '%milk%'", true },
        { "Task LIKE '%ilk%'", "Task LIKE '%milk%'", true },
        { "Task LIKE '%milk%'", "Task LIKE '%milk%'", true },
        { "Task LIKE '%%'", "Task LIKE '%a%'", true },
        { "Task LIKE '%milk%'", "Task LIKE '%mil%'", false },
        { "Task LIKE '%Mil%'", "Task LIKE '%milk%'", false }, // with case
        { "Task LIKE '%m_lk%'", "Task LIKE '%milk%'", false },
        { "Task LIKE 'mil%'", "Task LIKE '%milk%'", false },
        { "Task LIKE '%mil%'", "Task LIKE '%mi%lk%'", false },
        { "Status LIKE '%mil%'", "Task LIKE '%milk%'", false },
        { "Status = 'Complete' ", "Task LIKE '%milk%'", false },
        { "Task LIKE '%mil%'", "Task LIKE '%milk%' and Status = 'Complete' ", false },
    };
    // Both expressions are parsed with the same fields and formats, so only their text decides the
    // result.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.previous) + " -> " + c.now);
        const auto previous
            = FilterExpr::parse(QString::fromUtf8(c.previous), fields(), SystemFormats::current());
        const auto now = FilterExpr::parse(QString::fromUtf8(c.now), fields(), SystemFormats::current());
        // The call goes from the new filter to the previous one, so swapping the two would invert
        // the meaning of every case.
        EXPECT_EQ(now->narrows(*previous), c.narrows);
    }
}

TEST(FilterExpr, Like_MatchesWholeTextWithWildcards)
{
    struct LikeCase
    {
        const char *pattern;
        const char *task;
        bool expected;
    };
    // LIKE matches the whole text: % spans any run including none, _ exactly one character, and a
    // character outside the Basic Multilingual Plane counts as one although it takes two UTF-16
    // code units. Matching keeps case, so E does not find é, and %a%b%a% needs a second a after
    // the b.
    const LikeCase cases[] = {
        { "a%", "abc", true },
        { "a%", "cab", false },
        { "%c", "abc", true },
        { "%c", "abcd", false },
        { "a_c", "abc", true },
        { "a_c", "abbc", false },
        { "a_c", "ac", false },
        { "abc", "abc", true },
        { "abc", "abcd", false },
        { "", "", true },
        { "", "x", false },
        { "%", "", true },
        { "%%%", "anything", true },
        { "a%a", "a", false },
        { "a%a", "aa", true },
        { "%a%b%a%", "ab", false },
        { "%a%b%a%", "abba", true },
        { "%ab%ab%", "aab", false },
        { "%ab%ab%", "abab", true },
        { "_", "\U0001F600", true },
        { "__", "\U0001F600", false },
        { "a_c", "a\U0001F600c", true },
        { "%\U0001F600%", "x\U0001F600y", true },
        { "_%_", "\U0001F600", false },
        { "%é%", "café", true },
        { "%E%", "café", false },
    };
    for (const LikeCase &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.task);
        // The pattern is placed between quotes without escaping; none of these patterns contains a
        // quote.
        EXPECT_EQ(passes(QString::fromUtf8("Task LIKE '%1'").arg(QString::fromUtf8(c.pattern)),
                      row({ { "Task", text(c.task) } })),
            c.expected);
    }
}

namespace {
// The plain definition of LIKE, by dynamic programming over characters, to compare against.
bool referenceLike(const QList<uint> &p, const QList<uint> &t)
{
    // m[i][j] is 1 when the first i pattern characters match the first j text characters; both
    // sizes are one larger so row and column 0 stand for empty prefixes.
    std::vector<std::vector<char>> m(size_t(p.size() + 1), std::vector<char>(size_t(t.size() + 1), 0));
    // The empty pattern matches only the empty text; every other m[0][j] stays 0.
    m[0][0] = 1;
    for (qsizetype i = 1; i <= p.size(); ++i) {
        // j starts at 0 so a leading run of % can match the empty text.
        for (qsizetype j = 0; j <= t.size(); ++j) {
            const uint c = p[i - 1];
            // A % either matches nothing, taking the row above at the same j, or absorbs one more
            // text character, taking the same row at j-1. For pattern "%" this sets m[1][j] to 1
            // for every j.
            if (c == '%')
                m[size_t(i)][size_t(j)]
                    = m[size_t(i - 1)][size_t(j)] || (j > 0 && m[size_t(i)][size_t(j - 1)]);
            else if (j > 0 && (c == '_' || c == t[j - 1]))
                m[size_t(i)][size_t(j)] = m[size_t(i - 1)][size_t(j - 1)];
        }
    }
    // The answer covers the whole pattern against the whole text, which is why LIKE here never
    // matches a mere substring.
    return m[size_t(p.size())][size_t(t.size())];
}
} // namespace

TEST(FilterExpr, Like_AgreesWithThePlainDefinition)
{
    // Three code points, one of them outside the Basic Multilingual Plane, so surrogate pairs are
    // exercised on both sides.
    const QString alphabet = QString::fromUtf8("ab\U0001F600");
    // % and _ appear twice each, giving each a 2 in 7 chance per pattern character against 1 in 7
    // for each letter.
    const QString patternAlphabet = alphabet + QStringLiteral("%%__");
    // A fixed seed makes every run draw the same 3000 pairs, so a failure reproduces.
    std::mt19937 random(20240309);
    // Draws code points from the UCS-4 form, so an emoji is one element and is never split into
    // half a surrogate pair.
    auto pick = [&](const QString &from, int length) {
        QList<uint> chars = from.toUcs4();
        QList<uint> out;
        for (int i = 0; i < length; ++i)
            out << chars[qsizetype(random() % uint(chars.size()))];
        return out;
    };
    for (int i = 0; i < 3000; ++i) {
        // Patterns of 0 to 6 characters and texts of 0 to 8, so empty patterns and empty texts
        // both occur.
        const QList<uint> p = pick(patternAlphabet, int(random() % 7));
        const QList<uint> t = pick(alphabet, int(random() % 9));
        // Converted back to QString only to build the expression and the row; the reference still
        // works on the code-point lists.
        const QString pattern
            = QString::fromUcs4(reinterpret_cast<const char32_t *>(p.constData()), p.size());
        const QString task = QString::fromUcs4(reinterpret_cast<const char32_t *>(t.constData()), t.size());
        // ASSERT stops at the first disagreement and prints the pattern and text; the alphabets
        // hold no quote, so pasting the pattern between quotes is exact.
        ASSERT_EQ(passes("Task LIKE '" + pattern + "'", row({ { "Task", text(task) } })), referenceLike(p, t))
            << pattern.toStdString() << " / " << task.toStdString();
    }
}

TEST(FilterExpr, Like_ManyPercentSignsOnALongText_StaysFast)
{
    // A backtracking matcher takes exponential time here; the filter must answer at once.
    const Row longRow = row({ { "Details", text(QString(20000, u'a')) } });
    // Twelve a's and a final b against 20000 a's: it can never match because the text has no b,
    // and reaching that answer must not try every way to place the twelve a's.
    EXPECT_FALSE(passes("Details LIKE '%a%a%a%a%a%a%a%a%a%a%a%a%b'", longRow));
    // The _ separators fix the spacing between a's, but the missing b still rules out any match.
    EXPECT_FALSE(passes("Details LIKE '%a_a_a_a_a_a_a_a_a_a_b%'", longRow));
    // Ending with % means any text with at least twelve a's matches, and this one has 20000.
    EXPECT_TRUE(passes("Details LIKE '%a%a%a%a%a%a%a%a%a%a%a%a%'", longRow));
}

// LIKE on a non-text field matches the text the value shows: a date as 3/9/2024 under these
// formats, the integer 50 as its digits, true as a text beginning with T. The pattern may itself
// be an expression such as Status + '%', and with an empty row a comparison of two literals still
// works because no field is read.
TEST(FilterExpr, Like_OnOtherKinds_MatchesTheirText)
{
    expectCases({
        { "Details LIKE '%milk%'", row({ { "Details", text("Line one\nmilk") } }), true },
        { "CompletedDate LIKE '3/%/2024'", row({ { "CompletedDate", day(2024, 3, 9) } }), true },
        { "Progress LIKE '5_'", row({ { "Progress", Value::integer(50) } }), true },
        { "Bookmarked LIKE 'T%'", row({ { "Bookmarked", Value::boolean(true) } }), true },
        { "Task LIKE Status + '%'", row({ { "Task", text("Paused today") }, { "Status", text("Paused") } }),
            true },
        { "'abc' LIKE 'a%'", row({}), true },
    });
}

// A search matches what the user sees: a value of each kind is found by LIKE with exactly the text
// the grid shows for it, in another locale as well.
TEST(FilterExpr, Like_MatchesTheGridsTextOfEveryKind)
{
    const struct
    {
        const char *field;
        Value value;
    } cells[] = {
        { "Progress", Value::integer(-42) },
        { "Ratio", Value::floating(2.5) },
        { "Bookmarked", Value::boolean(false) },
        { "CompletedDate", day(2024, 12, 31) },
        { "LastUsed",
            Value::dateTime(Value::daysFromDate(QDate(2024, 3, 9)) * Value::MsecsPerDay + 51907000) },
    };
    // Repeated under two locales, so a value whose shown text differs by locale, such as a decimal
    // comma in German, must still be found.
    for (const char *locale : { "en_US", "de_DE" }) {
        // The same formats produce the grid text and parse the filter, so both follow this locale.
        const SystemFormats formats { QLocale(QString::fromLatin1(locale)) };
        for (const auto &c : cells) {
            // The Field is looked up by name only to learn its value kind for DisplayText.
            const Field *field = nullptr;
            for (const Field &f : fields())
                if (f.name() == QLatin1String(c.field))
                    field = &f;
            // ASSERT ends the test if the table names a field the list lacks, instead of
            // dereferencing null below.
            ASSERT_NE(field, nullptr);
            // This exact text becomes the LIKE pattern, so a date, number or boolean must render
            // the same way in both places.
            const QString shown = DisplayText(c.value, field->valueKind(), formats);
            SCOPED_TRACE(std::string(locale) + " " + c.field + " " + shown.toStdString());
            // Checks that every kind produces some visible text, so the LIKE below compares
            // something.
            ASSERT_FALSE(shown.isEmpty());
            const QString expression
                = QString::fromLatin1(c.field) + QStringLiteral(" LIKE '") + shown + u'\'';
            EXPECT_TRUE(passes(expression, row({ { c.field, c.value } }), formats));
        }
    }
}

TEST(FilterExpr, QuoteInsideALiteral_IsDecidedByTheWordAfterIt)
{
    // Each expression must select a task whose text is exactly `task`.
    const std::vector<std::pair<QString, QString>> reads = {
        { "Task = 'it's'", "it's" },
        { "Task = 'it''s'", "it's" },
        { "Task = ''''", "'" },
        { "Task = ''", "" },
        // A word that ends no literal: both inner quotes are characters.
        { "Task = 'x' y or Task = 'z'", "x' y or Task = 'z" },
        { "Task = 'a' x y 'b'", "a' x y 'b" },
        { "Task = 'a' or Task = 'b'", "b" },
        { "Task = 'a'OR Task = 'b'", "b" },
        { "(Task = 'a') or (Task = 'b')", "b" },
        { "Task IN ('a','b')", "b" },
        { "Task IN ('a', 'b')", "b" },
        { "Task = 'a' /* it's */", "a" },
        { "Task = 'a' and Status IS NULL or Task = 'b'", "b" },
    };
    // Each reading must match its exact text and fail for the same text with a question mark
    // appended, which catches a reading that only prefixes the expected text.
    for (const auto &[expression, task] : reads) {
        SCOPED_TRACE(expression.toStdString());
        EXPECT_TRUE(passes(expression, row({ { "Task", text(task) } })));
        EXPECT_FALSE(passes(expression, row({ { "Task", text(task + "?") } })));
    }
    // Before these words the literal ends, so what follows is read as tokens and fails to parse.
    const std::vector<std::pair<QString, QString>> ends = {
        { "Task = 'a' ORDER BY 'b'", "Operator expected but ORDER found" },
        { "Task = 'a' group  by 'b'", "Operator expected but group found" },
        { "Task = 'a' For Update 'b'", "Operator expected but For found" },
        { "Task = 'a' DESC 'b'", "Operator expected but DESC found" },
        { "Task = 'a' 5 'b'", "Operator expected but 5 found" },
        { "Task = 'a' x NULL 'b'", "Operator expected but x found" },
        { "Task = 'a' x NOT NULL 'b'", "Operator expected but x found" },
        { "Task = 'a' 'b'", "Operator expected but 'b' found" },
    };
    // Each of these expressions ends its literal early and then meets a token where an operator
    // belongs; the message names that token with its case as written, such as group and For.
    for (const auto &[expression, message] : ends)
        EXPECT_EQ(errorOf(expression), message) << expression.toStdString();
}

// Keeps 256 characters of a 300-character literal; an = against the 255-character Task field
// equals 255 x's but not 256.
TEST(FilterExpr, LongLiterals_Keep256CharactersAndCompare255)
{
    const QString x300(300, u'x');
    EXPECT_TRUE(passes("Task = '" + x300 + "'", row({ { "Task", text(QString(255, u'x')) } })));
    EXPECT_FALSE(passes("Task = '" + x300 + "'", row({ { "Task", text(QString(256, u'x')) } })));
    // The "%" is the 257th character of the literal and is dropped.
    const QString pattern = "Details LIKE '" + QString(256, u'x') + "%'";
    EXPECT_TRUE(passes(pattern, row({ { "Details", text(QString(256, u'x')) } })));
    EXPECT_FALSE(passes(pattern, row({ { "Details", text(QString(256, u'x') + "y") } })));
}

TEST(FilterExpr, NumbersMinusAndArithmetic)
{
    // One row shared by every case below: Progress 50, Points 10, dates two days apart, and
    // LastUsed at 18:00 on the later day.
    const Row r = row({ { "Progress", Value::integer(50) }, { "Points", Value::integer(10) },
        { "CreatedDate", day(2024, 3, 7) }, { "CompletedDate", day(2024, 3, 9) },
        { "LastUsed", Value::fromDateTime(QDate(2024, 3, 9), QTime(18, 0)) },
        { "Ratio", Value::floating(0.5) }, { "Task", text("Buy milk") } });
    // Traced from the row: "Progress -5" is subtraction, giving 45. Progress / 4 yields 12.5, not
    // an integer. Division by zero gives null, so = 0 fails while IS NULL passes. 50 times the
    // largest 64-bit integer must still compare as positive. A date plus a number adds days, and
    // one date minus another gives days: 9 - 7 = 2 and 9 - 1 = 8. Subtracting the date from
    // LastUsed gives the day fraction 18 / 24 = 0.75.
    expectCases({
        { "Progress = 50", r, true },
        { "Progress > -5", r, true },
        { "Progress - 5 = 45", r, true },
        { "Progress -5 = 45", r, true },
        { "Progress - -5 = 55", r, true },
        { "Progress * 2 + 1 = 101", r, true },
        { "Progress + 2 * 3 = 56", r, true },
        { "(Progress + 2) * 3 = 156", r, true },
        { "Progress - 10 - 20 = 20", r, true },
        { "Progress / 4 = 12.5", r, true },
        { "Progress / 0 = 0", r, false },
        { "Progress / 0 IS NULL", r, true },
        { "Progress + Points = 60", r, true },
        { "Progress * 9223372036854775807 > 0", r, true },
        { "Ratio * 4 = 2", r, true },
        { "Ratio = 0.5", r, true },
        { "CompletedDate + 1 = '3/10/2024'", r, true },
        { "1 + CompletedDate = '3/10/2024'", r, true },
        { "CompletedDate - 2 = CreatedDate", r, true },
        { "CompletedDate - CreatedDate = 2", r, true },
        { "CompletedDate - '3/1/2024' = 8", r, true },
        { "LastUsed - CompletedDate = 0.75", r, true },
        { "LastUsed + 1 > '3/10/2024 5:00:00 PM'", r, true },
        // A quote before an operator would be part of the literal, so LIKE or a comment ends these.
        { "Task + '!' LIKE 'Buy milk!'", r, true },
        { "'a' /**/ + 'b' /**/ = 'ab'", r, true },
        { "1 + 2 = 3", r, true },
        { "2 = '2'", r, true },
    });
}

TEST(FilterExpr, NullFields_FailComparisonsAndPassOnlyNullTests)
{
    const Row empty = row({});
    // A null field fails every comparison and every LIKE, so = 'Complete' and <> 'Complete' are
    // both false, while NOT of that failed test passes. = NULL and <> NULL act as IS NULL and IS
    // NOT NULL, and arithmetic on null yields null.
    expectCases({
        { "Status IS NULL", empty, true },
        { "Status is not null", empty, false },
        { "Status = NULL", empty, true },
        { "Status <> NULL", empty, false },
        { "NULL = Status", empty, true },
        { "Status = 'Complete'", empty, false },
        { "Status <> 'Complete'", empty, false },
        { "NOT Status = 'Complete'", empty, true },
        { "Status < 'Complete'", empty, false },
        { "Task LIKE '%%'", empty, false },
        { "Progress > 0", empty, false },
        { "Progress IN (0, 1)", empty, false },
        { "Bookmarked", empty, false },
        { "NOT Bookmarked", empty, true },
        { "Bookmarked = False", empty, false },
        { "Progress + 1 IS NULL", empty, true },
        { "CompletedDate = '3/9/2024'", empty, false },
        { "'x' IS NULL", empty, false },
        { "NULL IS NULL", empty, true },
    });
    // An empty text is a value, not null.
    expectCases({
        { "Status IS NULL", row({ { "Status", text("") } }), false },
        { "Status = ''", row({ { "Status", text("") } }), true },
    });
}

TEST(FilterExpr, InList_TakesTheTypeOfItsLeftSide)
{
    // Progress is 50 and CompletedDate is 3/9/2024, so each true case below needs its list item
    // read in the left side's kind.
    const Row r = row({ { "Status", text("Paused") }, { "Priority", text("High") },
        { "Progress", Value::integer(50) }, { "CompletedDate", day(2024, 3, 9) } });
    // Items take the kind of the left side: quoted dates become dates for CompletedDate, and an
    // item may be an expression such as 40 + 10. A literal on the left can be tested against a
    // list of fields.
    expectCases({
        { "Status IN ('Paused', 'Complete')", r, true },
        { "Status IN ('Complete', 'Cancelled')", r, false },
        { "Status IN ('paused')", r, false },
        { "Progress IN (10, 50)", r, true },
        { "Progress IN (10, 40 + 10)", r, true },
        { "CompletedDate IN ('3/8/2024', '3/9/2024')", r, true },
        { "'High' IN (Status, Priority)", r, true },
        { "NOT Status IN ('Paused')", r, false },
    });
}

TEST(FilterExpr, PrecedenceKeywordsAndNames)
{
    const Row r = row({ { "Status", text("Complete") }, { "Priority", text("High") },
        { "Bookmarked", Value::boolean(false) } });
    // With Bookmarked false and Status Complete, the first case is Complete OR (Low AND false),
    // which is true. Names and keywords ignore case, brackets quote a name, comments and any
    // whitespace separate tokens, and a NUL character ends the expression, so the garbage after it
    // is never read. An expression made only of whitespace and a comment passes.
    expectCases({
        // AND binds tighter than OR, NOT tighter than AND.
        { "Status = 'Complete' OR Priority = 'Low' AND Bookmarked", r, true },
        { "(Status = 'Complete' OR Priority = 'Low') AND Bookmarked", r, false },
        { "NOT Status = 'Paused' AND Priority = 'High'", r, true },
        { "NOT (Status = 'Complete' OR Bookmarked)", r, false },
        { "Bookmarked OR Bookmarked OR Status = 'Complete'", r, true },
        { "status = 'Complete' aNd PRIORITY = 'High'", r, true },
        { "[Status] = 'Complete'", r, true },
        { "Status/* why */=/**/'Complete'", r, true },
        { "Status\t=\n'Complete'\r\n", r, true },
        { "bookmarked = FALSE", r, true },
        { "Bookmarked = 'false'", r, true },
        { "Bookmarked <> True", r, true },
        { "NOT Bookmarked", r, true },
        { "(Status = 'Complete') = True", r, true },
        { "TRUE", r, true },
        { "Status = 'Complete'" + QString(QChar(0)) + " and garbage #", r, true },
        { "  /* nothing to filter */ ", r, true },
    });
}

TEST(FilterExpr, DatesAndNumbers_FollowTheFormatsGiven)
{
    // German formats write this date as 09.03.2024 and one half as 0,5, as the cases below expect.
    const SystemFormats german(QLocale(QLocale::German, QLocale::Germany));
    const Row r = row({ { "CompletedDate", day(2024, 3, 9) }, { "Ratio", Value::floating(0.5) } });
    expectCases(
        {
            { "CompletedDate = '09.03.2024'", r, true }, { "Ratio = 0,5", r, true },
            { "Ratio IN (1 , 0,5)", r, true }, // "1," would be a number
        },
        german);
    // The en_US literal that passes elsewhere must be refused here, which shows the formats
    // argument is used and not the system's formats.
    try {
        FilterExpr::parse("CompletedDate = '3/9/2024'", fields(), german);
        ADD_FAILURE() << "an en_US date was read in German formats";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), "'3/9/2024' is not a valid date");
    }

    // LastUsed holds 10:15 on 3/9/2024, the reference for the four cases below.
    const Row used = row({ { "LastUsed", Value::fromDateTime(QDate(2024, 3, 9), QTime(10, 15)) } });
    // A date literal against a date-time field means midnight of that day: 10:15 is after 3/9 and
    // before 3/10 but not equal to 3/9.
    expectCases({
        { "LastUsed = '3/9/2024 10:15:00 AM'", used, true },
        { "LastUsed > '3/9/2024'", used, true },
        { "LastUsed = '3/9/2024'", used, false },
        { "LastUsed < '3/10/2024'", used, true },
    });
}

TEST(FilterExpr, ParsedFilter_OutlivesTheFormatsItWasParsedWith)
{
    // Explicit en_US formats, so the date pattern 3/% holds whatever the system formats are.
    auto formats = std::make_unique<SystemFormats>(QLocale(QLocale::English, QLocale::UnitedStates));
    auto filter = FilterExpr::parse("Status < 'B' and CompletedDate LIKE '3/%'", fields(), *formats);
    // The formats are destroyed before matching, so the filter must already hold what both the
    // collated < and the date text for LIKE need.
    formats.reset();
    EXPECT_TRUE(filter->matches(row({ { "Status", text("a") }, { "CompletedDate", day(2024, 3, 9) } })));
}

TEST(FilterExpr, RefusedExpressions_SayWhy)
{
    // Each message must match exactly. An unclosed comment is reported at its /, and 'it'' ends on
    // a doubled quote, so the string never closes. Details is a Memo and is refused with =, IN and
    // IS NULL. A minus joined to digits stays in the number, so 10-5 is one invalid integer.
    // Points is a Word and refuses 65536 and -1, while 3000000000 is out of range for Progress.
    const std::vector<std::pair<QString, QString>> cases = {
        { "Status # 'a'", "Invalid filter expression character: '#'" },
        { "Status = \"a\"", "Invalid filter expression character: '\"'" },
        { "Status != 'a'", "Invalid filter expression character: '!'" },
        { "Status = 'a' /* open", "Invalid filter expression character: '/'" },
        { "Status = 'Complete", "Unterminated string constant" },
        { "Status = 'it''", "Unterminated string constant" },
        { "[Status = 'a'", "Unterminated field name" },
        { "Status IS 'a'", "Invalid use of keyword" },
        { "Status IS NOT 'a'", "Invalid use of keyword" },
        { "Status IS", "Invalid use of keyword" },
        { "Status = ", "Expression expected but end of text found" },
        { "", "<no error>" },
        { "= 'a'", "Expression expected but = found" },
        { "Status = AND", "Expression expected but AND found" },
        { "NOT NOT Bookmarked", "Expression expected but NOT found" },
        { "Progress > +5", "Expression expected but + found" },
        { "(Status = 'a'", "')' expected but end of text found" },
        { "(Status = 'a' Priority", "')' expected but Priority found" },
        { "Status IN 'a'", "'(' expected but 'a' found" },
        { "Status IN ('a' 'b')", "')' or ',' expected but 'b' found" },
        { "Status IN ('a'", "')' or ',' expected but end of text found" },
        { "Status IN ()", "IN predicate list may not be empty" },
        { "Details = 'x'", "Type mismatch in expression" },
        { "Details IN ('x')", "Type mismatch in expression" },
        { "Details IS NULL", "Type mismatch in expression" },
        { "Details + 'x' LIKE '%'", "Type mismatch in expression" },
        { "Task = Progress", "Type mismatch in expression" },
        { "Status", "Type mismatch in expression" },
        { "'Complete'", "Type mismatch in expression" },
        { "Bookmarked + 1 = 2", "Type mismatch in expression" },
        { "Progress = TRUE", "Type mismatch in expression" },
        { "Task - 'a' = 'b'", "Type mismatch in expression" },
        { "CompletedDate * 2 = 1", "Type mismatch in expression" },
        { "Status = 'a' AND Progress", "Type mismatch in expression" },
        { "Nope = 1", "Field 'Nope' not found" },
        { "[Due Date] = '3/9/2024'", "Field 'Due Date' not found" },
        { "Upper(Task) = 'A'", "Field 'Upper' not found" },
        { "CompletedDate = 'tomorrow'", "'tomorrow' is not a valid date" },
        { "CompletedDate = '3/9/2024 10:00 AM'", "'3/9/2024 10:00 AM' is not a valid date" },
        { "CompletedDate = ''", "'' is not a valid date" },
        { "LastUsed = 'soon'", "'soon' is not a valid date and time" },
        { "Progress = 'many'", "'many' is not a valid integer value" },
        { "Progress = 5.5", "'5.5' is not a valid integer value" },
        { "Progress = 10-5", "'10-5' is not a valid integer value" },
        { "Progress >= 1e1", "'1e1' is not a valid integer value" },
        { "Progress = -", "'-' is not a valid integer value" },
        { "Ratio = 'half'", "'half' is not a valid floating point value" },
        { "Bookmarked = 'maybe'", "'maybe' is not a valid boolean value" },
        { "Points = 65536", "Constant out of range" },
        { "Points = -1", "Constant out of range" },
        { "Points IN (5, 70000)", "Constant out of range" },
        { "Progress = 3000000000", "Constant out of range" },
        { "Status > NULL", "NULL only allowed with '=' and '<>'" },
        { "Task LIKE NULL", "NULL only allowed with '=' and '<>'" },
        { "Progress + NULL = 1", "NULL only allowed with '=' and '<>'" },
        { "Status IN ('a', NULL)", "NULL only allowed with '=' and '<>'" },
        { "NULL", "NULL only allowed with '=' and '<>'" },
        { "Progress = 1 Priority = 'b'", "Operator expected but Priority found" },
        { "Status = 'a')", "Operator expected but ) found" },
    };
    for (const auto &[expression, message] : cases)
        EXPECT_EQ(errorOf(expression), message) << expression.toStdString();
}

TEST(FilterExpr, HugeExpressions_ParseOrFailCleanly)
{
    // 100000 open parentheses must be refused with the nesting message rather than parsed.
    EXPECT_EQ(errorOf(QString(100000, u'(') + "Bookmarked"), "Expression nested too deeply");

    // 150 levels must still parse, so the depth limit lies somewhere between 150 and 100000.
    QString nested = "Bookmarked";
    for (int i = 0; i < 150; ++i)
        nested = "(" + nested + ")";
    EXPECT_TRUE(passes(nested, row({ { "Bookmarked", Value::boolean(true) } })));

    QString alternatives = "Status = 'x0'";
    QString sum = "Progress";
    // Long flat chains are not nesting: 19999 ORs and 19999 additions must still parse and
    // evaluate.
    for (int i = 1; i < 20000; ++i) {
        alternatives += QStringLiteral(" OR Status = 'x%1'").arg(i);
        sum += " + 1";
    }
    // Only the last alternative matches, so every OR before it has to be evaluated and fail.
    EXPECT_TRUE(passes(alternatives, row({ { "Status", text("x19999") } })));
    // Progress is 1 and the sum adds 19999 ones, giving exactly 20000.
    EXPECT_TRUE(passes(sum + " = 20000", row({ { "Progress", Value::integer(1) } })));
}
