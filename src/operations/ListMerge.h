#pragma once

#include "storage/ClientTable.h"
#include "storage/Value.h"

#include <QString>
#include <optional>
#include <vector>

namespace ql {

// Merging two versions of one list that were both made from one earlier version: "here", the
// window's table with its unsaved changes, and "there", the list as another writer has since saved
// it. Every writer of a list reads it whole, appends row versions and change-log entries and writes
// it whole, so both begin with the versions and log of the earlier version, the base. The window
// remembers how long the base was (mergeBaseOf when it reads or writes the file); nothing else of
// the base need be kept.
//
// The merge goes in two steps so that a window can ask the user in between:
//
//     MergeBase base = mergeBaseOf(table.Data());   // after each read or write of the file
//     ...
//     std::optional<MergePlan> plan = planMerge(table.Data(), readDatapacketFile(path, id), base);
//     if (!plan)
//         ...;                                // the file was not made from the base: refuse as before
//     for (MergeConflict &c : plan->conflicts)
//         c.choice = ask(c);                  // MergeSide::Here unless the user says otherwise
//     base = plan->thereBase;                 // the file holds there's list for now
//     table.ReadFromData(applyMerge(std::move(*plan)));
//     ...                                     // write the table as a save does, then
//     base = mergeBaseOf(table.Data());
//
// The merged list extends there: there's versions and change log stay as they are, as its
// beginning (only the state bits of the versions a merge replaces or deletes change, as any save
// changes them), and here's changes follow as new versions and log entries. Here's changes to a
// task are written as one version that replaces there's current version of the task, whatever
// number of steps they took here; a task added here and deleted again here is not written.
//
// Task by task, against the base:
//  - a task changed on one side only takes that side's values; a task changed on both takes each
//    field from the side that changed it. A field both sides changed to different values is a
//    conflict; to the same value it is not.
//  - a task deleted on one side and changed on the other is a conflict of the whole task: keeping
//    here's side keeps here's deletion, or adds here's changed task again under its ID.
//  - tasks added on both sides are all kept. A task added here whose ID there also holds is given a
//    new ID past every ID of both sides, in the order the tasks were added here, and reported; the
//    counter of the merged list is past every ID it holds.
// Choosing here for a field conflict writes here's value as the task's newest version: there's
// value stays in the version it replaces, so the task's history shows the change from it.
//
// Tasks are followed through the change log by the versions that replace one another, not by ID,
// so a list whose IDs repeat merges as well. The ID is that of the list's counter field.

// How long the base was: the number of row versions and of change-log entries.
struct MergeBase
{
    qsizetype versions = 0;
    qsizetype changes = 0;
    bool operator==(const MergeBase &o) const { return versions == o.versions && changes == o.changes; }
};

// The base that a later merge of this table's changes starts from.
MergeBase mergeBaseOf(const TableData &data);

enum class MergeSide { Here, There };

// Something both sides changed differently. For a field conflict, the field's place among the
// table's fields, its name and the three values; for the conflicts of a whole task, field is -1,
// fieldName empty and the values null.
struct MergeConflict
{
    enum class Kind {
        Field, // both changed the field, to different values
        DeletedHere, // here deleted the task, there changed it
        DeletedThere, // there deleted the task, here changed it
    };
    Kind kind = Kind::Field;
    qint64 id = 0; // the task's ID; 0 when the list has no ID field or the task no ID
    int field = -1;
    QString fieldName;
    Value base;
    Value here;
    Value there;
    // Which side the merged list keeps; set by the caller before applyMerge.
    MergeSide choice = MergeSide::Here;
};

// A task added here that the merged list holds under another ID.
struct MergeRenumbering
{
    qint64 from = 0;
    qint64 to = 0;
};

// One change that the merge appends to there's list (planMerge fills these; the caller reads only
// conflicts and renumbered).
struct MergeStep
{
    enum class Action {
        Change, // a new version of there's current version `thereVersion`, with `values`
        Delete, // delete there's current version `thereVersion`
        Add, // a new task with `values`
    };
    Action action = Action::Change;
    int thereVersion = -1;
    std::vector<Value> values;
    // The conflicts that decide this step: a whole-task conflict keeps the step only when here is
    // chosen; a field conflict takes there's value of its field when there is chosen.
    std::vector<int> conflicts;
};

struct MergePlan
{
    std::vector<MergeConflict> conflicts;
    std::vector<MergeRenumbering> renumbered;

    // The base of the merged list while the file still holds there's list: what a merge with a
    // later version of the file starts from, until the merged list is written (its own
    // mergeBaseOf from then on).
    MergeBase thereBase;

    // What applyMerge builds on: there's list and the steps that follow it.
    TableData there;
    std::vector<MergeStep> steps;
};

// Works out the merge of here's changes since `base` into `there`. Nothing when the two cannot be
// merged: either is shorter than the base, their fields differ, there's first `base.versions`
// versions or first `base.changes` log entries differ from here's (the file was rewritten rather
// than added to), or a side's change log names a version it does not hold or leaves out one it
// holds. `here` is a table's data, which holds no row that is being edited or added until it is
// posted.
std::optional<MergePlan> planMerge(const TableData &here, TableData there, const MergeBase &base);

// The merged list, with each conflict decided by its choice.
TableData applyMerge(MergePlan plan);

} // namespace ql
