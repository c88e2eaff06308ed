#include "storage/RowValues.h"

#include <QString>
#include <gtest/gtest.h>
#include <vector>

using ql::RowValues;
using ql::Value;

namespace {

// A value of field `f` that no other field shares, of a kind that changes with the field.
Value valueFor(size_t f)
{
    switch (f % 4) {
    case 0:
        return Value::integer(qint64(f) * 7 - 3);
    case 1:
        return Value::text(QStringLiteral("field %1").arg(f));
    case 2:
        return Value::text(QString()); // an empty text is a value, not a null
    default:
        return Value::date(qint64(f) + 40000);
    }
}

// Every field's value of a row of `fields` fields where `isSet(f)` says which are set.
template <typename IsSet> std::vector<Value> rowOf(size_t fields, IsSet isSet)
{
    std::vector<Value> values(fields);
    for (size_t f = 0; f < fields; ++f)
        if (isSet(f))
            values[f] = valueFor(f);
    return values;
}

} // namespace

// Each field reads back the value it was given, null where it had none, whatever the number of
// fields (across the 64-field words of the presence bits) and whichever fields are set; so do the
// copy, the vector it gives back and a row made by moving the values out of a reader's vector.
TEST(RowValues, EveryField_ReadsBackAsGiven)
{
    const size_t fieldCounts[] = { 0, 1, 25, 63, 64, 65, 128, 130 };
    const struct
    {
        const char *name;
        bool (*isSet)(size_t);
    } patterns[] = {
        { "none", [](size_t) { return false; } },
        { "all", [](size_t) { return true; } },
        { "odd", [](size_t f) { return f % 2 == 1; } },
        { "first and last of each word", [](size_t f) { return f % 64 == 0 || f % 64 == 63; } },
        { "every third", [](size_t f) { return f % 3 == 0; } },
    };
    for (const size_t fields : fieldCounts) {
        for (const auto &p : patterns) {
            SCOPED_TRACE(testing::Message() << fields << " fields, " << p.name);
            const std::vector<Value> expected = rowOf(fields, p.isSet);
            std::vector<Value> scratch = expected;
            const RowValues moved(std::move(scratch));
            const RowValues copied(expected);
            const RowValues copyOfCopy = copied;
            for (const RowValues *row : { &moved, &copied, &copyOfCopy }) {
                ASSERT_EQ(row->size(), fields);
                for (size_t f = 0; f < fields; ++f) {
                    ASSERT_TRUE((*row)[f] == expected[f]) << "field " << f;
                    ASSERT_EQ(row->find(f) == nullptr, expected[f].isNull()) << "field " << f;
                }
                EXPECT_TRUE(row->toVector() == expected);
                size_t walked = 0;
                for (const Value &v : *row)
                    EXPECT_TRUE(v == expected[walked++]);
                EXPECT_EQ(walked, fields);
            }
            // The reader fills the same vector again for the next row: it keeps its size, all null.
            ASSERT_EQ(scratch.size(), fields);
            for (const Value &v : scratch)
                EXPECT_TRUE(v.isNull());
        }
    }
}

// Setting a field adds, replaces or removes its value and leaves the others as they were; rows
// are equal when every field is, an empty text and a null being different values.
TEST(RowValues, Set_ChangesOneFieldAndEqualityComparesEveryField)
{
    for (const size_t fields : { size_t(3), size_t(25), size_t(70) }) {
        SCOPED_TRACE(testing::Message() << fields << " fields");
        std::vector<Value> expected = rowOf(fields, [](size_t f) { return f % 2 == 0; });
        RowValues row(expected);
        const RowValues before = row;
        const struct
        {
            size_t field;
            Value value;
        } steps[] = {
            { 1, Value::text(QStringLiteral("added")) }, // null to a value
            { 0, Value::integer(99) }, // a value replaced
            { 2, Value() }, // a value removed
            { fields - 1, Value::boolean(true) }, // the last field
            { 1, Value() }, // the added one removed again
            { 2, Value() }, // a null set null
        };
        for (const auto &s : steps) {
            row.set(s.field, s.value);
            expected[s.field] = s.value;
            ASSERT_TRUE(row.toVector() == expected) << "after setting field " << s.field;
            EXPECT_TRUE(row != before);
        }
        EXPECT_TRUE(row == RowValues(expected));
        EXPECT_TRUE(before == RowValues(before.toVector()));
    }

    std::vector<Value> emptyText(3);
    emptyText[1] = Value::text(QString());
    const std::vector<Value> null(3);
    EXPECT_TRUE(RowValues(emptyText) != RowValues(null));
    EXPECT_TRUE(RowValues(null) != RowValues(std::vector<Value>(4)));
    EXPECT_TRUE(RowValues() == RowValues(std::vector<Value>()));

    // Same set fields, one value different; and the same values at different fields.
    std::vector<Value> a(5), b(5), c(5);
    a[1] = Value::integer(1);
    b[1] = Value::integer(2);
    c[2] = Value::integer(1);
    EXPECT_TRUE(RowValues(a) != RowValues(b));
    EXPECT_TRUE(RowValues(a) != RowValues(c));
}

// The texts of a row stay readable after the strings and the row they came from are gone, and a
// row assigned to itself or moved keeps its values.
TEST(RowValues, Texts_OutliveTheirSources)
{
    RowValues kept;
    {
        QString source = QStringLiteral("written once");
        source.detach();
        std::vector<Value> values(4);
        values[3] = Value::text(source);
        RowValues row(std::move(values));
        source[0] = u'X';
        kept = row;
        RowValues &self = kept;
        kept = self;
    }
    RowValues moved = std::move(kept);
    EXPECT_EQ(moved[3].text(), QStringLiteral("written once"));
    EXPECT_TRUE(moved[0].isNull());
}

// Finding a value counts the presence bits below its field: with the processor's instruction where
// it has one, in registers otherwise. Both counts agree with a bit-by-bit count on words that set
// no bit, every bit, the top bit alone and scattered patterns.
TEST(RowValues, BitCounts_AgreeWithCountingBitByBit)
{
    const quint64 words[]
        = { 0, 1, ~quint64(0), quint64(1) << 63, 0x5555555555555555ULL, 0xAAAAAAAAAAAAAAAAULL,
              0x0123456789ABCDEFULL, 0x8000000000000001ULL, 0x00000000FFFFFFFFULL, 0x1FFFFFFULL };
    for (const quint64 word : words) {
        size_t expected = 0;
        for (int bit = 0; bit < 64; ++bit)
            expected += (word >> bit) & 1;
        EXPECT_EQ(RowValues::bitsSetInRegisters(word), expected) << std::hex << word;
        EXPECT_EQ(RowValues::countBits(word), expected) << std::hex << word;
    }
}
