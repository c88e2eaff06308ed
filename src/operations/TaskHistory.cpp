/*
 * Rebuilds one task's history from the table's stored row versions and its change log, and turns
 * that history into display text. TaskHistory first collects the indices of the versions whose ID
 * field equals the ID. It then matches log entries to those versions: inserts and modifications
 * record which entry produced a version, deletions become separate events, and a version that no
 * entry produced counts as original. The events are sorted by log position, and each becomes a
 * TaskVersion that lists its field changes against the version it replaced. TaskHistoryTexts then
 * formats each step with DisplayText.
 */
#include "operations/TaskHistory.h"

#include "storage/ClientTable.h"
#include "storage/TaskSchema.h"
#include "storage/ValueText.h"

#include <algorithm>
#include <unordered_map>

namespace ql {

namespace {

// An event of the history: where it stands in the change log (-1 for a version from before the
// log), the version and the kind.
struct Event
{
    // A logPosition of -1 sorts originals before every logged event.
    qsizetype logPosition;
    int version;
    TaskVersion::Kind kind;
    // This index is 0-based like `version`, converted from the log's 1-based number.
    int replaced = -1; // Changed: the version it replaced
};

} // namespace

const char *taskVersionKindWord(TaskVersion::Kind kind)
{
    switch (kind) {
    case TaskVersion::Kind::Original:
        return "original";
    case TaskVersion::Kind::Added:
        return "added";
    case TaskVersion::Kind::Changed:
        return "changed";
    case TaskVersion::Kind::Deleted:
        return "deleted";
    }
    return "";
}

std::vector<TaskVersion> TaskHistory(const ClientTable &table, qint64 id)
{
    const int idField = table.RequireField(TaskField::ID).index();
    const Field *actioned = table.LookupField(TaskField::LastActioned);
    const int actionedField = actioned ? actioned->index() : -1;
    const TableData &data = table.Data();

    // The versions of the task, in stored order.
    std::vector<int> mine;
    // Prefetches the ID value of the row 16 ahead to hide the memory latency of the scan.
    constexpr size_t Ahead = 16;
    for (size_t v = 0; v < data.versions.size(); ++v) {
        if (v + Ahead < data.versions.size())
            data.versions[v + Ahead].values.prefetch(size_t(idField));
        const RowValues &values = data.versions[v].values;
        // Only integer IDs match, so a version that is too short for the ID field, or that holds a
        // non-integer ID, is not the task's.
        if (size_t(idField) < values.size() && values[size_t(idField)].kind() == Value::Kind::Integer
            && values[size_t(idField)].toInteger() == id)
            mine.push_back(int(v));
    }
    if (mine.empty())
        return {};
    // `mine` is filled in ascending order, which is what lets binary_search work on it.
    const auto isMine = [&](int version) { return std::binary_search(mine.begin(), mine.end(), version); };

    // What the log says of them. A version that no entry produced was there before the log.
    std::unordered_map<int, Event> produced;
    std::vector<Event> events;
    for (size_t i = 0; i < data.log.size(); ++i) {
        const ChangeLogEntry &entry = data.log[i];
        // The log numbers versions from 1; for example, produced 5 means versions[4].
        const int version = entry.produced - 1;
        if (!isMine(version))
            continue;
        switch (entry.kind) {
        case RowVersion::Inserted:
            produced.emplace(version, Event { qsizetype(i), version, TaskVersion::Kind::Added });
            break;
        case RowVersion::Modified:
            produced.emplace(
                version, Event { qsizetype(i), version, TaskVersion::Kind::Changed, entry.replaced - 1 });
            break;
        case RowVersion::Deleted:
            // A deletion adds an event of its own; the deleted version keeps its producing event
            // as well.
            events.push_back({ qsizetype(i), version, TaskVersion::Kind::Deleted });
            break;
        default:
            break;
        }
    }
    for (const int version : mine) {
        const auto it = produced.find(version);
        events.push_back(
            it != produced.end() ? it->second : Event { -1, version, TaskVersion::Kind::Original });
    }
    // Each log entry gives at most one event, so ties occur only among originals at -1, and those
    // fall back to version order.
    std::sort(events.begin(), events.end(), [](const Event &a, const Event &b) {
        return a.logPosition != b.logPosition ? a.logPosition < b.logPosition : a.version < b.version;
    });

    std::vector<TaskVersion> history;
    history.reserve(events.size());
    for (const Event &event : events) {
        TaskVersion step;
        step.kind = event.kind;
        step.version = event.version + 1;
        const RowValues &after = data.versions[size_t(event.version)].values;
        if (actionedField >= 0 && size_t(actionedField) < after.size())
            step.lastActioned = after[size_t(actionedField)];
        const RowValues *before = nullptr;
        if (event.kind == TaskVersion::Kind::Changed && event.replaced >= 0
            && size_t(event.replaced) < data.versions.size())
            before = &data.versions[size_t(event.replaced)].values;
        if (event.kind != TaskVersion::Kind::Deleted) {
            for (size_t f = 0; f < after.size(); ++f) {
                const Value old = before && f < before->size() ? (*before)[f] : Value();
                // With a replaced version, only the fields that differ count. Without one (Added,
                // Original, or a replaced index out of range), every non-null field counts, with a
                // null old value.
                if (before ? old != after[f] : !after[f].isNull())
                    step.changes.push_back({ int(f), old, after[f] });
            }
        }
        history.push_back(std::move(step));
    }
    return history;
}

std::vector<TaskHistoryText> TaskHistoryTexts(
    const ClientTable &table, const std::vector<TaskVersion> &history, const SystemFormats &formats)
{
    const std::vector<Field> &fields = table.Fields();
    const auto shown = [&](const Value &value, const Field &field) {
        const QString text = DisplayText(value, field.valueKind(), formats);
        return text.isEmpty() ? QStringLiteral("(empty)") : text;
    };
    std::vector<TaskHistoryText> texts;
    texts.reserve(history.size());
    for (const TaskVersion &step : history) {
        TaskHistoryText text;
        switch (step.kind) {
        case TaskVersion::Kind::Original:
            text.heading = QStringLiteral("Before changes were kept");
            break;
        case TaskVersion::Kind::Added:
            text.heading = QStringLiteral("Added");
            break;
        case TaskVersion::Kind::Changed:
            text.heading = QStringLiteral("Changed");
            break;
        case TaskVersion::Kind::Deleted:
            text.heading = QStringLiteral("Deleted");
            break;
        }
        if (!step.lastActioned.isNull())
            text.heading += QStringLiteral(", last actioned ")
                + DisplayText(step.lastActioned, Value::Kind::Date, formats);
        for (const FieldChange &change : step.changes) {
            // change.field indexes Fields(), so the history must come from this same table.
            const Field &field = fields[size_t(change.field)];
            QString line = field.name() + QLatin1String(": ");
            if (step.kind == TaskVersion::Kind::Changed)
                line += shown(change.before, field) + QStringLiteral(" \u2192 ");
            line += shown(change.after, field);
            text.lines.append(line);
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

} // namespace ql
