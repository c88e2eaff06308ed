#include "operations/UndoHistory.h"

#include "operations/ListImport.h"
#include "operations/TaskCommands.h"
#include "platform/Error.h"
#include "storage/ClientTable.h"
#include "storage/TaskSchema.h"
#include "storage/TaskTableFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace ql {
namespace {

const QDate Today(2026, 3, 14);

// The tasks of the list by ID, every field of each as stored.
using Snapshot = std::map<qint64, std::vector<Value>>;

Snapshot snapshot(const ClientTable &table)
{
    const size_t idField = size_t(table.RequireField(TaskField::ID).index());
    Snapshot tasks;
    for (const RowVersion &version : table.Data().versions)
        if (!(version.state & (RowVersion::Superseded | RowVersion::Deleted)))
            tasks[version.values[idField].toInteger()] = version.values.toVector();
    return tasks;
}

// Says which field of which task differs, so that a failure names it.
void expectSame(const ClientTable &table, const Snapshot &expected, const char *when)
{
    const Snapshot actual = snapshot(table);
    ASSERT_EQ(actual.size(), expected.size()) << when;
    for (const auto &[id, values] : expected) {
        const auto found = actual.find(id);
        ASSERT_NE(found, actual.end()) << when << ": task " << id << " is missing";
        for (size_t f = 0; f < values.size(); ++f)
            EXPECT_TRUE(found->second[f] == values[f])
                << when << ": task " << id << " field " << table.Fields()[f].name().toStdString();
    }
}

std::unique_ptr<ClientTable> threeTasks()
{
    auto table = test::newTaskTable();
    TaskCommands::InstallInsertDefaults(*table, [] { return Today; });
    test::addTask(*table, QStringLiteral("alpha"));
    test::addTask(*table, QStringLiteral("beta"));
    test::addTask(*table, QStringLiteral("gamma"));
    return table;
}

// A list read back from what `table` writes, as opening its file gives it.
std::unique_ptr<ClientTable> reopened(ClientTable &table)
{
    const QByteArray bytes = table.WriteToBytes(DataFormat::XmlUtf8);
    auto copy = std::make_unique<ClientTable>(QStringLiteral("cdsTasks"));
    copy->ReadFromBytes(bytes);
    return copy;
}

void locate(ClientTable &table, qint64 id)
{
    ASSERT_TRUE(table.LocateRow(TaskField::ID, Value::integer(id))) << id;
}

struct Change
{
    const char *name;
    std::function<void(ClientTable &)> run;
};

const Change Changes[] = {
    { "one field",
        [](ClientTable &t) {
            locate(t, 2);
            t.EditRow();
            t.SetText(TaskField::Task, QStringLiteral("beta, reworded"));
            t.PostRow();
        } },
    { "several fields",
        [](ClientTable &t) {
            locate(t, 1);
            t.EditRow();
            t.SetText(TaskField::Priority, TaskPriority::High);
            t.SetInteger(TaskField::Progress, 40);
            t.SetNull(TaskField::CreatedDate);
            t.SetText(TaskField::Comments, QStringLiteral("asked twice"));
            t.PostRow();
        } },
    { "state command",
        [](ClientTable &t) {
            locate(t, 3);
            TaskCommands::RunStateCommand(t, TaskCommands::StateCommand::Complete, Today);
        } },
    { "quick add",
        [](ClientTable &t) {
            TaskCommands::QuickAddChoice choice;
            choice.assignedTo = QStringLiteral("sam");
            choice.category = QStringLiteral("home");
            ASSERT_TRUE(TaskCommands::QuickAdd(t, QStringLiteral("delta"), choice, Today));
        } },
    { "delete",
        [](ClientTable &t) {
            locate(t, 2);
            TaskCommands::DeleteCurrent(t);
        } },
    // What the window's other commands do to the list, through the operations they run.
    { "progress picker",
        [](ClientTable &t) {
            locate(t, 2);
            TaskCommands::SetProgress(t, 60, Today);
        } },
    { "date picker",
        [](ClientTable &t) {
            locate(t, 1);
            TaskCommands::SetDate(t, TaskCommands::DateField::Due, QDate(2026, 4, 1));
        } },
    { "Set Progress of the main window",
        [](ClientTable &t) {
            locate(t, 3);
            TaskCommands::SetProgressOnly(t, QStringLiteral("25"));
        } },
    { "links",
        [](ClientTable &t) {
            locate(t, 2);
            TaskCommands::SetLink(t, TaskField::URL, QStringLiteral("https://example.org/a"), Today);
        } },
    { "properties and the detail view's memo",
        [](ClientTable &t) {
            locate(t, 1);
            t.EditRow();
            t.SetText(TaskField::Properties, QStringLiteral("Colour=Red\r\n"));
            t.SetText(TaskField::Details, QStringLiteral("first line\r\nsecond"));
            t.PostRow();
        } },
    { "batch insert",
        [](ClientTable &t) {
            EXPECT_EQ(TaskCommands::BatchInsertLines(
                          t, { QStringLiteral("one"), QString(), QStringLiteral("two") }),
                2);
        } },
    { "import",
        [](ClientTable &t) {
            const auto source = test::newTaskTable();
            test::addTask(*source, QStringLiteral("imported one"));
            test::addTask(*source, QStringLiteral("imported two"));
            EXPECT_EQ(ImportRows(t, *source), 2);
        } },
    { "several tasks",
        [](ClientTable &t) {
            // A task added and changed, one changed twice, one deleted: undone last to first.
            test::addTask(t, QStringLiteral("delta"));
            t.EditRow();
            t.SetText(TaskField::Status, QStringLiteral("Paused"));
            t.PostRow();
            locate(t, 1);
            TaskCommands::RunStateCommand(t, TaskCommands::StateCommand::Start, Today);
            locate(t, 1);
            TaskCommands::RunStateCommand(t, TaskCommands::StateCommand::Bookmark, Today);
            locate(t, 3);
            t.DeleteRow();
        } },
};

TEST(UndoHistoryTest, EveryKindOfChangeIsUndoneAndRedone)
{
    for (const Change &change : Changes) {
        SCOPED_TRACE(change.name);
        auto table = threeTasks();
        UndoHistory history;
        history.Rebuild(*table);
        const Snapshot before = snapshot(*table);
        change.run(*table);
        history.CloseStep(*table);
        const Snapshot after = snapshot(*table);
        ASSERT_TRUE(history.CanUndo());
        ASSERT_FALSE(history.CanRedo());

        history.Undo(*table);
        expectSame(*table, before, "undone");
        EXPECT_TRUE(history.CanRedo());
        history.Redo(*table);
        expectSame(*table, after, "redone");
        EXPECT_FALSE(history.CanRedo());
        // The redo is a step of its own that can be undone again, and that undo redone again.
        history.Undo(*table);
        expectSame(*table, before, "undone again");
        history.Redo(*table);
        expectSame(*table, after, "redone again");
        // The steps the list had before the change can still be undone: back to an empty list.
        for (int i = 0; i < 4; ++i)
            history.Undo(*table);
        EXPECT_TRUE(snapshot(*table).empty());
        EXPECT_FALSE(history.CanUndo());
    }
}

TEST(UndoHistoryTest, UndoAndRedoGoOnInAReopenedList)
{
    for (const Change &change : Changes) {
        SCOPED_TRACE(change.name);
        auto table = threeTasks();
        const Snapshot before = snapshot(*table);
        const size_t logged = table->ChangeLog().size();
        change.run(*table);
        // The file keeps no grouping: each entry of the change is a step once the list is read.
        const int entries = int(table->ChangeLog().size() - logged);
        const Snapshot after = snapshot(*table);

        auto copy = reopened(*table);
        UndoHistory history;
        history.Rebuild(*copy);
        EXPECT_FALSE(history.CanRedo());
        for (int i = 0; i < entries; ++i)
            history.Undo(*copy);
        expectSame(*copy, before, "undone after reopening");
        for (int i = 0; i < entries; ++i)
            history.Redo(*copy);
        expectSame(*copy, after, "redone after reopening");

        // Undone, saved and read again: the undos are known as such, and what they undid can be
        // redone.
        for (int i = 0; i < entries; ++i)
            history.Undo(*copy);
        auto again = reopened(*copy);
        UndoHistory rebuilt;
        rebuilt.Rebuild(*again);
        ASSERT_TRUE(rebuilt.CanRedo());
        for (int i = 0; i < entries; ++i)
            rebuilt.Redo(*again);
        EXPECT_FALSE(rebuilt.CanRedo());
        expectSame(*again, after, "redo pending before the save");
        // Back past the change to the three tasks the list began with, one undo each.
        for (int i = 0; i < entries + 3; ++i)
            rebuilt.Undo(*again);
        EXPECT_FALSE(rebuilt.CanUndo());
        EXPECT_TRUE(snapshot(*again).empty());
    }
}

TEST(UndoHistoryTest, SavedStateFollowsUndoAndRedo)
{
    auto table = threeTasks();
    UndoHistory history;
    history.Rebuild(*table);
    history.MarkSaved();
    EXPECT_TRUE(history.AtSavedState());

    Changes[0].run(*table);
    history.CloseStep(*table);
    EXPECT_FALSE(history.AtSavedState());
    history.Undo(*table);
    EXPECT_TRUE(history.AtSavedState());
    history.Undo(*table); // one of the three additions
    EXPECT_FALSE(history.AtSavedState());
    history.Redo(*table);
    EXPECT_TRUE(history.AtSavedState());

    // Saved after a change: undoing it leaves the saved state, redoing it comes back.
    history.Redo(*table);
    history.MarkSaved();
    history.Undo(*table);
    EXPECT_FALSE(history.AtSavedState());
    history.Redo(*table);
    EXPECT_TRUE(history.AtSavedState());

    // A fresh change after an undo cannot come back to a state saved after what it replaced.
    history.Undo(*table);
    Changes[2].run(*table);
    history.CloseStep(*table);
    EXPECT_FALSE(history.AtSavedState());
    history.Undo(*table);
    EXPECT_FALSE(history.AtSavedState());

    // With no saved state (a new list), no undo or redo comes back to one.
    history.ForgetSavedState();
    while (history.CanUndo())
        history.Undo(*table);
    EXPECT_FALSE(history.AtSavedState());
}

// The worker that reads a list sorts its log into steps; the window's history takes those steps
// only where it would sort the log from its start itself.
TEST(UndoHistoryTest, StepsSortedElsewhereAreTakenOnlyForALogSortedAgain)
{
    auto table = threeTasks();
    const Snapshot three = snapshot(*table);
    UndoHistory history;
    history.Rebuild(*table);
    history.MarkSaved();
    Changes[0].run(*table);
    Changes[1].run(*table);
    history.CloseStep(*table); // one step of two changes
    const auto sortedFrom = [](const ClientTable &t) {
        UndoHistory sorted;
        sorted.Rebuild(t);
        return sorted;
    };

    // The file was only added to: the steps known stay, the step of two changes among them.
    auto added = reopened(*table);
    Changes[2].run(*added);
    history.Rebuild(*added, sortedFrom(*added));
    history.Undo(*added);
    history.Undo(*added);
    expectSame(*added, three, "the step of two changes undone at once");
    EXPECT_TRUE(history.AtSavedState());

    // The file holds another log: its steps are those sorted elsewhere, and none of them is the
    // state saved before.
    auto other = threeTasks();
    Changes[2].run(*other);
    history.Rebuild(*other, sortedFrom(*other));
    EXPECT_FALSE(history.CanRedo());
    history.Undo(*other);
    expectSame(*other, three, "the other log's change undone");
    EXPECT_FALSE(history.AtSavedState()) << "the saved state names steps of the log as it was";
    for (int i = 0; i < 3; ++i)
        history.Undo(*other);
    EXPECT_FALSE(history.CanUndo());
}

TEST(UndoHistoryTest, FreshChangeForgetsWhatCouldBeRedone)
{
    auto table = threeTasks();
    UndoHistory history;
    history.Rebuild(*table);
    Changes[0].run(*table);
    history.CloseStep(*table);
    history.Undo(*table);
    ASSERT_TRUE(history.CanRedo());
    Changes[2].run(*table);
    history.CloseStep(*table);
    EXPECT_FALSE(history.CanRedo());
    EXPECT_THROW(history.Redo(*table), Error);

    // The same order of events read from a file: the change after the undo is fresh, and the undo
    // that follows reverses it rather than the change undone before.
    auto copy = reopened(*table);
    UndoHistory rebuilt;
    rebuilt.Rebuild(*copy);
    EXPECT_FALSE(rebuilt.CanRedo());
    locate(*copy, 3);
    ASSERT_EQ(copy->AsText(TaskField::Status), QStringLiteral("Complete"));
    rebuilt.Undo(*copy);
    locate(*copy, 3);
    EXPECT_EQ(copy->AsText(TaskField::Status), QStringLiteral("Not Started"));
    locate(*copy, 2);
    EXPECT_EQ(copy->AsText(TaskField::Task), QStringLiteral("beta"));
}

TEST(UndoHistoryTest, ChangesWithoutAClosedStepAreUndoneTogether)
{
    // An edit still pending is stored first, and joins the changes not yet closed into a step.
    auto table = threeTasks();
    UndoHistory history;
    history.Rebuild(*table);
    const Snapshot before = snapshot(*table);
    Changes[0].run(*table);
    locate(*table, 1);
    table->EditRow();
    table->SetText(TaskField::Task, QStringLiteral("alpha, pending"));
    history.Undo(*table);
    expectSame(*table, before, "undone");
}

TEST(UndoHistoryTest, StepThatCannotBeReversedThrowsAndChangesNothing)
{
    // A task the filter hides cannot be reached to be changed back.
    {
        auto table = threeTasks();
        UndoHistory history;
        history.Rebuild(*table);
        Changes[0].run(*table);
        history.CloseStep(*table);
        table->SetFilter(QStringLiteral("ID <> 2"));
        table->SetFiltered(true);
        const Snapshot kept = snapshot(*table);
        const size_t logged = table->ChangeLog().size();
        try {
            history.Undo(*table);
            FAIL() << "undo of a hidden task";
        } catch (const Error &e) {
            EXPECT_EQ(e.message(),
                QStringLiteral("Cannot undo: the task with ID 2 is not shown. Show all tasks first."));
        }
        expectSame(*table, kept, "after the refusal");
        EXPECT_EQ(table->ChangeLog().size(), logged);
        EXPECT_TRUE(history.CanUndo());
        table->SetFiltered(false);
        history.Undo(*table); // possible again once the task shows
        locate(*table, 2);
        EXPECT_EQ(table->AsText(TaskField::Task), QStringLiteral("beta"));
    }
    // A list whose file lost the deletion of a changed task: the change names a task that is gone.
    {
        auto table = threeTasks();
        locate(*table, 1);
        table->EditRow();
        table->SetText(TaskField::Task, QStringLiteral("alpha, reworded"));
        table->PostRow();
        TableData data = table->Data();
        data.versions.back().state |= RowVersion::Deleted;
        auto gone = test::newTaskTable();
        gone->ReadFromData(data);
        ASSERT_EQ(gone->RowCount(), 2);
        UndoHistory history;
        history.Rebuild(*gone);
        const Snapshot kept = snapshot(*gone);
        try {
            history.Undo(*gone);
            FAIL() << "undo of a change to a task that is gone";
        } catch (const Error &e) {
            EXPECT_EQ(
                e.message(), QStringLiteral("Cannot undo: the task with ID 1 is no longer in the list."));
        }
        expectSame(*gone, kept, "after the refusal");
        EXPECT_EQ(gone->ChangeLog().size(), data.log.size());
    }
}

TEST(UndoHistoryTest, NothingToUndoOrRedo)
{
    auto table = test::newTaskTable();
    UndoHistory history;
    history.Rebuild(*table);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_THROW(history.Undo(*table), Error);
    EXPECT_THROW(history.Redo(*table), Error);
}

} // namespace
} // namespace ql
