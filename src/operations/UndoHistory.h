#pragma once

#include "storage/ClientTable.h"

#include <QtGlobal>
#include <vector>

namespace ql {

// Undo and Redo of one task table, kept in the table's change log like any other edit: undoing a
// step writes new log entries that reverse it (the values a task had before a change, the deletion
// of a task that was added, the restoring of a task that was deleted), so undo and redo survive
// Save and a reopen of the list.
//
// A step is a run of consecutive change-log entries. While the list is open, its owner ends a step
// with CloseStep once a command has made its changes: everything logged since the last step is
// then one step. Undo and Redo make one step each. Entries that were in the log when the list was
// read are one step each, since the file keeps no grouping; Rebuild sorts them into changes, undos
// and redos by walking the log from its start: an entry that reverses the newest step not undone
// (a change back to the values the task had before that step's change, the deletion of the task
// that step added, the task that step deleted added back with the same values) is an undo; one
// that reverses the newest undo is a redo; anything else is a change, which forgets what could be
// redone. So a change that happens to put a task back exactly as it was before its previous change
// is taken for an undo of that change once the list is read again.
class UndoHistory
{
public:
    // Sorts the table's change log into steps as described above. Steps already known stay as they
    // are when the log still begins with the entries they cover (a reload of a file that was only
    // added to, or a list that was merged with one): only the entries after them are sorted. A
    // history for another list starts empty (Clear) before it is rebuilt.
    void Rebuild(const ClientTable &table);
    // As Rebuild(table), but where the log has to be sorted from its start, takes the steps of
    // `sorted` instead: a history that was empty and was rebuilt from this same log elsewhere (on
    // the worker that read the list, so that a long log is not sorted on the thread that shows it).
    void Rebuild(const ClientTable &table, UndoHistory &&sorted);
    void Clear();

    // Makes the entries logged since the last step one new step, which forgets what could be
    // redone. Nothing happens when nothing was logged. A log that no longer holds the entries the
    // history knows (it was merged or replaced) is sorted again, as Rebuild does.
    void CloseStep(const ClientTable &table);

    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }

    // Reverses the newest step not undone, its entries last to first, as one new step, and keeps it
    // for Redo. A task being edited is stored first, and what was logged since the last step
    // becomes a step (CloseStep). Throws Error, changing nothing, when there is nothing to undo or
    // the step can no longer be reversed: a task it changed or added is not in the list any more,
    // or not in the view (a view or search hides it), or a task it deleted is in the list again.
    void Undo(ClientTable &table);
    // Reverses the newest undo the same way, which can be undone again.
    void Redo(ClientTable &table);

    // Remembers the present state as the one that was saved; AtSavedState says whether undo and
    // redo have come back to it.
    void MarkSaved();
    bool AtSavedState() const;
    // No state is the saved one any more: a new list, or one whose file holds something else.
    void ForgetSavedState();

private:
    struct Step
    {
        quint64 id = 0; // the same through its undos and redos
        int first = 0; // its entries in the change log, from 0
        int count = 0;
    };

    bool knownLogHolds(const std::vector<ChangeLogEntry> &log) const;
    // Sorts the log entries after the known ones into the stacks, one step each.
    void classifyFrom(const ClientTable &table);
    // Writes the reversal of `step` as new log entries; returns the step those entries make.
    Step reverse(ClientTable &table, const Step &step, const char *action);

    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    // The entries the steps account for: the beginning of the log, as it was.
    std::vector<ChangeLogEntry> m_known;
    quint64 m_nextId = 1;
    // The undo steps as they were when the list was saved, told by their number and the newest of
    // them (0 for none). A step's ID is never used again, and a step is undone and redone only on
    // top of the very steps it was first made on, so the newest step and the number tell the whole
    // stack.
    struct SavedState
    {
        size_t depth = 0;
        quint64 top = 0;
    };
    SavedState m_saved;
};

} // namespace ql
