/*
 * Supplies what the filter's nodes and its reading of filter text share: errors thrown as Error,
 * tests on characters and keywords, counting in code points, and readers for integer, float and
 * time literals. It also compares and computes on row values. A comparison yields a three-way int,
 * wrapped in an optional that is empty when a side is null or the kinds do not compare, and holds
 * turns that int into the truth of a CmpOp. Arithmetic answers with a null Value where the kinds
 * have no meaning together, on division by zero, or where a date would leave ±MaxDays.
 */
#include "storage/filter/FilterValues.h"

#include "platform/Error.h"

#include <cmath>

namespace ql::filter {

[[noreturn]] void fail(const QString &message)
{
    // Every failure in this file goes through here.
    throw Error(message);
}

[[noreturn]] void failTypeMismatch()
{
    fail(QStringLiteral("Type mismatch in expression"));
}

[[noreturn]] void failNullOperator()
{
    fail(QStringLiteral("NULL only allowed with '=' and '<>'"));
}

bool isBlank(QChar c)
{
    // Space and every control character (tab is 9) count as blank.
    return c.unicode() < u'!';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isNameStart(QChar c)
{
    // Any code unit from 0x80 up can start a name, a surrogate half included.
    return isAsciiLetter(c) || c == u'_' || c.unicode() >= 0x80;
}

bool isNamePart(QChar c)
{
    // '.', '[' and ']' may continue a name but never start one.
    return isNameStart(c) || isDigit(c) || c == u'.' || c == u'[' || c == u']';
}

bool isNumberPart(QChar c, QChar decimal)
{
    // The decimal separator comes from the caller, so ',' counts where the locale uses it.
    return isDigit(c) || c == u'+' || c == u'-' || c == u'E' || c == u'e' || c == decimal;
}

// Keywords are ASCII words; comparing ASCII only keeps look-alike letters of other scripts out.
bool isWord(QStringView text, const char *word)
{
    // `word` is upper-case ASCII. Only a to z in `text` are raised, by subtracting 32 ('a' 97
    // becomes 'A' 65), so "and" matches "AND", and the lengths must be equal.
    qsizetype i = 0;
    for (; word[i]; ++i) {
        if (i >= text.size())
            return false;
        const char16_t c = text[i].unicode();
        const char16_t upper = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
        if (upper != char16_t(word[i]))
            return false;
    }
    return i == text.size();
}

// Characters are code points: a surrogate pair is one character and is never split.
qsizetype nextChar(QStringView s, qsizetype i)
{
    // Requires i < s.size(). A high surrogate without a low one after it counts as one character.
    return s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate() ? i + 2 : i + 1;
}

qsizetype previousChar(QStringView s, qsizetype i)
{
    // Requires i >= 1. The i >= 2 test comes before s[i - 2] is read.
    return s[i - 1].isLowSurrogate() && i >= 2 && s[i - 2].isHighSurrogate() ? i - 2 : i - 1;
}

// The number of code units that the first `chars` characters of `s` take.
qsizetype unitsOfChars(QStringView s, qsizetype chars)
{
    // Stops at the end, so asking for more characters than there are gives s.size(). For "a", a
    // surrogate pair and "b", 2 characters take 3 units.
    qsizetype i = 0;
    for (; chars > 0 && i < s.size(); --chars)
        i = nextChar(s, i);
    return i;
}

qsizetype charCount(QStringView s)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); i = nextChar(s, i))
        ++n;
    return n;
}

QString leftChars(const QString &text, qsizetype chars)
{
    const qsizetype units = unitsOfChars(text, chars);
    // An uncut text is returned as it is, so no new string is built.
    return units == text.size() ? text : text.left(units);
}

std::optional<qint64> readInteger(const QString &text)
{
    bool ok = false;
    // Fails on any character after the digits or on overflow: "12.5" gives no integer.
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<double> readFloat(const QString &text, QChar decimal)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Only digits, signs, exponent letters and the locale's separator pass, which keeps out words
    // such as "inf". Where the separator is ',', "1.5" is refused.
    for (QChar c : t) {
        if (!isDigit(c) && c != u'+' && c != u'-' && c != u'e' && c != u'E' && c != decimal)
            return std::nullopt;
    }
    t.replace(decimal, u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<QTime> readTime(const QString &text, const SystemFormats &formats)
{
    QString t = text.trimmed();
    // A narrow no-break space becomes a plain space in both the text and the short format, so a
    // time typed with a plain space matches. The long format is tried first.
    t.replace(QChar(0x202F), u' ');
    QString shortFormat = formats.locale().timeFormat(QLocale::ShortFormat);
    shortFormat.replace(QChar(0x202F), u' ');
    for (const QString &format : { formats.longTimeFormat(), shortFormat }) {
        const QTime time = formats.locale().toTime(t, format);
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

bool holds(CmpOp op, int c)
{
    switch (op) {
    case CmpOp::Eq:
        return c == 0;
    case CmpOp::Ne:
        return c != 0;
    case CmpOp::Lt:
        return c < 0;
    case CmpOp::Gt:
        return c > 0;
    case CmpOp::Le:
        return c <= 0;
    case CmpOp::Ge:
        return c >= 0;
    }
    return false;
}

// The operator that gives the same result with the operands swapped.
CmpOp mirrored(CmpOp op)
{
    // Eq and Ne are symmetric; a < b holds exactly when b > a.
    switch (op) {
    case CmpOp::Lt:
        return CmpOp::Gt;
    case CmpOp::Gt:
        return CmpOp::Lt;
    case CmpOp::Le:
        return CmpOp::Ge;
    case CmpOp::Ge:
        return CmpOp::Le;
    default:
        return op;
    }
}

int threeWay(qint64 a, qint64 b)
{
    // Comparing instead of subtracting cannot overflow at the ends of qint64.
    return (a > b) - (a < b);
}

qint64 floorDiv(qint64 a, qint64 b)
{
    // Rounds toward minus infinity, where C++ division truncates toward zero. -1 / MsecsPerDay
    // truncates to 0; the remainder is non-zero and the signs differ, so the result is -1.
    // Requires b != 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

bool isNumberKind(Value::Kind k)
{
    return k == Value::Kind::Integer || k == Value::Kind::Float;
}

bool isDateKind(Value::Kind k)
{
    return k == Value::Kind::Date || k == Value::Kind::DateTime;
}

double toDouble(const Value &v)
{
    // Any kind other than Integer is read as Float, so callers check for a number kind first.
    return v.kind() == Value::Kind::Integer ? double(v.toInteger()) : v.toFloat();
}

// A day against a moment, without multiplying the day count into milliseconds (which could overflow).
int compareDayWithMoment(qint64 days, qint64 msecs)
{
    // A day stands for its midnight. The moment one millisecond after midnight of day 1 has
    // momentDay 1 but is not midnight, so the day is less (-1).
    const qint64 momentDay = floorDiv(msecs, MsecsPerDay);
    if (days != momentDay)
        return threeWay(days, momentDay);
    return msecs == momentDay * MsecsPerDay ? 0 : -1;
}

int compareTexts(QStringView a, QStringView b, const SystemFormats &formats)
{
    // Identical texts are equal under any collation; this spares the collator the common hit.
    if (a == b)
        return 0;
    return formats.compareText(a, b, /*caseSensitive*/ true);
}

bool isPrintableAscii(QStringView s)
{
    // From space (0x20) to '~' (0x7E); an empty text counts as printable.
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// Whether two texts are equal by collation. Texts of printable ASCII characters are equal by
// collation only when they are the same: each of those characters has weights of its own and none
// is ignorable. That answers the views' "Status <> 'Complete'" without the collator for almost
// every row.
bool textsEqual(QStringView a, QStringView b, bool bIsPrintableAscii, const SystemFormats &formats)
{
    if (a == b)
        return true;
    // Two different texts that are both printable ASCII cannot collate equal. The flag for `b`
    // lets a caller test its literal once.
    if (bIsPrintableAscii && isPrintableAscii(a))
        return false;
    return formats.compareText(a, b, /*caseSensitive*/ true) == 0;
}

// Compares two values of comparable kinds; empty when either is null or the kinds do not compare.
std::optional<int> compareValues(const Value &a, const Value &b, const SystemFormats &formats)
{
    using K = Value::Kind;
    const K ka = a.kind();
    const K kb = b.kind();
    if (ka == K::Null || kb == K::Null)
        return std::nullopt;
    // Text compares only with text, and Time only with Time, so a Time against a DateTime gives no
    // order.
    if (ka == K::Text && kb == K::Text)
        return compareTexts(a.textView(), b.textView(), formats);
    // Two integers compare exactly; through double, values above 2^53 could lose their difference.
    if (ka == K::Integer && kb == K::Integer)
        return threeWay(a.toInteger(), b.toInteger());
    if (isNumberKind(ka) && isNumberKind(kb)) {
        const double x = toDouble(a);
        const double y = toDouble(b);
        if (std::isnan(x) || std::isnan(y))
            return std::nullopt;
        // Same three-way form as threeWay, on doubles that are known not to be NaN.
        return (x > y) - (x < y);
    }
    if (ka == K::Date && kb == K::Date)
        return threeWay(a.days(), b.days());
    if (ka == K::DateTime && kb == K::DateTime)
        return threeWay(a.msecs(), b.msecs());
    if (ka == K::Date && kb == K::DateTime)
        return compareDayWithMoment(a.days(), b.msecs());
    // The operands are swapped for compareDayWithMoment, so the sign is turned back.
    if (ka == K::DateTime && kb == K::Date)
        return -compareDayWithMoment(b.days(), a.msecs());
    if (ka == K::Time && kb == K::Time)
        return threeWay(a.msecsOfDay(), b.msecsOfDay());
    if (ka == K::Boolean && kb == K::Boolean)
        return int(a.toBoolean()) - int(b.toBoolean());
    return std::nullopt;
}

Value numberArithmetic(ArithOp op, const Value &a, const Value &b)
{
    // Integer results are checked for overflow, and on overflow the sum falls through to double.
    // Division always goes through double, so 7 / 2 gives 3.5, and dividing by zero gives null.
    if (a.kind() == Value::Kind::Integer && b.kind() == Value::Kind::Integer && op != ArithOp::Div) {
        qint64 r = 0;
        bool overflow = false;
        switch (op) {
        case ArithOp::Add:
            overflow = __builtin_add_overflow(a.toInteger(), b.toInteger(), &r);
            break;
        case ArithOp::Sub:
            overflow = __builtin_sub_overflow(a.toInteger(), b.toInteger(), &r);
            break;
        case ArithOp::Mul:
            overflow = __builtin_mul_overflow(a.toInteger(), b.toInteger(), &r);
            break;
        case ArithOp::Div:
            break;
        }
        if (!overflow)
            return Value::integer(r);
    }
    const double x = toDouble(a);
    const double y = toDouble(b);
    switch (op) {
    case ArithOp::Add:
        return Value::floating(x + y);
    case ArithOp::Sub:
        return Value::floating(x - y);
    case ArithOp::Mul:
        return Value::floating(x * y);
    case ArithOp::Div:
        return y == 0 ? Value() : Value::floating(x / y);
    }
    return Value();
}

Value momentFromDouble(double msecs)
{
    // Beyond MaxDays days in milliseconds, or not finite, the moment is null; otherwise it is
    // rounded to the nearest millisecond.
    if (!std::isfinite(msecs) || std::fabs(msecs) > double(MaxDays) * MsecsPerDay)
        return Value();
    return Value::dateTime(std::llround(msecs));
}

// A date or date-time moved by `days` (sign -1 moves back).
Value shiftDate(const Value &date, const Value &days, int sign)
{
    if (days.kind() == Value::Kind::Integer) {
        qint64 step = 0;
        // With sign -1, the smallest qint64 cannot be negated, so that overflow gives null as
        // well.
        if (__builtin_mul_overflow(days.toInteger(), qint64(sign), &step))
            return Value();
        if (date.kind() == Value::Kind::Date) {
            qint64 r = 0;
            if (__builtin_add_overflow(date.days(), step, &r) || r < -MaxDays || r > MaxDays)
                return Value();
            return Value::date(r);
        }
        qint64 shift = 0;
        qint64 r = 0;
        if (__builtin_mul_overflow(step, MsecsPerDay, &shift)
            || __builtin_add_overflow(date.msecs(), shift, &r) || r < -MaxDays * MsecsPerDay
            || r > MaxDays * MsecsPerDay)
            return Value();
        return Value::dateTime(r);
    }
    // A fractional day count always gives a DateTime, even from a Date: a Date plus 0.5 moves
    // 43,200,000 ms, to noon.
    const double base
        = date.kind() == Value::Kind::Date ? double(date.days()) * MsecsPerDay : double(date.msecs());
    return momentFromDouble(base + sign * days.toFloat() * MsecsPerDay);
}

Value dateDifference(const Value &a, const Value &b)
{
    // Two Dates differ by a whole number of days. Any DateTime makes the result a fractional day
    // count: 36 hours gives 1.5.
    if (a.kind() == Value::Kind::Date && b.kind() == Value::Kind::Date) {
        qint64 r = 0;
        if (__builtin_sub_overflow(a.days(), b.days(), &r))
            return Value();
        return Value::integer(r);
    }
    auto msecsOf = [](const Value &v) {
        return v.kind() == Value::Kind::Date ? double(v.days()) * MsecsPerDay : double(v.msecs());
    };
    return Value::floating((msecsOf(a) - msecsOf(b)) / MsecsPerDay);
}

// Arithmetic on row values; null wherever the kinds have no meaning together.
Value arithmetic(ArithOp op, const Value &a, const Value &b)
{
    using K = Value::Kind;
    const K ka = a.kind();
    const K kb = b.kind();
    if (ka == K::Null || kb == K::Null)
        return Value();
    if (ka == K::Text && kb == K::Text)
        return op == ArithOp::Add ? Value::text(a.text() + b.text()) : Value();
    if (isNumberKind(ka) && isNumberKind(kb))
        return numberArithmetic(op, a, b);
    if (isDateKind(ka) && isNumberKind(kb) && (op == ArithOp::Add || op == ArithOp::Sub))
        return shiftDate(a, b, op == ArithOp::Add ? 1 : -1);
    // A number plus a date moves the date, but a number minus a date has no meaning and falls to
    // null.
    if (isNumberKind(ka) && isDateKind(kb) && op == ArithOp::Add)
        return shiftDate(b, a, 1);
    if (isDateKind(ka) && isDateKind(kb) && op == ArithOp::Sub)
        return dateDifference(a, b);
    return Value();
}

} // namespace ql::filter
