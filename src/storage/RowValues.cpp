/*
 * Implements the parts of RowValues that manage its single allocation: the values that are set, in
 * field order, followed by the bit words of fields 64 and up. build counts the non-null values,
 * calls allocate for exactly that many, and then constructs each value in place while setting its
 * field's bit. The copy constructor and operator== work on the same layout. release destroys the
 * values and frees the block, and both the destructor and move assignment go through it. set
 * changes a value in place when the count of set values stays the same, and otherwise rebuilds the
 * whole row through toVector.
 */
#include "storage/RowValues.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace ql {

// The row is 8 bytes of near bits, two 4-byte counts and a pointer: 8 + 4 + 4 + 8 = 24.
static_assert(sizeof(RowValues) == 24, "a table holds a row of values for every version");
// far() points at m_values + m_count, so the bit words start right after the last value; that
// address is aligned for quint64 only because Value is aligned at least as strictly.
static_assert(alignof(Value) >= alignof(quint64), "the far bits follow the values");

const Value RowValues::s_null {};

namespace {

// Asks the processor at run time only on an x86-64 build that does not already assume the
// instruction; elsewhere bitsSet never reads the flag.
bool processorHasPopcnt()
{
#if defined(__x86_64__) && !defined(__POPCNT__)
    // The processor data must be set up before __builtin_cpu_supports can be used here, since this
    // runs during static initialisation.
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

} // namespace

const bool RowValues::s_hasPopcnt = processorHasPopcnt();

// Only for fields 64 and up. The index of a value is the number of set bits before its field. For
// field 130: all of m_near, then all of far word 0 (fields 64 to 127), then the bits below bit 2
// of word 1, masked with (1 << 2) - 1 = 3.
const Value *RowValues::findFar(size_t field) const
{
    if (!has(field))
        return nullptr;
    const quint64 *words = far();
    size_t before = bitsSet(m_near);
    const size_t word = field / 64 - 1;
    for (size_t w = 0; w < word; ++w)
        before += bitsSet(words[w]);
    before += bitsSet(words[word] & ((quint64(1) << (field & 63)) - 1));
    return m_values + before;
}

// farWords gives 0 words for 64 fields, 1 for 65 to 128 and 2 for 129. A row with no values still
// allocates when it has far words, so that has() can read them.
void RowValues::allocate(size_t fields, size_t count)
{
    m_size = quint32(fields);
    m_count = quint32(count);
    m_near = 0;
    m_values = nullptr;
    const size_t words = farWords(fields);
    if (count == 0 && words == 0)
        return;
    // The block is raw memory: build and the copy constructor construct the values in it with
    // placement new.
    m_values = static_cast<Value *>(::operator new(count * sizeof(Value) + words * sizeof(quint64)));
    std::memset(static_cast<void *>(m_values + count), 0, words * sizeof(quint64));
}

// forget leaves the row empty and unowned, so a later release or destructor frees nothing twice.
void RowValues::release()
{
    for (quint32 i = 0; i < m_count; ++i)
        m_values[i].~Value();
    ::operator delete(m_values);
    forget();
}

// Fills this (empty) row from every field's value; moves them out when `values` is an rvalue.
template <typename Values> void RowValues::build(Values &&values)
{
    // A first pass counts the set values so that the block holds exactly that many.
    size_t count = 0;
    for (const Value &value : values)
        count += value.isNull() ? 0 : 1;
    allocate(values.size(), count);
    // allocate has already cleared these words, so setting bits with |= is enough.
    quint64 *words = reinterpret_cast<quint64 *>(m_values + count);
    Value *out = m_values;
    for (size_t field = 0; field < values.size(); ++field) {
        if (values[field].isNull())
            continue;
        if (field < NearFields)
            m_near |= quint64(1) << field;
        else
            words[field / 64 - 1] |= quint64(1) << (field & 63);
        // Values is deduced as a plain vector for an rvalue argument. Moving a Value leaves it
        // null, which is how the vector keeps its size with every value null.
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
    // Same sizes and the same bits, so the far words can be copied byte for byte.
    allocate(other.m_size, other.m_count);
    m_near = other.m_near;
    if (farWords(m_size) != 0)
        std::memcpy(static_cast<void *>(m_values + m_count), other.far(), farWords(m_size) * sizeof(quint64));
    for (quint32 i = 0; i < m_count; ++i)
        new (m_values + i) Value(other.m_values[i]);
}

RowValues &RowValues::operator=(const RowValues &other)
{
    if (this != &other) {
        // The copy is complete before release runs in the move assignment, so a failed allocation
        // leaves *this unchanged.
        RowValues copy(other);
        *this = std::move(copy);
    }
    return *this;
}

RowValues &RowValues::operator=(RowValues &&other) noexcept
{
    if (this != &other) {
        // Frees this row's values first; forget then keeps other's destructor from freeing the
        // block it handed over.
        release();
        m_near = other.m_near;
        m_size = other.m_size;
        m_count = other.m_count;
        m_values = other.m_values;
        other.forget();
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
    // Three cases. Null over no value changes nothing. A value over a value keeps the count and
    // the bits, so it is replaced in place. A change between null and set alters the count and the
    // layout, so the row is rebuilt.
    if (!current && value.isNull())
        return;
    if (current && !value.isNull()) {
        // find returns a const pointer; its offset from m_values gives the same slot as a writable
        // one.
        m_values[current - m_values] = std::move(value);
        return;
    }
    std::vector<Value> all = toVector();
    all[field] = std::move(value);
    *this = RowValues(std::move(all));
}

std::vector<Value> RowValues::toVector() const
{
    std::vector<Value> all(m_size);
    // Values are stored in field order, so one pointer walks forward and advances only on fields
    // that have a bit.
    const Value *v = m_values;
    for (size_t field = 0; field < all.size(); ++field)
        if (has(field))
            all[field] = *v++;
    return all;
}

bool operator==(const RowValues &a, const RowValues &b)
{
    // Cheap checks first. With the same bits, the i-th value belongs to the same field in both
    // rows, so comparing the values in order is enough.
    if (a.m_size != b.m_size || a.m_count != b.m_count || a.m_near != b.m_near)
        return false;
    const size_t words = RowValues::farWords(a.m_size);
    if (words != 0 && std::memcmp(a.far(), b.far(), words * sizeof(quint64)) != 0)
        return false;
    for (quint32 i = 0; i < a.m_count; ++i)
        if (a.m_values[i] != b.m_values[i])
            return false;
    return true;
}

} // namespace ql
