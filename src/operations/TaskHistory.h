#pragma once

#include "storage/Value.h"

#include <QStringList>
#include <vector>

namespace ql {

class ClientTable;
class SystemFormats;

// One field of a task that a version set or changed: its place among the table's fields, the value
// before (null for a task that was added) and after.
struct FieldChange
{
    int field = -1;
    Value before;
    Value after;
};

// One step in the life of a task, as the list's row versions and change log record it.
struct TaskVersion
{
    enum class Kind {
        Original, // in the list before its change log began
        Added,
        Changed,
        Deleted,
    };
    Kind kind = Kind::Original;
    // The version's place among the stored versions, from 1, as the list file numbers them. A
    // deletion names the version that was deleted.
    int version = 0;
    // Added and Original: every field the task has a value in; Changed: every field whose value
    // differs from the version it replaced; Deleted: none.
    std::vector<FieldChange> changes;
    // The version's Last Actioned date, null when it has none.
    Value lastActioned;
};

// The history of the task with this ID, oldest first, from the versions the table keeps and its
// change log: the version that brought it in, each change, and its deletion. A task deleted and
// added again under the same ID (an imported list may hold such IDs) has both lives, in the order
// they happened. Empty when no version has the ID. Throws Error when the table has no ID field.
//
// It reads the ID of each version once and the change log once, whatever the number of tasks.
std::vector<TaskVersion> TaskHistory(const ClientTable &table, qint64 id);

// One step as the window's History page shows it: a heading ("Added", "Changed", "Deleted" or
// "Before changes were kept", with ", last actioned DATE" where the task has that date) and one
// line per field: "Field: value" for what a task was added with, "Field: before → after" for a
// change, with the values as the grid shows them and "(empty)" for none.
struct TaskHistoryText
{
    QString heading;
    QStringList lines;
};
std::vector<TaskHistoryText> TaskHistoryTexts(
    const ClientTable &table, const std::vector<TaskVersion> &history, const SystemFormats &formats);

// The word of a kind as quillon-cli prints it: "original", "added", "changed", "deleted".
const char *taskVersionKindWord(TaskVersion::Kind kind);

} // namespace ql
