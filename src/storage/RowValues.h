#pragma once

#include "storage/Value.h"

#include <cstddef>
#include <iterator>
#include <vector>

namespace ql {

// The values of one row version, one for every field of the table, of which only those that are
// set take room. A task leaves about half its fields empty (no completion date, no category, no
// note), and a table holds every version of every row: at 16 bytes a value and 25 fields a row,
// the empty ones were a third of a large list's memory.
//
// The row holds one bit per field (set where the field has a value), those of the first 64 fields
// in the row itself, and one allocation with the values that are set, in field order, followed by
// the bits of any further fields. Finding a value counts the bits before its field: for the first
// 64 fields that needs nothing but the row itself, so a walk over many rows can work out where a
// value lies and fetch it ahead, as it could when every field had its place. A row without values
// allocates nothing.
//
// Rows are built whole (from a vector of every field's value) and read many times; `set` rebuilds
// the allocation, which suits the rare single change of a stored version.
class RowValues
{
public:
    RowValues() = default;
    // Every field's value, null or not, in field order.
    RowValues(const std::vector<Value> &values); // NOLINT(google-explicit-constructor)
    // As above, but moves the set values out of `values`: the vector keeps its size, with every
    // value null, so that a reader can fill it again for the next row without allocating.
    RowValues(std::vector<Value> &&values); // NOLINT(google-explicit-constructor)
    RowValues(const RowValues &other);
    RowValues(RowValues &&other) noexcept
        : m_near(other.m_near)
        , m_size(other.m_size)
        , m_count(other.m_count)
        , m_values(other.m_values)
    {
        other.forget();
    }
    RowValues &operator=(const RowValues &other);
    RowValues &operator=(RowValues &&other) noexcept;
    ~RowValues();

    // The number of fields.
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // The value of `field` (< size()), a null value where the field has none.
    const Value &operator[](size_t field) const
    {
        const Value *value = find(field);
        return value ? *value : nullValue();
    }
    // The value of `field` (< size()), or nullptr where the field has none.
    const Value *find(size_t field) const
    {
        if (field >= NearFields)
            return findFar(field);
        const quint64 bit = quint64(1) << field;
        return (m_near & bit) ? m_values + bitsSet(m_near & (bit - 1)) : nullptr;
    }

    // Asks the processor to fetch the value of `field` ahead of its use, as a walk over many rows
    // does a few rows on: rows are allocations of their own, of many sizes. Nothing for a field the
    // row does not have.
    void prefetch(size_t field) const
    {
        if (field < m_size)
            if (const Value *value = find(field))
                __builtin_prefetch(value);
    }
    // Asks the processor to fetch the characters of the text of `field` ahead of their use. This
    // reads the value, which the walk fetched a few rows earlier. Nothing where there is no text.
    void prefetchText(size_t field) const
    {
        if (field < m_size)
            if (const Value *value = find(field); value && value->kind() == Value::Kind::Text)
                __builtin_prefetch(value->textView().data());
    }
    // How many rows ahead of their use a walk fetches values, and the characters of texts.
    static constexpr size_t ValuesAhead = 16;
    static constexpr size_t TextsAhead = 8;

    // Gives `field` (< size()) the value `value` (null to empty it).
    void set(size_t field, Value value);

    // Every field's value, null or not, in field order.
    std::vector<Value> toVector() const;

    friend bool operator==(const RowValues &a, const RowValues &b);
    friend bool operator!=(const RowValues &a, const RowValues &b) { return !(a == b); }

    // Walks every field's value in field order, nulls included.
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Value;
        using difference_type = std::ptrdiff_t;
        using pointer = const Value *;
        using reference = const Value &;

        const_iterator(const RowValues *row, size_t field)
            : m_row(row)
            , m_field(field)
        {
        }
        reference operator*() const { return (*m_row)[m_field]; }
        const_iterator &operator++()
        {
            ++m_field;
            return *this;
        }
        bool operator==(const const_iterator &o) const { return m_field == o.m_field; }
        bool operator!=(const const_iterator &o) const { return m_field != o.m_field; }

    private:
        const RowValues *m_row;
        size_t m_field;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    // The number of bits set in `word`, as finding a value counts them: with the processor's
    // instruction where it has one. Public, with the count in registers, for their test.
    static size_t countBits(quint64 word) { return bitsSet(word); }
    static size_t bitsSetInRegisters(quint64 word)
    {
        word -= (word >> 1) & 0x5555555555555555ULL;
        word = (word & 0x3333333333333333ULL) + ((word >> 2) & 0x3333333333333333ULL);
        word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
        return size_t((word * 0x0101010101010101ULL) >> 56);
    }

private:
    static constexpr size_t NearFields = 64;

    // The number of bits set in `word`. The compiler's own count becomes a call into its support
    // library where the processor is not known at build time to have an instruction for it (the
    // x86-64 baseline), so the instruction is used where the processor running the program has it,
    // and the bits are counted in registers where it has not. The check is one well-predicted
    // branch; the instruction makes every walk over many rows a tenth faster.
    static size_t bitsSet(quint64 word)
    {
#if defined(__POPCNT__)
        return size_t(__builtin_popcountll(word));
#else
#if defined(__x86_64__)
        if (s_hasPopcnt) {
            quint64 count;
            asm("popcntq %1, %0" : "=r"(count) : "rm"(word));
            return size_t(count);
        }
#endif
        return bitsSetInRegisters(word);
#endif
    }

    // Whether the processor running the program counts bits in one instruction; false until the
    // program's static data is set up, which only means counting in registers until then.
    static const bool s_hasPopcnt;

    // Words of bits kept after the values, for the fields from the 65th on.
    static size_t farWords(size_t fields)
    {
        return fields > NearFields ? (fields - 1) / 64 : 0;
    }
    // The null value a field without one reads as: a global, so reading it costs no call.
    static const Value s_null;
    static const Value &nullValue()
    {
        return s_null;
    }

    const quint64 *far() const
    {
        return reinterpret_cast<const quint64 *>(m_values + m_count);
    }
    bool has(size_t field) const
    {
        if (field < NearFields)
            return m_near & (quint64(1) << field);
        return far()[field / 64 - 1] & (quint64(1) << (field & 63));
    }
    const Value *findFar(size_t field) const;

    // Makes room for `count` values and the bits of `fields` fields, the far bits cleared and no
    // value constructed yet.
    void allocate(size_t fields, size_t count);
    void release();
    void forget()
    {
        m_near = 0;
        m_size = 0;
        m_count = 0;
        m_values = nullptr;
    }
    template <typename Values> void build(Values &&values);

    quint64 m_near = 0; // the bits of the first 64 fields
    quint32 m_size = 0; // fields
    quint32 m_count = 0; // values kept
    Value *m_values = nullptr; // m_count values, then the far bits; null when neither is needed
};

} // namespace ql
