#pragma once

#include "storage/Value.h"

#include <QtCore/qalgorithms.h>
#include <cstddef>
#include <iterator>
#include <vector>

namespace ql {

// The values of one row version, one for every field of the table, of which only those that are
// set take room. A task leaves about half its fields empty (no completion date, no category, no
// note), and a table holds every version of every row: at 16 bytes a value and 25 fields a row,
// the empty ones were a third of a large list's memory.
//
// One allocation holds the number of fields, the number of values kept, one bit per field (set
// where the field has a value) and the values that are set, in field order. Reading a field counts
// the bits before it. A row of no fields allocates nothing.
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
        : m_data(other.m_data)
    {
        other.m_data = nullptr;
    }
    RowValues &operator=(const RowValues &other);
    RowValues &operator=(RowValues &&other) noexcept;
    ~RowValues();

    // The number of fields.
    size_t size() const { return m_data ? m_data->size : 0; }
    bool empty() const { return size() == 0; }

    // The value of `field` (< size()), a null value where the field has none.
    const Value &operator[](size_t field) const
    {
        const Value *value = find(field);
        return value ? *value : nullValue();
    }
    // The value of `field` (< size()), or nullptr where the field has none.
    const Value *find(size_t field) const
    {
        const quint64 *words = presence();
        const quint64 word = words[field >> 6];
        const quint64 bit = quint64(1) << (field & 63);
        if (!(word & bit))
            return nullptr;
        size_t before = size_t(qPopulationCount(word & (bit - 1)));
        for (size_t w = 0; w < (field >> 6); ++w)
            before += size_t(qPopulationCount(words[w]));
        return values() + before;
    }
    // Where the row's memory starts, for prefetching it before the values are read.
    const void *address() const { return m_data; }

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

private:
    struct Header
    {
        quint32 size; // fields
        quint32 count; // values kept
    };
    static_assert(sizeof(Header) == 8 && alignof(Value) <= 8, "the words and values follow the header");

    static size_t wordsFor(size_t fields) { return (fields + 63) / 64; }
    static const Value &nullValue();

    const quint64 *presence() const { return reinterpret_cast<const quint64 *>(m_data + 1); }
    quint64 *presence() { return reinterpret_cast<quint64 *>(m_data + 1); }
    const Value *values() const
    {
        return reinterpret_cast<const Value *>(presence() + wordsFor(m_data->size));
    }
    Value *values() { return reinterpret_cast<Value *>(presence() + wordsFor(m_data->size)); }

    // Allocates a row of `fields` fields with room for `count` values, the bits cleared and no
    // value constructed yet.
    static Header *allocate(size_t fields, size_t count);
    void release();
    template <typename Values> void build(Values &&values);

    Header *m_data = nullptr;
};

} // namespace ql
