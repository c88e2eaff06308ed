/*
 * Holds a table of rows in memory, with a cursor, an editing buffer, sort orders, a text filter
 * and an optional change log, and reads and writes it as datapacket documents. installData turns a
 * document's versions into live rows and orders. resetView and rebuildView derive the view, which
 * is the row ids of the active order narrowed by the filter; cursor moves, value reads and edits
 * all go through it. Edits work on a pending copy (m_pending, m_written) that postInsert or
 * postEdit store as a version after the unique orders accept it, and most moves and writes first
 * end a pending edit through endPendingImplicitly. Each change is told to an optional callback and
 * then to every subscriber, and values cross kinds through text in the current SystemFormats.
 */
#include "storage/ClientTable.h"

#include "platform/Error.h"
#include "platform/FileWriter.h"
#include "platform/SystemFormats.h"
#include "storage/ClientTableOrder.h"
#include "storage/Datapacket.h"
#include "storage/FilterExpr.h"
#include "storage/RowSequence.h"
#include "storage/ValueText.h"

#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

namespace ql {

namespace {

// Marked noreturn so callers such as RequireField and the conversion switches may end on it
// without a return value.
[[noreturn]] void fail(const QString &message)
{
    throw Error(message);
}

// Example: a Text field of width 3 and the text "ab" followed by a surrogate pair (4 code units)
// gives cut 3; unit 2 is a high surrogate, so the cut falls back to 2 and "ab" is kept. A width of
// 0 or less, or any other field type, keeps the whole text up to the first zero character.
QString cutText(const Field &field, QString text)
{
    // A zero character ends a text, as a zero byte did.
    const int zero = text.indexOf(QChar(0));
    if (zero >= 0)
        text.truncate(zero);
    const int width = field.width();
    if ((field.type() == FieldType::Text || field.type() == FieldType::WideText) && width > 0
        && text.size() > width) {
        int cut = width;
        // Never cut between the two halves of a surrogate pair.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    return text;
}

// Shared by SetValue and ValueFromText, so a number out of range reads the same however it
// arrived.
QString rangeError(qint64 value, const Field &field)
{
    return QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
        .arg(value)
        .arg(field.name())
        .arg(field.minimum())
        .arg(field.maximum());
}

} // namespace

ClientTable::ClientTable(QString name)
    : m_name(std::move(name))
{
}

// Moving the list out and clearing it means that a subscriber calling Unsubscribe from
// tableDestroyed finds an empty list, and no subscriber is told twice.
ClientTable::~ClientTable()
{
    // What follows the table lets go of it now, whatever goes first, the table or its followers.
    const std::vector<TableSubscriber *> subscribers = std::move(m_subscribers);
    m_subscribers.clear();
    for (TableSubscriber *subscriber : subscribers)
        subscriber->tableDestroyed(*this);
}

// The list holds raw pointers, each at most once: subscribing the same pointer again does nothing.
void ClientTable::Subscribe(TableSubscriber *subscriber)
{
    if (std::find(m_subscribers.begin(), m_subscribers.end(), subscriber) == m_subscribers.end())
        m_subscribers.push_back(subscriber);
}

// Removes every entry equal to the pointer; one that was never subscribed is ignored.
void ClientTable::Unsubscribe(TableSubscriber *subscriber)
{
    m_subscribers.erase(
        std::remove(m_subscribers.begin(), m_subscribers.end(), subscriber), m_subscribers.end());
}

// A subscriber in the copy is told only if it is still subscribed when its turn comes, so one that
// an earlier subscriber removed is skipped, and one added during the round waits for the next
// notice.
template <typename Notice> void ClientTable::tellSubscribers(const Notice &notice)
{
    if (m_subscribers.empty())
        return;
    // A copy: a subscriber may come or go while the others are told.
    const std::vector<TableSubscriber *> subscribers = m_subscribers;
    for (TableSubscriber *subscriber : subscribers)
        if (std::find(m_subscribers.begin(), m_subscribers.end(), subscriber) != m_subscribers.end())
            notice(*subscriber);
}

// ---------------------------------------------------------------------------------------------
// Definitions and life cycle

void ClientTable::AddFieldDef(const FieldDef &def)
{
    m_fieldDefs.push_back(def);
}

void ClientTable::AddIndexDef(const IndexDef &def)
{
    m_indexDefs.push_back(def);
}

// Without definitions, a later installDocument keeps the document's own fields instead of mapping
// them.
void ClientTable::ClearFields()
{
    if (Active())
        fail(QStringLiteral("Cannot perform this operation on an open dataset"));
    m_fieldDefs.clear();
    m_data = TableData();
}

// Each field's index is its position among the definitions, and a table with a Counter field
// records that it has one.
void ClientTable::CreateEmpty()
{
    if (m_fieldDefs.empty())
        fail(QStringLiteral("No fields defined.  Cannot create dataset"));
    Close();
    TableData data;
    for (const FieldDef &def : m_fieldDefs) {
        data.fields.emplace_back(def, int(data.fields.size()));
        if (def.type == FieldType::Counter)
            data.hasCounter = true;
    }
    installData(std::move(data));
    // An empty table is not tied to its file, so Close will not write it back.
    m_loadedFromFile = false;
    try {
        // A new table builds all of its named orders at once.
        for (auto &order : m_orders)
            buildOrder(*order);
        resetView();
    } catch (...) {
        // A named order that fails to build, an index name that is not found or a filter that
        // fails to parse leaves the table closed rather than half open.
        Close();
        throw;
    }
}

// A file that exists is read and marked as loaded, which makes Close save changes back to it; a
// missing or unnamed file gives an empty table from the field definitions.
void ClientTable::Open()
{
    if (Active())
        return;
    if (!m_fileName.isEmpty() && QFileInfo::exists(m_fileName)) {
        ReadFromFile(m_fileName);
        m_loadedFromFile = true;
        return;
    }
    CreateEmpty();
}

void ClientTable::Close()
{
    if (!Active())
        return;
    // A pending edit or insert is dropped, not stored.
    if (IsEditing())
        CancelRow();
    // Written before the state turns inactive, because WriteToFile requires an active table.
    if (!m_fileName.isEmpty() && m_loadedFromFile && m_changedSinceOpen)
        WriteToFile(m_fileName, DataFormat::Binary);
    m_state = State::Inactive;
    m_pending.clear();
    m_written.clear();
    m_rows.clear();
    m_view.clear();
    m_cursor = -1;
    m_atEnd = true;
    // Orders keep their definitions but must be built again on the next open.
    for (auto &order : m_orders) {
        order->built = false;
        order->buildTicket = 0;
        order->changedSinceSnapshot.clear();
    }
    dropFilterBuild();
    fireRowsChange(RowsChange::Kind::Reset);
}

void ClientTable::requireActive() const
{
    if (!Active())
        fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void ClientTable::requireEditing() const
{
    requireActive();
    if (!IsEditing())
        fail(QStringLiteral("Dataset not in edit or insert mode"));
}

// Takes over a document's data: the live rows are the versions that were neither superseded nor
// deleted, in the order in which their first versions were stored.
void ClientTable::installData(TableData data)
{
    m_data = std::move(data);
    m_state = State::Browse;
    m_pending.clear();
    m_written.clear();
    m_pendingRow = -1;
    m_changedSinceOpen = false;

    // Example: a document counter of 5 with stored ids 3 and 7 leaves the counter at 8; null or
    // non-integer ids are not counted.
    const auto &versions = m_data.versions;
    // The counter never gives out a number that a stored version holds, whatever the document's
    // counter says (a foreign or damaged file would otherwise refuse every new row).
    for (const Field &field : m_data.fields) {
        if (field.type() != FieldType::Counter)
            continue;
        for (const RowVersion &v : versions) {
            const Value &id = v.values[size_t(field.index())];
            if (id.kind() == Value::Kind::Integer && id.toInteger() >= m_data.counter)
                m_data.counter = id.toInteger() + 1;
        }
    }
    // Each version's root is the first version of its chain, followed through replaces only when
    // it points to an earlier version; otherwise a version is its own root.
    std::vector<int> root(versions.size());
    std::vector<int> live;
    for (size_t v = 0; v < versions.size(); ++v) {
        const int replaced = versions[v].replaces;
        root[v] = replaced >= 0 && replaced < int(v) ? root[size_t(replaced)] : int(v);
        if (!(versions[v].state & (RowVersion::Superseded | RowVersion::Deleted)))
            live.push_back(int(v));
    }
    // Example: version 0 (superseded), version 1 (row B) and version 2 replacing 0 give live [1,
    // 2] with roots [1, 0]; sorted by root they become [2, 1], so the edited row keeps its place
    // before B.
    std::stable_sort(
        live.begin(), live.end(), [&](int a, int b) { return root[size_t(a)] < root[size_t(b)]; });
    // A row's id is its position in m_rows; each row names its current version and whether it is
    // alive.
    m_rows.clear();
    m_rows.reserve(live.size());
    for (int v : live)
        m_rows.push_back({ v, true });

    // The default order comes first and is built now; a named order is built when resetView
    // chooses it or when CreateEmpty builds them all.
    m_orders.clear();
    auto defaultOrder = std::make_unique<Order>();
    defaultOrder->isDefault = true;
    m_orders.push_back(std::move(defaultOrder));
    for (const IndexDef &def : m_indexDefs) {
        auto order = std::make_unique<Order>();
        order->def = def;
        m_orders.push_back(std::move(order));
    }
    buildOrder(*m_orders.front());
}

// An unknown index name is cleared before the throw, so the failing name is not kept for the next
// call.
void ClientTable::resetView()
{
    dropFilterBuild();
    Order *order = findOrder(m_indexName);
    if (!order) {
        const QString name = m_indexName;
        m_indexName.clear();
        fail(QStringLiteral("Index '%1' not found").arg(name));
    }
    if (!order->built)
        buildOrder(*order);
    // A parse failure throws here, before the view is touched.
    if (m_filtered && !m_filterText.trimmed().isEmpty())
        m_filter = FilterExpr::parse(m_filterText, m_data.fields, SystemFormats::current());
    else
        m_filter.reset();
    rebuildView(true);
    fireRowsChange(RowsChange::Kind::Reset);
    fireScroll();
}

// Turning logging off on an open table merges the log at once; turning it on only records changes
// made from then on.
void ClientTable::SetChangeLogging(bool on)
{
    if (on == m_logging)
        return;
    m_logging = on;
    if (!on && Active())
        mergeChangeLog();
}

// The live rows become plain rows in place of all versions, and the log is emptied.
void ClientTable::mergeChangeLog()
{
    // Row ids stay as they were, so orders and the view, which hold row ids, remain valid; only
    // the versions they point to are renumbered.
    std::vector<RowVersion> merged;
    merged.reserve(m_rows.size());
    for (Row &row : m_rows) {
        if (!row.alive)
            continue;
        RowVersion version;
        version.values = std::move(m_data.versions[size_t(row.version)].values);
        row.version = int(merged.size());
        merged.push_back(std::move(version));
    }
    m_data.versions = std::move(merged);
    m_data.log.clear();
}

// ---------------------------------------------------------------------------------------------
// Documents

FileIdentity ClientTable::ReadFromFile(const QString &path, const ReadControl *control)
{
    // Closing first saves a changed table that was loaded from a file; a read that throws leaves
    // the table closed.
    Close();
    m_state = State::Inactive;
    FileIdentity identity;
    installDocument(readDatapacketFile(path, identity, control));
    return identity;
}

void ClientTable::ReadFromStream(QIODevice &device)
{
    // The whole device is read into memory before parsing, with no read control.
    const QByteArray bytes = device.readAll();
    ReadFromBytes(bytes);
}

void ClientTable::ReadFromBytes(const QByteArray &bytes, const ReadControl *control)
{
    Close();
    m_state = State::Inactive;
    installDocument(readDatapacket(bytes, nullptr, control));
}

void ClientTable::ReadFromData(TableData data)
{
    Close();
    m_state = State::Inactive;
    installDocument(std::move(data));
}

void ClientTable::installDocument(TableData doc)
{
    // Example: definitions ID and Name against document fields NAME, Age and id: Name takes NAME,
    // ID takes id only when its kind equals Field::kindOf for ID's type, Age is dropped, and a
    // field with no match stays null. The loop does not stop at a match, so the last matching
    // document field wins.
    if (!m_fieldDefs.empty()) {
        // A table with fields of its own takes the document's values by field name.
        TableData own;
        std::vector<int> source;
        for (const FieldDef &def : m_fieldDefs) {
            own.fields.emplace_back(def, int(own.fields.size()));
            if (def.type == FieldType::Counter)
                own.hasCounter = true;
            int match = -1;
            for (const Field &f : doc.fields)
                if (f.name().compare(def.name, Qt::CaseInsensitive) == 0
                    && f.valueKind() == Field::kindOf(def.type))
                    match = f.index();
            source.push_back(match);
        }
        // Counter, log and version links carry over unchanged, so installData still rebuilds the
        // live rows from the same chains.
        own.counter = doc.counter;
        own.log = std::move(doc.log);
        own.versions.reserve(doc.versions.size());
        for (RowVersion &v : doc.versions) {
            RowVersion mapped;
            mapped.state = v.state;
            mapped.replaces = v.replaces;
            std::vector<Value> values(own.fields.size());
            for (size_t i = 0; i < source.size(); ++i)
                if (source[i] >= 0)
                    values[i] = v.values[size_t(source[i])];
            mapped.values = std::move(values);
            // Each source row is freed as soon as it is copied, rather than all of them at the
            // end.
            v.values = RowValues();
            own.versions.push_back(std::move(mapped));
        }
        doc = std::move(own);
    }

    installData(std::move(doc));
    // Without logging, the document's history collapses to plain rows at once.
    if (!m_logging)
        mergeChangeLog();
    // A bad index name or filter closes the table and passes the error on.
    try {
        resetView();
    } catch (...) {
        Close();
        throw;
    }
}

// Both tables must be in browse mode. This table is closed first, so after the swap the source
// holds an inactive table; callbacks and subscribers stay with their own tables.
void ClientTable::AdoptContents(ClientTable &source)
{
    if (IsEditing() || source.IsEditing())
        fail(QStringLiteral("Dataset not in browse mode"));
    Close();
    std::swap(m_fieldDefs, source.m_fieldDefs);
    std::swap(m_indexDefs, source.m_indexDefs);
    std::swap(m_data, source.m_data);
    std::swap(m_rows, source.m_rows);
    std::swap(m_orders, source.m_orders);
    std::swap(m_indexName, source.m_indexName);
    std::swap(m_view, source.m_view);
    std::swap(m_cursor, source.m_cursor);
    std::swap(m_atEnd, source.m_atEnd);
    std::swap(m_state, source.m_state);
    std::swap(m_logging, source.m_logging);
    std::swap(m_changedSinceOpen, source.m_changedSinceOpen);
    std::swap(m_loadedFromFile, source.m_loadedFromFile);
    std::swap(m_filterText, source.m_filterText);
    std::swap(m_filtered, source.m_filtered);
    std::swap(m_filter, source.m_filter);
    // What the source's followers saw is gone; this table's followers see what it now holds.
    source.fireRowsChange(RowsChange::Kind::Reset);
    if (!Active())
        return;
    fireRowsChange(RowsChange::Kind::Reset);
    fireScroll();
}

// A pending row is stored or dropped first, so the bytes show what the cursor shows; the logging
// flag decides whether the change log is written.
QByteArray ClientTable::WriteToBytes(DataFormat format)
{
    requireActive();
    endPendingImplicitly();
    if (format == DataFormat::Binary)
        fail(QStringLiteral("Binary datapackets are not supported; save as XML."));
    return writeDatapacket(m_data, format, m_logging);
}

void ClientTable::WriteTo(DataFormat format, const PutBytes &put)
{
    requireActive();
    endPendingImplicitly();
    if (format == DataFormat::Binary)
        fail(QStringLiteral("Binary datapackets are not supported; save as XML."));
    writeDatapacket(m_data, format, m_logging, put);
}

// A .xml name turns the Binary format into XML; writeFileAtomically receives the writer as a
// callback that feeds it the bytes.
FileIdentity ClientTable::WriteToFile(const QString &path, DataFormat format)
{
    if (format == DataFormat::Binary && path.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
        format = DataFormat::Xml;
    // Checked before a temporary file is made, which the write would otherwise make first.
    requireActive();
    endPendingImplicitly();
    if (format == DataFormat::Binary)
        fail(QStringLiteral("Binary datapackets are not supported; save as XML."));
    return writeFileAtomically(
        path, [&](const PutBytes &put) { writeDatapacket(m_data, format, m_logging, put); });
}

// A short write counts as failure, reported with the device's own message.
void ClientTable::WriteToStream(QIODevice &device, DataFormat format)
{
    const QByteArray bytes = WriteToBytes(format);
    if (device.write(bytes) != bytes.size())
        fail(device.errorString());
}

// ---------------------------------------------------------------------------------------------
// View and filter

void ClientTable::rebuildView(bool moveToFirst, bool fromView)
{
    const Order &order = activeOrder();
    if (!m_filter) {
        m_view = order.rows;
    } else {
        // A narrowing filter tests only the rows in view: no row outside it can pass.
        const RowSequence &candidates = fromView ? m_view : order.rows;
        std::vector<int> ids;
        ids.reserve(size_t(candidates.size()));
        candidates.forEach([&](int id) { ids.push_back(id); });
        std::vector<char> passes(m_rows.size());
        testFilterRows(m_filter.get(), ids, passes);
        m_view.clear();
        for (int id : ids)
            if (passes[size_t(id)])
                m_view.push_back(id);
    }
    // Example: a cursor at 7 in a view that shrinks to 5 rows goes to 0; an empty view gives -1.
    if (moveToFirst || m_cursor >= m_view.size())
        m_cursor = m_view.empty() ? -1 : 0;
    m_atEnd = m_view.empty();
}

// The single callback is told before the subscribers; the other fire methods keep that order.
void ClientTable::fireScroll()
{
    if (m_afterScroll)
        m_afterScroll(*this);
    tellSubscribers([this](TableSubscriber &s) { s.afterScroll(*this); });
}

void ClientTable::fireRowsChange(RowsChange::Kind kind, int from, int to)
{
    const RowsChange change { kind, from, to };
    if (m_afterRowsChange)
        m_afterRowsChange(*this, change);
    tellSubscribers([&](TableSubscriber &s) { s.afterRowsChange(*this, change); });
}

void ClientTable::fireInsert()
{
    if (m_afterInsert)
        m_afterInsert(*this);
    tellSubscribers([this](TableSubscriber &s) { s.afterInsert(*this); });
}

void ClientTable::fireEdit()
{
    if (m_afterEdit)
        m_afterEdit(*this);
    tellSubscribers([this](TableSubscriber &s) { s.afterEdit(*this); });
}

// A post is told only to subscribers; there is no single callback for it here.
void ClientTable::firePost()
{
    tellSubscribers([this](TableSubscriber &s) { s.afterPost(*this); });
}

void ClientTable::fireCancel()
{
    if (m_afterCancel)
        m_afterCancel(*this);
    tellSubscribers([this](TableSubscriber &s) { s.afterCancel(*this); });
}

// The same text is a no-op. A closed or unfiltered table only stores the text, which is parsed
// when the view is next reset or filtering is turned on.
void ClientTable::SetFilter(const QString &expression)
{
    if (expression == m_filterText)
        return;
    dropFilterBuild();
    if (!Active() || !m_filtered) {
        m_filterText = expression;
        return;
    }
    // A pending row is stored under the old filter before the new one takes over.
    endPendingImplicitly();
    // Parse first: an expression that fails leaves the text and the view as they were.
    std::unique_ptr<FilterExpr> parsed;
    if (!expression.trimmed().isEmpty())
        parsed = FilterExpr::parse(expression, m_data.fields, SystemFormats::current());
    // Every row that passes the old filter is in the view (a posted row that no longer passes may
    // be there too), so a filter that only narrows the old one need search no further.
    const bool narrows = parsed && m_filter && parsed->narrows(*m_filter);
    m_filterText = expression;
    m_filter = std::move(parsed);
    rebuildView(true, narrows);
    fireRowsChange(RowsChange::Kind::Reset);
    fireScroll();
}

// Always rebuilds the view and moves to the first row, even when the flag does not change.
void ClientTable::SetFiltered(bool on)
{
    dropFilterBuild();
    if (!Active()) {
        m_filtered = on;
        return;
    }
    endPendingImplicitly();
    std::unique_ptr<FilterExpr> parsed;
    if (on && !m_filterText.trimmed().isEmpty())
        parsed = FilterExpr::parse(m_filterText, m_data.fields, SystemFormats::current());
    m_filtered = on;
    m_filter = std::move(parsed);
    rebuildView(true);
    fireRowsChange(RowsChange::Kind::Reset);
    fireScroll();
}

// ---------------------------------------------------------------------------------------------
// Cursor

void ClientTable::MoveFirst()
{
    requireActive();
    endPendingImplicitly();
    // An empty view gives cursor -1, and AtEnd is true.
    m_cursor = m_view.empty() ? -1 : 0;
    m_atEnd = m_view.empty();
    fireScroll();
}

void ClientTable::MoveLast()
{
    requireActive();
    endPendingImplicitly();
    // On an empty view this sets the cursor to -1 as well.
    m_cursor = m_view.size() - 1;
    m_atEnd = m_view.empty();
    fireScroll();
}

void ClientTable::MoveNext()
{
    requireActive();
    endPendingImplicitly();
    // At the last row the cursor stays where it is and only AtEnd turns true, which is how a loop
    // over the rows ends.
    if (m_cursor + 1 < m_view.size())
        ++m_cursor;
    else
        m_atEnd = true;
    fireScroll();
}

void ClientTable::MovePrior()
{
    requireActive();
    endPendingImplicitly();
    // Moving back clears the at-end mark unless the view is empty.
    if (m_cursor > 0)
        --m_cursor;
    m_atEnd = m_view.empty();
    fireScroll();
}

void ClientTable::MoveTo(int rowNumber)
{
    requireActive();
    endPendingImplicitly();
    // Row numbers start at 1 and are clamped: 0 goes to the first row and 99 in a view of 10 goes
    // to row 10. An empty view leaves the cursor as it is.
    if (!m_view.empty())
        m_cursor = std::clamp(rowNumber, 1, m_view.size()) - 1;
    m_atEnd = m_view.empty();
    fireScroll();
}

bool ClientTable::AtEnd() const
{
    return m_atEnd || m_view.empty();
}

int ClientTable::RowCount() const
{
    return Active() ? m_view.size() : 0;
}

int ClientTable::RowNumber() const
{
    // Example: a view of 5 with the cursor at 2 gives 3 for an insert (the pending row takes the
    // cursor's place) and 6 for an append.
    if (m_state == State::Insert)
        return (m_pendingAppend ? m_view.size() : std::max(m_cursor, 0)) + 1;
    return m_cursor + 1;
}

bool ClientTable::LocateRow(const QString &fieldName, const Value &value)
{
    requireActive();
    const Field &field = RequireField(fieldName);
    endPendingImplicitly();
    Value wanted = value;
    // A value of another kind goes through text into the field's kind, and that conversion may
    // throw.
    if (!wanted.isNull() && wanted.kind() != field.valueKind())
        wanted = ValueFromText(
            field, wanted.kind() == Value::Kind::Text ? wanted.text() : ValueText(field, wanted));
    // A built order of the field finds the rows that have the value at once. Otherwise the walk
    // stops at the first row that has it; as the filter walk does, it fetches a row's version and
    // then its value ahead of the comparison.
    const std::optional<int> throughOrder = locateThroughOrder(field, wanted);
    int found = throughOrder.value_or(-1);
    if (!throughOrder) {
        const size_t f = size_t(field.index());
        constexpr size_t ValuesAhead = RowValues::ValuesAhead;
        constexpr size_t VersionsAhead = 2 * ValuesAhead;
        int start = 0;
        // Returning false from the chunk callback ends the walk; start counts the view positions
        // of earlier chunks, so found is a view position.
        m_view.forEachChunk([&](const int *ids, size_t count) {
            for (size_t i = 0; i < count; ++i) {
                if (i + VersionsAhead < count)
                    __builtin_prefetch(
                        &m_data.versions[size_t(m_rows[size_t(ids[i + VersionsAhead])].version)]);
                if (i + ValuesAhead < count)
                    rowValues(ids[i + ValuesAhead]).prefetch(f);
                if (rowValues(ids[i])[f] == wanted) {
                    found = start + int(i);
                    return false;
                }
            }
            start += int(count);
            return true;
        });
    }
    // When nothing matches, the cursor stays and no scroll notice is sent.
    if (found < 0)
        return false;
    m_cursor = found;
    m_atEnd = false;
    fireScroll();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Editing

void ClientTable::runBeforePost()
{
    // The flag stops a handler that posts or moves the cursor from starting beforePost again, and
    // it is cleared on a throw as well.
    if ((!m_beforePost && m_subscribers.empty()) || m_inBeforePost || !IsEditing())
        return;
    m_inBeforePost = true;
    try {
        if (m_beforePost)
            m_beforePost(*this);
        tellSubscribers([this](TableSubscriber &s) { s.beforePost(*this); });
    } catch (...) {
        m_inBeforePost = false;
        throw;
    }
    m_inBeforePost = false;
}

void ClientTable::endPendingImplicitly()
{
    if (!IsEditing())
        return;
    // What a bound editor still holds counts as written.
    runBeforePost();
    // Checked again because a beforePost handler may itself have posted or cancelled.
    if (!IsEditing())
        return;
    // A pending row is stored when any field was written (insert defaults count), else dropped.
    if (std::find(m_written.begin(), m_written.end(), true) != m_written.end())
        PostRow();
    else
        CancelRow();
}

void ClientTable::beginInsert(bool append)
{
    requireActive();
    endPendingImplicitly();
    m_state = State::Insert;
    // An empty view has nowhere to insert before, so the row is appended.
    m_pendingAppend = append || m_view.empty();
    m_pendingRow = -1;
    m_pending.assign(m_data.fields.size(), Value());
    m_written.assign(m_data.fields.size(), false);
    // The insert notice carries the pending row's view position, taken from RowNumber after the
    // state and append flag are set.
    fireRowsChange(RowsChange::Kind::Inserted, -1, RowNumber() - 1);
    fireInsert();
    fireScroll();
}

void ClientTable::AppendRow()
{
    beginInsert(true);
}

void ClientTable::InsertRow()
{
    beginInsert(false);
}

void ClientTable::EditRow()
{
    requireActive();
    // A second EditRow while editing keeps the pending values; an empty view starts an insert
    // instead.
    if (IsEditing())
        return;
    if (m_view.empty()) {
        InsertRow();
        return;
    }
    m_state = State::Edit;
    m_pendingRow = m_view[m_cursor];
    // Starts from a copy of the current values with no field marked written, so a post with no
    // writes records nothing.
    m_pending = rowValues(m_pendingRow).toVector();
    m_written.assign(m_data.fields.size(), false);
    fireEdit();
}

void ClientTable::PostRow()
{
    // In browse mode nothing is stored and no error is raised.
    runBeforePost();
    if (m_state == State::Insert)
        postInsert();
    else if (m_state == State::Edit)
        postEdit();
}

// Only an insert can keep its counter, and the pending row must already hold an integer there.
void ClientTable::PostRowKeepingCounter()
{
    requireActive();
    if (m_state != State::Insert)
        fail(QStringLiteral("Dataset not in insert mode"));
    runBeforePost();
    postInsert(true);
}

void ClientTable::postInsert(bool keepCounter)
{
    // The first Counter field, or -1 when there is none.
    const int counterField = [&] {
        for (const Field &f : m_data.fields)
            if (f.type() == FieldType::Counter)
                return f.index();
        return -1;
    }();
    if (keepCounter && (counterField < 0 || m_pending[size_t(counterField)].kind() != Value::Kind::Integer))
        fail(QStringLiteral("The new row has no number of its own to keep."));
    const bool numbers = counterField >= 0 && !keepCounter;
    // Numbers stop at the 32-bit limit; the 64-bit counter is checked before use.
    if (numbers && m_data.counter > std::numeric_limits<qint32>::max())
        fail(QStringLiteral("The counter of this list has run out of numbers."));
    const int pendingPos = RowNumber() - 1;

    // The row and its version are stored provisionally so checkUnique sees them with every other
    // row.
    const int rowId = int(m_rows.size());
    const int versionPos = int(m_data.versions.size());
    RowVersion version;
    version.state = m_logging ? RowVersion::Inserted : 0;
    std::vector<Value> values = m_pending;
    if (numbers)
        values[size_t(counterField)] = Value::integer(m_data.counter);
    version.values = std::move(values);
    m_data.versions.push_back(std::move(version));
    m_rows.push_back({ versionPos, true });
    try {
        checkUnique(rowId);
    } catch (...) {
        // Refused: the row stays pending and nothing was stored.
        m_rows.pop_back();
        m_data.versions.pop_back();
        throw;
    }

    // Log entries name versions from 1, with 0 meaning none.
    if (m_logging)
        m_data.log.push_back({ versionPos + 1, 0, RowVersion::Inserted });
    if (numbers)
        ++m_data.counter;
    insertIntoOrders(rowId);
    noteRowChanged(rowId);
    // The row joins the view at its sorted place without a filter test, so a new row that fails
    // the filter is still shown.
    const int pos = lowerBound(activeOrder(), m_view, rowId);
    m_view.insert(pos, rowId);
    m_cursor = pos;
    m_atEnd = false;
    m_state = State::Browse;
    m_pending.clear();
    m_written.clear();
    m_changedSinceOpen = true;
    // Changed when the row lands where the pending row was shown, Moved otherwise.
    if (pos == pendingPos)
        fireRowsChange(RowsChange::Kind::Changed, -1, pos);
    else
        fireRowsChange(RowsChange::Kind::Moved, pendingPos, pos);
    firePost();
}

// Stores an edit. A row that stops passing the filter stays in the view until the view is rebuilt,
// so the row the user just changed does not vanish under the cursor.
void ClientTable::postEdit()
{
    const int rowId = m_pendingRow;
    if (std::find(m_written.begin(), m_written.end(), true) == m_written.end()) {
        // Nothing was written: there is no change to record.
        CancelRow();
        return;
    }
    const int oldVersion = m_rows[size_t(rowId)].version;

    // Check the new keys against the unique orders before anything is changed.
    const int probeVersion = int(m_data.versions.size());
    m_data.versions.push_back({ 0, -1, m_pending });
    m_rows[size_t(rowId)].version = probeVersion;
    auto restore = [&] {
        m_rows[size_t(rowId)].version = oldVersion;
        m_data.versions.pop_back();
    };
    try {
        checkUnique(rowId);
    } catch (...) {
        restore();
        throw;
    }
    restore();

    // Found under the old values, which are back in place; -1 when the row is not at its sorted
    // place in the view.
    const int viewPos = [&] {
        const int pos = lowerBound(activeOrder(), m_view, rowId);
        return pos < m_view.size() && m_view[pos] == rowId ? pos : -1;
    }();
    removeFromOrders(rowId);
    if (viewPos >= 0)
        m_view.erase(viewPos);

    if (m_logging) {
        RowVersion &old = m_data.versions[size_t(oldVersion)];
        old.state |= RowVersion::Superseded;
        RowVersion version;
        // A new version that replaces an inserted one keeps the Inserted flag, so an insert
        // followed by an edit still reads as an insert in the log.
        version.state = RowVersion::Modified | (old.state & RowVersion::Inserted);
        version.replaces = oldVersion;
        version.values = std::move(m_pending);
        const int pos = int(m_data.versions.size());
        m_data.versions.push_back(std::move(version));
        m_rows[size_t(rowId)].version = pos;
        m_data.log.push_back({ pos + 1, oldVersion + 1, RowVersion::Modified });
    } else {
        // Without logging the values are overwritten in place and no new version is made.
        m_data.versions[size_t(oldVersion)].values = std::move(m_pending);
    }

    insertIntoOrders(rowId);
    noteRowChanged(rowId);
    // The row goes back into the view even when it no longer passes the filter.
    const int pos = lowerBound(activeOrder(), m_view, rowId);
    m_view.insert(pos, rowId);
    m_cursor = pos;
    m_atEnd = false;
    m_state = State::Browse;
    m_pending.clear();
    m_written.clear();
    m_pendingRow = -1;
    m_changedSinceOpen = true;
    // A row that was missing from the view is announced as a reset, since it has no old position
    // to move from.
    if (viewPos < 0)
        fireRowsChange(RowsChange::Kind::Reset);
    else if (viewPos == pos)
        fireRowsChange(RowsChange::Kind::Changed, -1, pos);
    else
        fireRowsChange(RowsChange::Kind::Moved, viewPos, pos);
    firePost();
}

void ClientTable::CancelRow()
{
    // Taken before the check, though it is used only when editing.
    const bool wasInsert = m_state == State::Insert;
    if (!IsEditing())
        return;
    const int pos = RowNumber() - 1;
    m_state = State::Browse;
    m_pending.clear();
    m_written.clear();
    m_pendingRow = -1;
    // A cancelled insert is told as the removal of the pending row's place, followed by a scroll;
    // a cancelled edit is told as a change of that row. Stored data are untouched.
    if (wasInsert)
        fireRowsChange(RowsChange::Kind::Removed, pos, -1);
    else
        fireRowsChange(RowsChange::Kind::Changed, -1, pos);
    if (wasInsert)
        fireScroll();
    fireCancel();
}

void ClientTable::DeleteRow()
{
    requireActive();
    // Deleting during an insert only drops the pending row.
    if (m_state == State::Insert) {
        CancelRow();
        return;
    }
    if (m_view.empty())
        fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // A pending edit is dropped without a cancel notice, and the row is deleted.
    if (m_state == State::Edit) {
        m_state = State::Browse;
        m_pending.clear();
        m_written.clear();
        m_pendingRow = -1;
    }
    const int rowId = m_view[m_cursor];
    const int removedPos = m_cursor;
    removeFromOrders(rowId);
    m_view.erase(m_cursor);
    Row &row = m_rows[size_t(rowId)];
    RowVersion &version = m_data.versions[size_t(row.version)];
    // The version is flagged Deleted even without logging; the row keeps its id, so no other row's
    // id shifts.
    version.state |= RowVersion::Deleted;
    if (m_logging)
        m_data.log.push_back({ row.version + 1, 0, RowVersion::Deleted });
    row.alive = false;
    noteRowChanged(rowId);
    // The cursor moves to the row that followed, or to the new last row, or to -1 when the view
    // becomes empty.
    if (m_cursor >= m_view.size())
        m_cursor = m_view.size() - 1;
    m_atEnd = m_view.empty();
    m_changedSinceOpen = true;
    fireRowsChange(RowsChange::Kind::Removed, removedPos, -1);
    fireScroll();
}

// ---------------------------------------------------------------------------------------------
// Fields

const Field *ClientTable::LookupField(const QString &name) const
{
    // Names compare without regard to case, and the first match wins.
    for (const Field &f : m_data.fields)
        if (f.name().compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

const Field &ClientTable::RequireField(const QString &name) const
{
    if (const Field *f = LookupField(name))
        return *f;
    fail(QStringLiteral("Field '%1' not found").arg(name));
}

Value ClientTable::GetValue(const Field &field) const
{
    // While editing, reads come from the pending values, including an insert's still-null fields.
    if (IsEditing())
        return m_pending[size_t(field.index())];
    if (!Active() || m_cursor < 0)
        return Value();
    return rowValues(m_view[m_cursor])[size_t(field.index())];
}

// Example: an insert at position 2 (not appended): index 2 reads the pending row, index 3 reads
// view row 2, and index 1 reads view row 1.
Value ClientTable::ViewValue(int rowNumber, const Field &field) const
{
    int index = rowNumber - 1;
    if (m_state == State::Insert) {
        const int insertAt = m_pendingAppend ? m_view.size() : std::max(m_cursor, 0);
        if (index == insertAt)
            return m_pending[size_t(field.index())];
        if (index > insertAt)
            --index;
    }
    if (index < 0 || index >= m_view.size())
        return Value();
    const int rowId = m_view[index];
    if (m_state == State::Edit && rowId == m_pendingRow)
        return m_pending[size_t(field.index())];
    return rowValues(rowId)[size_t(field.index())];
}

void ClientTable::ForEachViewValue(const Field &field, const std::function<void(const Value &)> &visit) const
{
    if (!Active())
        return;
    const size_t f = size_t(field.index());
    std::vector<int> ids;
    ids.reserve(size_t(m_view.size()));
    m_view.forEach([&](int id) { ids.push_back(id); });
    const size_t count = ids.size();
    // A row being inserted shows at its place and moves the rows after it down one; the view keeps
    // its number of rows, so its last row is not visited then.
    size_t insertAt = count;
    if (m_state == State::Insert)
        insertAt = m_pendingAppend ? count : size_t(std::max(m_cursor, 0));
    // A row's version lies anywhere among the table's versions and its values anywhere in memory:
    // the version is fetched first, then the value.
    constexpr size_t ValuesAhead = RowValues::ValuesAhead;
    constexpr size_t VersionsAhead = 2 * ValuesAhead;
    for (size_t pos = 0; pos < count; ++pos) {
        if (pos == insertAt) {
            visit(m_pending[f]);
            continue;
        }
        // Positions after the inserted row read one view row earlier.
        const size_t index = pos > insertAt ? pos - 1 : pos;
        if (index + VersionsAhead < count)
            __builtin_prefetch(&m_data.versions[size_t(m_rows[size_t(ids[index + VersionsAhead])].version)]);
        if (index + ValuesAhead < count)
            rowValues(ids[index + ValuesAhead]).prefetch(f);
        const int rowId = ids[index];
        if (m_state == State::Edit && rowId == m_pendingRow)
            visit(m_pending[f]);
        else
            visit(rowValues(rowId)[f]);
    }
}

QString ClientTable::AsText(const QString &name) const
{
    const Field &field = RequireField(name);
    return ValueText(field, GetValue(field));
}

// Floats are rounded, booleans give 0 or 1 and text is parsed after trimming; any other kind
// throws.
qint64 ClientTable::AsInteger(const QString &name) const
{
    const Field &field = RequireField(name);
    const Value v = GetValue(field);
    switch (v.kind()) {
    case Value::Kind::Null:
        return 0;
    case Value::Kind::Integer:
        return v.toInteger();
    case Value::Kind::Float:
        return qRound64(v.toFloat());
    case Value::Kind::Boolean:
        return v.toBoolean() ? 1 : 0;
    case Value::Kind::Text: {
        bool ok = false;
        const qint64 n = v.text().trimmed().toLongLong(&ok);
        if (!ok)
            fail(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                     .arg(v.text(), field.name()));
        return n;
    }
    default:
        fail(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                 .arg(ValueText(field, v), field.name()));
    }
}

QDateTime ClientTable::AsDateTime(const QString &name) const
{
    const Field &field = RequireField(name);
    const Value v = GetValue(field);
    switch (v.kind()) {
    case Value::Kind::Null:
        return QDateTime();
    case Value::Kind::Date:
        return QDateTime(v.toDate(), QTime(0, 0));
    case Value::Kind::DateTime:
        return QDateTime(v.toDate(), v.toTime());
    case Value::Kind::Time:
        // A time alone is put on the date that Value::dateFromDays(0) gives.
        return QDateTime(Value::dateFromDays(0), v.toTime());
    default: {
        // Other kinds go through their text and are parsed as a DateTime field; empty text gives
        // an invalid QDateTime.
        const Value converted
            = ValueFromText(Field({ field.name(), FieldType::DateTime }, field.index()), ValueText(field, v));
        return converted.isNull() ? QDateTime() : QDateTime(converted.toDate(), converted.toTime());
    }
    }
}

// Null reads as false and integers as non-zero; text and other kinds are parsed as a Boolean
// field, so text that is no leading part of true or false throws.
bool ClientTable::AsBoolean(const QString &name) const
{
    const Field &field = RequireField(name);
    const Value v = GetValue(field);
    switch (v.kind()) {
    case Value::Kind::Null:
        return false;
    case Value::Kind::Boolean:
        return v.toBoolean();
    case Value::Kind::Integer:
        return v.toInteger() != 0;
    default: {
        const Value b
            = ValueFromText(Field({ field.name(), FieldType::Boolean }, field.index()), ValueText(field, v));
        return !b.isNull() && b.toBoolean();
    }
    }
}

void ClientTable::SetValue(const Field &field, const Value &value)
{
    requireEditing();
    // Only the read-only flag of the definition is checked here; any other failure comes from the
    // conversion.
    if (field.def().readOnly)
        fail(QStringLiteral("Field '%1' cannot be modified").arg(field.name()));
    Value stored;
    // Null clears the field and still counts as written.
    if (!value.isNull()) {
        const Value::Kind want = field.valueKind();
        if (value.kind() == want) {
            stored = value;
        } else if (want == Value::Kind::Text) {
            // An integer becomes its plain digits; any other kind uses the display text of the
            // field's kind.
            stored = Value::text(value.kind() == Value::Kind::Integer ? QString::number(value.toInteger())
                                                                      : ValueText(field, value));
        } else if (value.kind() == Value::Kind::Text) {
            stored = ValueFromText(field, value.text());
        } else if (want == Value::Kind::Date && value.kind() == Value::Kind::DateTime) {
            stored = Value::fromDate(value.toDate());
        } else if (want == Value::Kind::DateTime && value.kind() == Value::Kind::Date) {
            // A date becomes midnight of that day.
            stored = Value::dateTime(value.days() * Value::MsecsPerDay);
        } else if (want == Value::Kind::Float && value.kind() == Value::Kind::Integer) {
            stored = Value::floating(double(value.toInteger()));
        } else if (want == Value::Kind::Integer && value.kind() == Value::Kind::Boolean) {
            stored = Value::integer(value.toBoolean() ? 1 : 0);
        } else {
            stored = ValueFromText(field, ValueText(field, value));
        }
        // Text is cut to the field's width, and integers are range-checked whichever branch
        // produced them; example: a Boolean true for a field of 0 to 100 becomes 1 and passes.
        if (stored.kind() == Value::Kind::Text)
            stored = Value::text(cutText(field, stored.text()));
        if (stored.kind() == Value::Kind::Integer
            && (stored.toInteger() < field.minimum() || stored.toInteger() > field.maximum()))
            fail(rangeError(stored.toInteger(), field));
    }
    m_pending[size_t(field.index())] = std::move(stored);
    m_written[size_t(field.index())] = true;
}

void ClientTable::SetText(const QString &name, const QString &text)
{
    // requireEditing runs before the text is parsed, so a table that is not editing reports that
    // rather than a parse error.
    const Field &field = RequireField(name);
    requireEditing();
    // Text fields take the text as given, which SetValue then cuts; other fields parse it first.
    SetValue(field, field.isText() ? Value::text(text) : ValueFromText(field, text));
}

void ClientTable::SetInteger(const QString &name, qint64 value)
{
    SetValue(RequireField(name), Value::integer(value));
}

void ClientTable::SetDateTime(const QString &name, const QDateTime &value)
{
    SetValue(RequireField(name), value.isValid() ? Value::fromDateTime(value.date(), value.time()) : Value());
}

void ClientTable::SetBoolean(const QString &name, bool value)
{
    SetValue(RequireField(name), Value::boolean(value));
}

void ClientTable::SetNull(const QString &name)
{
    SetValue(RequireField(name), Value());
}

QString ClientTable::ValueText(const Field &field, const Value &value)
{
    // Formatted by the field's value kind, not the value's own kind.
    return DisplayText(value, field.valueKind(), SystemFormats::current());
}

Value ClientTable::ValueFromText(const Field &field, const QString &text)
{
    const SystemFormats &formats = SystemFormats::current();
    // Blank text gives null for every kind except text, which keeps the text untrimmed.
    const QString trimmed = text.trimmed();
    switch (field.valueKind()) {
    case Value::Kind::Text:
        return Value::text(text);
    case Value::Kind::Null:
        return Value();
    case Value::Kind::Integer: {
        if (trimmed.isEmpty())
            return Value();
        bool ok = false;
        const qint64 n = trimmed.toLongLong(&ok);
        if (!ok)
            fail(QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(text, field.name()));
        if (n < field.minimum() || n > field.maximum())
            fail(rangeError(n, field));
        return Value::integer(n);
    }
    case Value::Kind::Float: {
        if (trimmed.isEmpty())
            return Value();
        bool ok = false;
        QString normal = trimmed;
        normal.replace(formats.decimalSeparator(), u'.');
        const double d = normal.toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("'%1' is not a valid floating point value for field '%2'")
                     .arg(text, field.name()));
        return Value::floating(d);
    }
    case Value::Kind::Boolean: {
        if (trimmed.isEmpty())
            return Value();
        // Any leading part of "True" or "False", without regard to case.
        if (QStringLiteral("true").startsWith(trimmed, Qt::CaseInsensitive))
            return Value::boolean(true);
        if (QStringLiteral("false").startsWith(trimmed, Qt::CaseInsensitive))
            return Value::boolean(false);
        fail(QStringLiteral("'%1' is not a valid boolean value for field '%2'").arg(text, field.name()));
    }
    case Value::Kind::Date: {
        if (trimmed.isEmpty())
            return Value();
        // The short date format is tried first; a date followed by a time also passes, and the
        // time is dropped.
        if (const auto d = formats.parseDate(trimmed))
            return Value::fromDate(*d);
        if (const auto dt = formats.parseDateTime(trimmed))
            return Value::fromDate(dt->first);
        fail(QStringLiteral("'%1' is not a valid date").arg(text));
    }
    case Value::Kind::DateTime: {
        if (trimmed.isEmpty())
            return Value();
        if (const auto dt = formats.parseDateTime(trimmed))
            return Value::fromDateTime(dt->first, dt->second);
        fail(QStringLiteral("'%1' is not a valid date and time").arg(text));
    }
    case Value::Kind::Time: {
        if (trimmed.isEmpty())
            return Value();
        // The locale's long time format comes first, with a fixed 24-hour form with seconds as a
        // fallback.
        QTime t = formats.locale().toTime(trimmed, formats.longTimeFormat());
        if (!t.isValid())
            t = QTime::fromString(trimmed, QStringLiteral("H:mm:ss"));
        if (!t.isValid())
            fail(QStringLiteral("'%1' is not a valid time").arg(text));
        return Value::time(t.msecsSinceStartOfDay());
    }
    }
    // Reached only for kinds not handled in the switch.
    return Value();
}

} // namespace ql
