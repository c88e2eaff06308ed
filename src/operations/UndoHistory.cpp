#include "operations/UndoHistory.h"

#include "operations/DeletedTasks.h"
#include "platform/Error.h"
#include "storage/TaskSchema.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>

namespace ql {

namespace {

const RowValues &versionValues(const ClientTable &table, int version)
{
    const std::vector<RowVersion> &versions = table.Data().versions;
    if (version < 1 || size_t(version) > versions.size())
        throw Error(QStringLiteral("The change log names a version the list does not hold."));
    return versions[size_t(version - 1)].values;
}

// The ID of a stored version (1-based); throws when it has none.
qint64 versionId(const ClientTable &table, int version, size_t idField)
{
    const RowValues &values = versionValues(table, version);
    if (idField >= values.size() || values[idField].kind() != Value::Kind::Integer)
        throw Error(QStringLiteral("A task changed by this step has no ID."));
    return values[idField].toInteger();
}

// Whether two versions hold the same values, leaving out the fields nobody can write (a restored
// task gets what a new one gets there).
bool sameValues(const ClientTable &table, int a, int b, bool writableOnly)
{
    const RowValues &x = versionValues(table, a);
    const RowValues &y = versionValues(table, b);
    if (x.size() != y.size())
        return false;
    const std::vector<Field> &fields = table.Fields();
    for (size_t f = 0; f < x.size(); ++f) {
        if (writableOnly && f < fields.size() && fields[f].def().readOnly)
            continue;
        if (x[f] != y[f])
            return false;
    }
    return true;
}

// Whether `later` undoes `earlier`: the same task changed back to the values it had before, the
// task it added deleted with the values it was added with, or the task it deleted added back with
// the values it had. The versions are compared by their values, not by position: undos that
// follow one another on one task each replace the version the one before produced.
bool reverses(
    const ClientTable &table, const ChangeLogEntry &earlier, const ChangeLogEntry &later, size_t idField)
{
    const auto sameTask = [&] {
        return versionId(table, earlier.produced, idField) == versionId(table, later.produced, idField);
    };
    switch (earlier.kind) {
    case RowVersion::Modified:
        return later.kind == RowVersion::Modified && sameTask()
            && sameValues(table, later.produced, earlier.replaced, false);
    case RowVersion::Inserted:
        return later.kind == RowVersion::Deleted && sameTask()
            && sameValues(table, later.produced, earlier.produced, false);
    case RowVersion::Deleted:
        return later.kind == RowVersion::Inserted && sameTask()
            && sameValues(table, later.produced, earlier.produced, true);
    default:
        return false;
    }
}

// Which of some tasks are in the list and which of them the view shows, by ID.
struct Presence
{
    std::unordered_set<qint64> inList;
    std::unordered_set<qint64> inView;
};

// Looks for the tasks with the IDs `wanted` (those a step changes: a few, in a list that may hold a
// great many) among the live versions and in the view.
Presence takePresence(
    const ClientTable &table, const Field &idField, const std::unordered_set<qint64> &wanted)
{
    Presence presence;
    const size_t f = size_t(idField.index());
    const std::vector<RowVersion> &versions = table.Data().versions;
    constexpr size_t Ahead = 16;
    for (size_t v = 0; v < versions.size(); ++v) {
        if (v + Ahead < versions.size()
            && !(versions[v + Ahead].state & (RowVersion::Superseded | RowVersion::Deleted)))
            versions[v + Ahead].values.prefetch(f);
        const RowVersion &version = versions[v];
        if (version.state & (RowVersion::Superseded | RowVersion::Deleted))
            continue;
        if (f < version.values.size() && version.values[f].kind() == Value::Kind::Integer
            && wanted.count(version.values[f].toInteger()))
            presence.inList.insert(version.values[f].toInteger());
    }
    table.ForEachViewValue(idField, [&](const Value &id) {
        if (id.kind() == Value::Kind::Integer && wanted.count(id.toInteger()))
            presence.inView.insert(id.toInteger());
    });
    return presence;
}

} // namespace

void UndoHistory::Clear()
{
    m_undo.clear();
    m_redo.clear();
    m_known.clear();
    m_saved = {};
}

bool UndoHistory::knownLogHolds(const std::vector<ChangeLogEntry> &log) const
{
    return log.size() >= m_known.size() && std::equal(m_known.begin(), m_known.end(), log.begin());
}

void UndoHistory::Rebuild(const ClientTable &table)
{
    if (!knownLogHolds(table.ChangeLog())) {
        const SavedState saved = m_saved;
        Clear();
        m_saved = saved; // names steps that no longer exist: not at the saved state
    }
    classifyFrom(table);
}

void UndoHistory::Rebuild(const ClientTable &table, UndoHistory &&sorted)
{
    const std::vector<ChangeLogEntry> &log = table.ChangeLog();
    if (!m_known.empty() && knownLogHolds(log)) {
        classifyFrom(table);
        return;
    }
    if (sorted.m_known.size() > log.size()) {
        Rebuild(table); // sorted from another log
        return;
    }
    // The steps are renamed after those this history named, which the saved state may still name.
    const quint64 renamed = m_nextId - 1;
    for (std::vector<Step> *stack : { &sorted.m_undo, &sorted.m_redo })
        for (Step &step : *stack)
            step.id += renamed;
    m_undo = std::move(sorted.m_undo);
    m_redo = std::move(sorted.m_redo);
    m_known = std::move(sorted.m_known);
    m_nextId = sorted.m_nextId + renamed;
    classifyFrom(table);
}

void UndoHistory::classifyFrom(const ClientTable &table)
{
    const std::vector<ChangeLogEntry> &log = table.ChangeLog();
    const Field *id = table.LookupField(TaskField::ID);
    const auto reversesTop = [&](const std::vector<Step> &stack, const ChangeLogEntry &entry) {
        if (!id || stack.empty() || stack.back().count != 1)
            return false;
        try {
            return reverses(table, log[size_t(stack.back().first)], entry, size_t(id->index()));
        } catch (const Error &) {
            return false; // an entry that names no version reverses nothing
        }
    };
    const std::vector<RowVersion> &versions = table.Data().versions;
    constexpr size_t Ahead = 16;
    for (size_t i = m_known.size(); i < log.size(); ++i) {
        if (id && i + Ahead < log.size()) {
            const size_t produced = size_t(log[i + Ahead].produced) - 1;
            if (produced < versions.size())
                versions[produced].values.prefetch(size_t(id->index()));
        }
        const ChangeLogEntry &entry = log[i];
        if (reversesTop(m_undo, entry)) {
            m_redo.push_back({ m_undo.back().id, int(i), 1 });
            m_undo.pop_back();
        } else if (reversesTop(m_redo, entry)) {
            m_undo.push_back({ m_redo.back().id, int(i), 1 });
            m_redo.pop_back();
        } else {
            m_undo.push_back({ m_nextId++, int(i), 1 });
            m_redo.clear();
        }
        m_known.push_back(entry);
    }
}

void UndoHistory::CloseStep(const ClientTable &table)
{
    const std::vector<ChangeLogEntry> &log = table.ChangeLog();
    const bool holds
        = log.size() >= m_known.size() && (m_known.empty() || log[m_known.size() - 1] == m_known.back());
    if (!holds) {
        Rebuild(table);
        return;
    }
    if (log.size() == m_known.size())
        return;
    m_undo.push_back({ m_nextId++, int(m_known.size()), int(log.size() - m_known.size()) });
    m_redo.clear();
    m_known.insert(m_known.end(), log.begin() + qsizetype(m_known.size()), log.end());
}

UndoHistory::Step UndoHistory::reverse(ClientTable &table, const Step &step, const char *action)
{
    const Field &idField = table.RequireField(TaskField::ID);
    const size_t idIndex = size_t(idField.index());
    const std::vector<ChangeLogEntry> &log = table.ChangeLog();
    if (step.first < 0 || size_t(step.first + step.count) > log.size())
        throw Error(
            QStringLiteral("Cannot %1: the list's change log no longer holds this change.").arg(action));
    // Copied: the writes below add to the log, which may move it.
    const std::vector<ChangeLogEntry> entries(
        log.begin() + step.first, log.begin() + step.first + step.count);

    // Check every entry before anything changes, following what the earlier reversals will do.
    std::unordered_set<qint64> ids;
    for (const ChangeLogEntry &entry : entries) {
        try {
            ids.insert(versionId(table, entry.produced, idIndex));
        } catch (const Error &) {
            // The check below reports it when it reaches the entry.
        }
    }
    Presence presence = takePresence(table, idField, ids);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const ChangeLogEntry &entry = *it;
        const qint64 id = versionId(table, entry.produced, idIndex);
        const bool inList = presence.inList.count(id) != 0;
        if (entry.kind == RowVersion::Deleted) {
            if (inList)
                throw Error(
                    QStringLiteral("Cannot %1: a task with ID %2 is in the list again.").arg(action).arg(id));
            presence.inList.insert(id);
            presence.inView.insert(id); // a task added back shows until the view is rebuilt
            continue;
        }
        if (!inList)
            throw Error(QStringLiteral("Cannot %1: the task with ID %2 is no longer in the list.")
                            .arg(action)
                            .arg(id));
        if (!presence.inView.count(id))
            throw Error(QStringLiteral("Cannot %1: the task with ID %2 is not shown. Show all tasks first.")
                            .arg(action)
                            .arg(id));
        if (entry.kind == RowVersion::Inserted) {
            presence.inList.erase(id);
            presence.inView.erase(id);
        }
    }

    const int start = int(table.ChangeLog().size());
    const auto reverseEntry = [&](const ChangeLogEntry &entry) {
        const qint64 id = versionId(table, entry.produced, idIndex);
        if (entry.kind == RowVersion::Deleted) {
            DeletedTasks::Restore(table, id);
            return;
        }
        if (!table.LocateRow(TaskField::ID, Value::integer(id)))
            throw Error(QStringLiteral("Cannot %1: the task with ID %2 is no longer in the list.")
                            .arg(action)
                            .arg(id));
        if (entry.kind == RowVersion::Inserted) {
            table.DeleteRow();
            return;
        }
        // Copied: the post adds a version, which may move the stored ones.
        const RowValues values = versionValues(table, entry.replaced);
        const std::vector<Field> &fields = table.Fields();
        table.EditRow();
        try {
            for (size_t f = 0; f < fields.size() && f < values.size(); ++f)
                if (f != idIndex && !fields[f].def().readOnly)
                    table.SetValue(fields[f], values[f]);
            table.PostRow();
        } catch (...) {
            table.CancelRow();
            throw;
        }
    };
    try {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            reverseEntry(*it);
    } catch (...) {
        // Put back what the reversal did so far, so that the list is as it was; those entries
        // belong to no step.
        const std::vector<ChangeLogEntry> &now = table.ChangeLog();
        const std::vector<ChangeLogEntry> done(now.begin() + start, now.end());
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            try {
                reverseEntry(*it);
            } catch (...) {
                break;
            }
        }
        const std::vector<ChangeLogEntry> &after = table.ChangeLog();
        m_known.insert(m_known.end(), after.begin() + qsizetype(m_known.size()), after.end());
        throw;
    }
    const std::vector<ChangeLogEntry> &after = table.ChangeLog();
    m_known.insert(m_known.end(), after.begin() + qsizetype(m_known.size()), after.end());
    return { step.id, start, int(after.size()) - start };
}

void UndoHistory::Undo(ClientTable &table)
{
    if (table.IsEditing())
        table.PostRow();
    CloseStep(table);
    if (m_undo.empty())
        throw Error(QStringLiteral("There is nothing to undo."));
    const Step done = reverse(table, m_undo.back(), "undo");
    m_undo.pop_back();
    m_redo.push_back(done);
}

void UndoHistory::Redo(ClientTable &table)
{
    if (table.IsEditing())
        table.PostRow();
    CloseStep(table);
    if (m_redo.empty())
        throw Error(QStringLiteral("There is nothing to redo."));
    const Step done = reverse(table, m_redo.back(), "redo");
    m_redo.pop_back();
    m_undo.push_back(done);
}

void UndoHistory::MarkSaved()
{
    m_saved = { m_undo.size(), m_undo.empty() ? 0 : m_undo.back().id };
}

void UndoHistory::ForgetSavedState()
{
    m_saved = { 1, 0 }; // no step has the ID 0
}

bool UndoHistory::AtSavedState() const
{
    return m_saved.depth == m_undo.size() && (m_undo.empty() ? 0 : m_undo.back().id) == m_saved.top;
}

} // namespace ql
