#include "storage/RowValues.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace ql {

const Value &RowValues::nullValue()
{
    static const Value null {};
    return null;
}

RowValues::Header *RowValues::allocate(size_t fields, size_t count)
{
    const size_t bytes = sizeof(Header) + wordsFor(fields) * sizeof(quint64) + count * sizeof(Value);
    auto *data = static_cast<Header *>(::operator new(bytes));
    data->size = quint32(fields);
    data->count = quint32(count);
    std::memset(data + 1, 0, wordsFor(fields) * sizeof(quint64));
    return data;
}

void RowValues::release()
{
    if (!m_data)
        return;
    Value *v = values();
    for (quint32 i = 0; i < m_data->count; ++i)
        v[i].~Value();
    ::operator delete(m_data);
    m_data = nullptr;
}

// Fills this (empty) row from every field's value; moves them out when `values` is an rvalue.
template <typename Values> void RowValues::build(Values &&values)
{
    if (values.empty())
        return;
    size_t count = 0;
    for (const Value &value : values)
        count += value.isNull() ? 0 : 1;
    m_data = allocate(values.size(), count);
    quint64 *words = presence();
    Value *out = this->values();
    for (size_t field = 0; field < values.size(); ++field) {
        if (values[field].isNull())
            continue;
        words[field >> 6] |= quint64(1) << (field & 63);
        if constexpr (std::is_rvalue_reference_v<Values &&>)
            new (out++) Value(std::move(values[field]));
        else
            new (out++) Value(values[field]);
    }
}

RowValues::RowValues(const std::vector<Value> &values)
{
    build(values);
}

RowValues::RowValues(std::vector<Value> &&values)
{
    build(std::move(values));
}

RowValues::RowValues(const RowValues &other)
{
    if (!other.m_data)
        return;
    m_data = allocate(other.m_data->size, other.m_data->count);
    std::memcpy(presence(), other.presence(), wordsFor(m_data->size) * sizeof(quint64));
    const Value *from = other.values();
    Value *to = values();
    for (quint32 i = 0; i < m_data->count; ++i)
        new (to + i) Value(from[i]);
}

RowValues &RowValues::operator=(const RowValues &other)
{
    if (this != &other) {
        RowValues copy(other);
        std::swap(m_data, copy.m_data);
    }
    return *this;
}

RowValues &RowValues::operator=(RowValues &&other) noexcept
{
    if (this != &other) {
        release();
        std::swap(m_data, other.m_data);
    }
    return *this;
}

RowValues::~RowValues()
{
    release();
}

void RowValues::set(size_t field, Value value)
{
    const Value *current = find(field);
    if (!current && value.isNull())
        return;
    if (current && !value.isNull()) {
        *const_cast<Value *>(current) = std::move(value);
        return;
    }
    std::vector<Value> all = toVector();
    all[field] = std::move(value);
    RowValues rebuilt(std::move(all));
    std::swap(m_data, rebuilt.m_data);
}

std::vector<Value> RowValues::toVector() const
{
    std::vector<Value> all(size());
    if (!m_data)
        return all;
    const quint64 *words = presence();
    const Value *v = values();
    for (size_t field = 0; field < all.size(); ++field)
        if (words[field >> 6] & (quint64(1) << (field & 63)))
            all[field] = *v++;
    return all;
}

bool operator==(const RowValues &a, const RowValues &b)
{
    if (a.size() != b.size())
        return false;
    if (!a.m_data)
        return true;
    if (a.m_data->count != b.m_data->count
        || std::memcmp(a.presence(), b.presence(), RowValues::wordsFor(a.size()) * sizeof(quint64)) != 0)
        return false;
    const Value *x = a.values();
    const Value *y = b.values();
    for (quint32 i = 0; i < a.m_data->count; ++i)
        if (x[i] != y[i])
            return false;
    return true;
}

} // namespace ql
