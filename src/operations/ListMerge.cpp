#include "operations/ListMerge.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace ql {

namespace {

// What one side did after the base, following each task through the versions that replace one
// another. A final version of -1 means the task was deleted.
struct SideChanges
{
    // The base task (by its version in the base) and its final version on this side.
    std::map<int, int> baseTasks;
    // The tasks added on this side: the version that added each and its final version, in the order
    // they were added.
    std::vector<std::pair<int, int>> added;
};

std::optional<SideChanges> changesAfter(const TableData &data, const MergeBase &base)
{
    const int baseVersions = int(base.versions);
    const int count = int(data.versions.size());
    SideChanges changes;
    // Every version made after the base leads back to the task it belongs to: a base version, or
    // the version that added the task.
    std::unordered_map<int, int> rootOf;
    std::unordered_map<int, size_t> addedAt;
    const auto root = [&](int version) {
        if (version < baseVersions)
            return version;
        const auto it = rootOf.find(version);
        return it == rootOf.end() ? -1 : it->second;
    };
    const auto setFinal = [&](int task, int version) {
        if (task < baseVersions)
            changes.baseTasks[task] = version;
        else
            changes.added[addedAt[task]].second = version;
    };
    qsizetype made = 0;
    for (size_t i = size_t(base.changes); i < data.log.size(); ++i) {
        const ChangeLogEntry &entry = data.log[i];
        const int produced = entry.produced - 1;
        if (produced < 0 || produced >= count)
            return std::nullopt;
        if (entry.kind != RowVersion::Deleted)
            ++made;
        switch (entry.kind) {
        case RowVersion::Inserted:
            if (produced < baseVersions)
                return std::nullopt;
            rootOf[produced] = produced;
            addedAt[produced] = changes.added.size();
            changes.added.emplace_back(produced, produced);
            break;
        case RowVersion::Modified: {
            const int task = root(entry.replaced - 1);
            if (task < 0 || produced < baseVersions)
                return std::nullopt;
            rootOf[produced] = task;
            setFinal(task, produced);
            break;
        }
        case RowVersion::Deleted: {
            const int task = root(produced);
            if (task < 0)
                return std::nullopt;
            setFinal(task, -1);
            break;
        }
        default:
            return std::nullopt;
        }
    }
    // A version that no entry made (a table that keeps no log) would be a change merged unseen.
    if (made != count - base.versions)
        return std::nullopt;
    return changes;
}

// Whether `there` begins with the base that `here` begins with: the same fields, the same first
// versions (their values, what they replace and whether they were added or changed; whether they
// were since replaced or deleted is each side's own) and the same first log entries.
bool sharesBase(const TableData &here, const TableData &there, const MergeBase &base)
{
    if (base.versions < 0 || base.changes < 0)
        return false;
    for (const TableData *side : { &here, &there })
        if (qsizetype(side->versions.size()) < base.versions || qsizetype(side->log.size()) < base.changes)
            return false;
    if (here.fields.size() != there.fields.size() || here.hasCounter != there.hasCounter)
        return false;
    for (size_t f = 0; f < here.fields.size(); ++f)
        if (here.fields[f].name() != there.fields[f].name()
            || here.fields[f].type() != there.fields[f].type())
            return false;
    if (!std::equal(here.log.begin(), here.log.begin() + base.changes, there.log.begin()))
        return false;
    constexpr quint8 kindBits = RowVersion::Inserted | RowVersion::Modified;
    for (qsizetype v = 0; v < base.versions; ++v) {
        const RowVersion &a = here.versions[size_t(v)];
        const RowVersion &b = there.versions[size_t(v)];
        if ((a.state & kindBits) != (b.state & kindBits) || a.replaces != b.replaces || a.values != b.values)
            return false;
    }
    return true;
}

int counterField(const TableData &data)
{
    for (const Field &field : data.fields)
        if (field.type() == FieldType::Counter)
            return field.index();
    return -1;
}

template <typename Values> qint64 idOf(const Values &values, int idField)
{
    if (idField < 0 || size_t(idField) >= values.size())
        return 0;
    const Value &id = values[size_t(idField)];
    return id.kind() == Value::Kind::Integer ? id.toInteger() : 0;
}

MergeConflict taskConflict(MergeConflict::Kind kind, qint64 id)
{
    MergeConflict conflict;
    conflict.kind = kind;
    conflict.id = id;
    return conflict;
}

} // namespace

MergeBase mergeBaseOf(const TableData &data)
{
    return { qsizetype(data.versions.size()), qsizetype(data.log.size()) };
}

std::optional<MergePlan> planMerge(const TableData &here, TableData there, const MergeBase &base)
{
    if (!sharesBase(here, there, base))
        return std::nullopt;
    const std::optional<SideChanges> ours = changesAfter(here, base);
    const std::optional<SideChanges> theirs = changesAfter(there, base);
    if (!ours || !theirs)
        return std::nullopt;

    MergePlan plan;
    const int idField = counterField(here);
    const auto values = [](const TableData &data, int version) -> const RowValues & {
        return data.versions[size_t(version)].values;
    };
    const auto addConflict = [&](MergeStep &step, MergeConflict conflict) {
        step.conflicts.push_back(int(plan.conflicts.size()));
        plan.conflicts.push_back(std::move(conflict));
    };

    // The tasks of the base that here changed or deleted, in the order of the list.
    for (const auto &[task, ourFinal] : ours->baseTasks) {
        const RowValues &was = values(here, task);
        if (ourFinal >= 0 && values(here, ourFinal) == was)
            continue; // changed and changed back
        const auto found = theirs->baseTasks.find(task);
        const int theirFinal = found != theirs->baseTasks.end() ? found->second : task;
        const bool theyChanged = theirFinal < 0 || values(there, theirFinal) != was;
        const qint64 id = idOf(was, idField);
        MergeStep step;
        if (ourFinal < 0) {
            if (theirFinal < 0)
                continue; // deleted on both sides
            step.action = MergeStep::Action::Delete;
            step.thereVersion = theirFinal;
            if (theyChanged)
                addConflict(step, taskConflict(MergeConflict::Kind::DeletedHere, id));
        } else if (theirFinal < 0) {
            step.action = MergeStep::Action::Add;
            step.values = values(here, ourFinal).toVector();
            addConflict(step, taskConflict(MergeConflict::Kind::DeletedThere, id));
        } else {
            step.action = MergeStep::Action::Change;
            step.thereVersion = theirFinal;
            const RowValues &mine = values(here, ourFinal);
            const RowValues &yours = values(there, theirFinal);
            step.values = yours.toVector();
            for (size_t f = 0; f < mine.size(); ++f) {
                if (mine[f] == was[f] || mine[f] == yours[f])
                    continue;
                step.values[f] = mine[f];
                if (yours[f] != was[f]) {
                    MergeConflict conflict = taskConflict(MergeConflict::Kind::Field, id);
                    conflict.field = int(f);
                    conflict.fieldName = here.fields[f].name();
                    conflict.base = was[f];
                    conflict.here = mine[f];
                    conflict.there = yours[f];
                    addConflict(step, std::move(conflict));
                }
            }
            if (step.values == yours)
                continue;
        }
        plan.steps.push_back(std::move(step));
    }

    // The tasks added here. When there holds any of their IDs, all of them are numbered anew past
    // every ID there holds, in the order they were added, so that they keep their order among
    // themselves and no two tasks share an ID.
    std::vector<size_t> addedSteps;
    std::unordered_set<qint64> ourIds;
    for (const auto &[added, ourFinal] : ours->added) {
        if (ourFinal < 0)
            continue; // added and deleted again here
        MergeStep step;
        step.action = MergeStep::Action::Add;
        step.values = values(here, ourFinal).toVector();
        ourIds.insert(idOf(step.values, idField));
        addedSteps.push_back(plan.steps.size());
        plan.steps.push_back(std::move(step));
    }
    qint64 next = there.counter;
    bool clash = false;
    if (idField >= 0 && !addedSteps.empty()) {
        for (const RowVersion &version : there.versions) {
            const qint64 id = idOf(version.values, idField);
            next = std::max(next, id + 1);
            clash = clash || ourIds.count(id) != 0;
        }
    }
    for (const size_t s : addedSteps) {
        std::vector<Value> &added = plan.steps[s].values;
        const qint64 id = idOf(added, idField);
        if (!clash) {
            next = std::max(next, id + 1);
            continue;
        }
        if (id != next)
            plan.renumbered.push_back({ id, next });
        added[size_t(idField)] = Value::integer(next++);
    }
    there.counter = std::max(there.counter, next);
    plan.thereBase = mergeBaseOf(there);
    plan.there = std::move(there);
    return plan;
}

TableData applyMerge(MergePlan plan)
{
    TableData data = std::move(plan.there);
    for (MergeStep &step : plan.steps) {
        bool keep = true;
        for (const int c : step.conflicts) {
            const MergeConflict &conflict = plan.conflicts[size_t(c)];
            if (conflict.choice == MergeSide::Here)
                continue;
            if (conflict.kind == MergeConflict::Kind::Field)
                step.values[size_t(conflict.field)] = conflict.there;
            else
                keep = false;
        }
        if (!keep)
            continue;
        const int position = int(data.versions.size());
        switch (step.action) {
        case MergeStep::Action::Add: {
            RowVersion version;
            version.state = RowVersion::Inserted;
            version.values = std::move(step.values);
            data.versions.push_back(std::move(version));
            data.log.push_back({ position + 1, 0, RowVersion::Inserted });
            break;
        }
        case MergeStep::Action::Change: {
            RowVersion &old = data.versions[size_t(step.thereVersion)];
            if (step.values == old.values)
                break; // every field that differed was given to there
            old.state |= RowVersion::Superseded;
            RowVersion version;
            version.state = RowVersion::Modified | (old.state & RowVersion::Inserted);
            version.replaces = step.thereVersion;
            version.values = std::move(step.values);
            data.versions.push_back(std::move(version));
            data.log.push_back({ position + 1, step.thereVersion + 1, RowVersion::Modified });
            break;
        }
        case MergeStep::Action::Delete:
            data.versions[size_t(step.thereVersion)].state |= RowVersion::Deleted;
            data.log.push_back({ step.thereVersion + 1, 0, RowVersion::Deleted });
            break;
        }
    }
    return data;
}

} // namespace ql
