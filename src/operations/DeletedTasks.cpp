/*
 * Finds the tasks whose last stored version is marked deleted and that no live version still
 * holds, and can restore one of them as a new row. takeCensus scans every stored version once per
 * call. Versions filters its result, Data copies those versions' values into plain rows, and
 * Restore checks the census, then appends, fills and posts a row through the table's editing
 * calls.
 */
#include "operations/DeletedTasks.h"

#include "platform/Error.h"
#include "storage/TaskSchema.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace ql::DeletedTasks {

namespace {

// What the stored versions say of the IDs: the last deleted version of each, and which IDs a task
// in the list has.
struct Census
{
    // This maps each ID to the index of its last version marked Deleted.
    std::unordered_map<qint64, int> lastDeleted;
    // These are the IDs of versions that are neither deleted nor superseded.
    std::unordered_set<qint64> present;
};

Census takeCensus(const ClientTable &table)
{
    // RequireField throws when the table has no ID field.
    const size_t idField = size_t(table.RequireField(TaskField::ID).index());
    Census census;
    const std::vector<RowVersion> &versions = table.Data().versions;
    for (size_t v = 0; v < versions.size(); ++v) {
        const RowVersion &version = versions[v];
        // A version that is too short, or whose ID is not an integer, is skipped and counts in
        // neither set.
        if (idField >= version.values.size() || version.values[idField].kind() != Value::Kind::Integer)
            continue;
        const qint64 id = version.values[idField].toInteger();
        // Because v only increases, a later deletion overwrites an earlier one: ID 7 deleted at
        // versions 3 and 9 maps to 9.
        if (version.state & RowVersion::Deleted)
            census.lastDeleted[id] = int(v); // later versions come later
        else if (!(version.state & RowVersion::Superseded))
            census.present.insert(id);
    }
    return census;
}

} // namespace

std::vector<int> Versions(const ClientTable &table)
{
    const Census census = takeCensus(table);
    std::vector<int> versions;
    versions.reserve(census.lastDeleted.size());
    // An ID that was deleted and is present again is left out.
    for (const auto &[id, version] : census.lastDeleted)
        if (!census.present.count(id))
            versions.push_back(version);
    // The unordered map has no fixed order, so sorting puts the indexes in stored order.
    std::sort(versions.begin(), versions.end());
    return versions;
}

TableData Data(const ClientTable &table)
{
    const std::vector<int> deleted = Versions(table);
    TableData data;
    data.fields = table.Fields();
    data.versions.reserve(deleted.size());
    for (const int v : deleted) {
        // Only the values are copied. State and replaces stay at their defaults, so each row reads
        // as a plain row.
        RowVersion row;
        row.values = table.Data().versions[size_t(v)].values;
        data.versions.push_back(std::move(row));
    }
    return data;
}

void Restore(ClientTable &table, qint64 id)
{
    // Posting first stores the pending edit, so the census below sees it before the checks.
    if (table.IsEditing())
        table.PostRow();
    const Census census = takeCensus(table);
    if (census.present.count(id))
        throw Error(
            QStringLiteral("The list has a task with ID %1: only a deleted task can be restored.").arg(id));
    const auto found = census.lastDeleted.find(id);
    if (found == census.lastDeleted.end())
        throw Error(QStringLiteral("The list has no deleted task with ID %1.").arg(id));
    // Copied: the post adds a version, which may move the stored ones.
    const RowValues values = table.Data().versions[size_t(found->second)].values;

    table.AppendRow();
    try {
        const std::vector<Field> &fields = table.Fields();
        // The loop stops at whichever is shorter, the fields or the stored values.
        for (size_t f = 0; f < fields.size() && f < values.size(); ++f)
            if (!fields[f].def().readOnly)
                table.SetValue(fields[f], values[f]);
        table.PostRowKeepingCounter();
    } catch (...) {
        // Nothing half-restored is left pending for whatever next moves or saves the list.
        if (table.GetState() == ClientTable::State::Insert)
            table.CancelRow();
        throw;
    }
}

} // namespace ql::DeletedTasks
