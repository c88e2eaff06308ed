/*
 * Exercises the in-memory table that holds a list's tasks: its ID counter, the reactions it runs
 * as the cursor moves or a row is edited, the notices a view follows, its named orders, its
 * filters and searches, and its binding to a file. Most tests build the task table with the
 * fixture's newTaskTable and addTask, read a whole column of the view with column() and catch a
 * failure as its message text with errorOf. Several tests compare a table kept up to date step by
 * step with a fresh table read back from the bytes it writes, so the written form serves as the
 * reference. The randomised tests seed their generators with fixed numbers, so each run replays
 * the same operations.
 */
#include "TaskTableFixture.h"

#include "platform/Error.h"
#include "platform/SystemFormats.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using namespace ql;
using namespace ql::test;

namespace {

} // namespace

// Deleting task 2 and then adding a task gives ID 3, not 2: deleting the last row does not wind
// the counter back.
TEST(ClientTable, Counter_NeverGivesANumberTwice)
{
    auto table = newTaskTable();
    addTask(*table, QStringLiteral("one"));
    addTask(*table, QStringLiteral("two"));
    EXPECT_EQ(column(*table, QStringLiteral("ID")), QStringList({ "1", "2" }));
    table->MoveLast();
    table->DeleteRow();
    addTask(*table, QStringLiteral("three"));
    EXPECT_EQ(column(*table, QStringLiteral("ID")), QStringList({ "1", "3" }));

    // Saved with tasks 1 to 5 (4 and 5 deleted), reloaded: the next task continues at 6.
    for (int i = 0; i < 2; ++i)
        addTask(*table, QStringLiteral("more"));
    // Tasks 4 and 5 are the last two rows; each MoveLast then DeleteRow removes one, leaving IDs 1
    // and 3 while the counter has already passed 5.
    table->MoveLast();
    table->DeleteRow();
    table->MoveLast();
    table->DeleteRow();
    // The bytes carry the counter as well as the rows. The reloaded table goes on from 6 although
    // its highest ID is 3.
    const QByteArray saved = table->WriteToBytes(DataFormat::XmlUtf8);
    // No fields are defined before the read, so the fields come from the bytes. That is why
    // SetText on Task works afterwards.
    ClientTable loaded;
    loaded.ReadFromBytes(saved);
    loaded.AppendRow();
    loaded.SetText(QStringLiteral("Task"), QStringLiteral("after reload"));
    loaded.PostRow();
    EXPECT_EQ(loaded.AsInteger(QStringLiteral("ID")), 6);
}

TEST(ClientTable, Counter_IgnoresWhatWasWrittenIntoTheCounterField)
{
    auto table = newTaskTable();
    table->AppendRow();
    // The 77 is overwritten on post by the counter's next number, 1, and the counter moves on to
    // 2.
    table->SetInteger(QStringLiteral("ID"), 77);
    table->PostRow();
    EXPECT_EQ(table->AsInteger(QStringLiteral("ID")), 1);
    EXPECT_EQ(table->Counter(), 2);
}

// A row brought back keeps the number written into it; the counter stays where it was. A number
// another row holds is refused by the unique ID order, and a row without a number cannot be kept.
TEST(ClientTable, Counter_PostRowKeepingCounterKeepsTheWrittenNumber)
{
    auto table = newTaskTable();
    addTask(*table, QStringLiteral("one"));
    addTask(*table, QStringLiteral("two"));
    table->MoveFirst();
    table->DeleteRow();

    // Task 1 was deleted. The new row is given ID 1 by hand, and PostRowKeepingCounter stores it
    // under that number instead of taking 3 from the counter.
    table->AppendRow();
    table->SetInteger(QStringLiteral("ID"), 1);
    table->SetText(QStringLiteral("Task"), QStringLiteral("one again"));
    table->PostRowKeepingCounter();
    // The row comes after the others in the table's own order, under its old number.
    EXPECT_EQ(column(*table, QStringLiteral("ID")), QStringList({ "2", "1" }));
    EXPECT_EQ(table->Counter(), 3);
    // The kept row is logged as an insertion, as an ordinary new row would be.
    EXPECT_EQ(table->ChangeLog().back().kind, int(RowVersion::Inserted));

    table->AppendRow();
    table->SetInteger(QStringLiteral("ID"), 2);
    // ID 2 is still held by the remaining task, so the unique ID order refuses the post. Only that
    // some error occurs is checked, not its text.
    EXPECT_NE(errorOf([&] { table->PostRowKeepingCounter(); }), QStringLiteral("<no error>"));
    // With the ID null, the refusal has its own message.
    table->SetNull(QStringLiteral("ID"));
    EXPECT_EQ(errorOf([&] { table->PostRowKeepingCounter(); }),
        QStringLiteral("The new row has no number of its own to keep."));
    // After CancelRow nothing is pending, so the call fails on the state first. Neither refusal
    // changed the row count or the counter.
    table->CancelRow();
    EXPECT_EQ(errorOf([&] { table->PostRowKeepingCounter(); }), QStringLiteral("Dataset not in insert mode"));
    EXPECT_EQ(table->RowCount(), 2);
    EXPECT_EQ(table->Counter(), 3);
}

// Which reactions each operation runs, in order. AfterInsert precedes AfterScroll on an insert;
// posting and changing the order run nothing.
TEST(ClientTable, Reactions_RunExactlyWhenTheCursorMovesOrARowIsEdited)
{
    auto table = newTaskTable();
    QStringList events;
    table->SetAfterInsert([&](ClientTable &) { events << "insert"; });
    table->SetAfterEdit([&](ClientTable &) { events << "edit"; });
    table->SetAfterScroll([&](ClientTable &) { events << "scroll"; });
    table->SetAfterCancel([&](ClientTable &) { events << "cancel"; });

    struct Step
    {
        const char *what;
        std::function<void()> action;
        QStringList expected;
    };
    // Each step lists the reactions recorded during that action alone, in order. EditRow on an
    // empty view starts an insertion, and EditRow while already editing runs nothing. Cancelling
    // an insertion moves the cursor (scroll) before AfterCancel runs. A repeated SetFiltered(true)
    // still scrolls, and a LocateRow that finds nothing leaves the cursor and runs nothing.
    const std::vector<Step> steps = {
        { "EditRow on an empty view inserts", [&] { table->EditRow(); }, { "insert", "scroll" } },
        { "write", [&] { table->SetText("Task", "a"); }, {} },
        { "post", [&] { table->PostRow(); }, {} },
        { "append", [&] { table->AppendRow(); }, { "insert", "scroll" } },
        { "cancel an insertion", [&] { table->CancelRow(); }, { "scroll", "cancel" } },
        { "append and post", [&] { addTask(*table, "b"); }, { "insert", "scroll" } },
        { "edit", [&] { table->EditRow(); }, { "edit" } },
        { "edit again does nothing", [&] { table->EditRow(); }, {} },
        { "cancel an edit", [&] { table->CancelRow(); }, { "cancel" } },
        { "cancel with nothing pending", [&] { table->CancelRow(); }, {} },
        { "order", [&] { table->SetIndexName("cdsTasksStatus"); }, {} },
        { "filter on", [&] { table->SetFiltered(true); }, { "scroll" } },
        { "filter on again", [&] { table->SetFiltered(true); }, { "scroll" } },
        { "filter off", [&] { table->SetFiltered(false); }, { "scroll" } },
        { "first", [&] { table->MoveFirst(); }, { "scroll" } },
        { "next", [&] { table->MoveNext(); }, { "scroll" } },
        { "prior", [&] { table->MovePrior(); }, { "scroll" } },
        { "locate found", [&] { table->LocateRow("Task", Value::text("b")); }, { "scroll" } },
        { "locate missing", [&] { table->LocateRow("Task", Value::text("zzz")); }, {} },
        { "delete", [&] { table->DeleteRow(); }, { "scroll" } },
    };
    // The events list is cleared before each action, so a reaction left over from the previous
    // step cannot be counted again.
    for (const Step &step : steps) {
        events.clear();
        step.action();
        EXPECT_EQ(events, step.expected) << step.what;
    }
}

// A bound editor that still holds text hands it over before the row is stored: by an explicit post,
// by a movement (where an untouched row would otherwise be dropped) and by a write of the table.
// A view that follows only the row notices must always show what the table shows: the notices
// are replayed on a list of task texts, which is compared with the table after every operation.
TEST(ClientTable, RowsChange_LetsAViewFollowEveryChangeAtItsPlace)
{
    auto table = newTaskTable();
    // A text order, so that posted tasks move to their sorted place and the notices include Moved
    // as well as Inserted.
    table->SetIndexName(QStringLiteral("cdsTasksIndexTaskName"));
    const Field &task = table->RequireField(QStringLiteral("Task"));
    // The rows a view shows: the view, with the pending new row at its place.
    auto shown = [&] {
        // While inserting, the pending row is not in the column yet. It is put at RowNumber()-1,
        // its 0-based place in the view, so shown() gives the rows a view would draw.
        QStringList rows = column(*table, QStringLiteral("Task"));
        if (table->GetState() == ClientTable::State::Insert)
            rows.insert(table->RowNumber() - 1,
                table->IsNull(QStringLiteral("Task")) ? QStringLiteral("<null>")
                                                      : table->AsText(QStringLiteral("Task")));
        return rows;
    };
    // The mirror starts as the view and from then on changes only through the notices. Any notice
    // that is missing or misplaced shows up as a difference from shown().
    QStringList mirror = shown();
    std::vector<RowsChange> changes;
    table->SetAfterRowsChange([&](ClientTable &t, const RowsChange &c) {
        changes.push_back(c);
        // Gives the text a view would draw at a 0-based position, with the pending new row at its
        // own place.
        auto textAt = [&](int pos) {
            if (t.GetState() == ClientTable::State::Insert && pos == t.RowNumber() - 1)
                return t.IsNull(QStringLiteral("Task")) ? QStringLiteral("<null>")
                                                        : t.AsText(QStringLiteral("Task"));
            // View rows are 1-based. While an insertion is pending, the positions after it are
            // shifted by one, so pos itself is the view row; otherwise it is pos + 1. Example:
            // with the pending row at RowNumber 2 (pos 1), pos 3 reads view row 3, and without it
            // pos 3 reads view row 4.
            const int viewRow
                = t.GetState() == ClientTable::State::Insert && pos > t.RowNumber() - 1 ? pos : pos + 1;
            const Value v = t.ViewValue(viewRow, task);
            return v.isNull() ? QStringLiteral("<null>") : v.text();
        };
        // from and to are 0-based positions, and -1 marks the side a kind does not use: Inserted
        // is (-1, to) and Removed is (from, -1).
        switch (c.kind) {
        case RowsChange::Kind::Reset:
            mirror = shown();
            break;
        case RowsChange::Kind::Inserted:
            // Inserted takes the text at the new place, which may be the pending row itself.
            mirror.insert(c.to, textAt(c.to));
            break;
        case RowsChange::Kind::Removed:
            mirror.removeAt(c.from);
            break;
        // A move is replayed as a removal at `from` followed by an insertion at `to`, reading the
        // text the row now has.
        case RowsChange::Kind::Moved:
            mirror.removeAt(c.from);
            mirror.insert(c.to, textAt(c.to));
            break;
        case RowsChange::Kind::Changed:
            mirror[c.to] = textAt(c.to);
            break;
        }
    });
    using K = RowsChange::Kind;
    struct Step
    {
        const char *name;
        std::function<void()> act;
        std::vector<RowsChange> expected;
    };
    // Expected notices with the name order. Appending 'c' after 'm' first appears at position 1
    // and, once posted, moves to 0. 'x' stays at 2 and is only Changed. An abandoned insertion is
    // Removed from the place it was inserted at. Changing the order, filtering and closing each
    // give a single Reset.
    const Step steps[] = {
        { "append", [&] { addTask(*table, QStringLiteral("m")); },
            { { K::Inserted, -1, 0 }, { K::Changed, -1, 0 } } },
        { "append sorts before", [&] { addTask(*table, QStringLiteral("c")); },
            { { K::Inserted, -1, 1 }, { K::Moved, 1, 0 } } },
        { "append sorts last", [&] { addTask(*table, QStringLiteral("x")); },
            { { K::Inserted, -1, 2 }, { K::Changed, -1, 2 } } },
        { "insert before the current row, abandoned",
            [&] {
                table->MoveFirst();
                table->InsertRow();
                table->CancelRow();
            },
            { { K::Inserted, -1, 0 }, { K::Removed, 0, -1 } } },
        { "edit moves the row",
            [&] {
                table->MoveFirst();
                table->EditRow();
                // The first row, 'c', becomes 'z' and moves from position 0 to the end, 2.
                table->SetText(QStringLiteral("Task"), QStringLiteral("z"));
                table->PostRow();
            },
            { { K::Moved, 0, 2 } } },
        { "edit abandoned",
            [&] {
                // The current row is now 'z' at position 2. Cancelling sends Changed so that a
                // view redraws the stored text in place of the 'a' it may have shown.
                table->EditRow();
                table->SetText(QStringLiteral("Task"), QStringLiteral("a"));
                table->CancelRow();
            },
            { { K::Changed, -1, 2 } } },
        { "delete",
            [&] {
                table->MoveFirst();
                table->DeleteRow();
            },
            { { K::Removed, 0, -1 } } },
        { "order", [&] { table->SetIndexName(QStringLiteral("cdsTasksIndexID")); },
            { { K::Reset, -1, -1 } } },
        { "filter",
            [&] {
                table->SetFilter(QStringLiteral("Task = 'z'"));
                table->SetFiltered(true);
            },
            { { K::Reset, -1, -1 } } },
        { "close", [&] { table->Close(); }, { { K::Reset, -1, -1 } } },
    };
    // For every step, the notices must equal the expected list, and replaying them must give
    // exactly what the table shows.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        changes.clear();
        step.act();
        EXPECT_EQ(changes, step.expected);
        EXPECT_EQ(mirror, shown());
    }
}

TEST(ClientTable, BeforePost_LetsEditorsWriteIntoThePendingRow)
{
    auto table = newTaskTable();
    addTask(*table, "a");
    QString held;
    int runs = 0;
    // Plays an editor that still holds text. On each run it writes the held text into the pending
    // row once; std::exchange then empties `held`, so later runs write nothing.
    table->SetBeforePost([&](ClientTable &t) {
        ++runs;
        EXPECT_TRUE(t.IsEditing());
        if (!held.isEmpty())
            t.SetText("Task", std::exchange(held, QString()));
    });

    const struct
    {
        const char *what;
        std::function<void()> end;
    } ends[] = {
        { "post", [&] { table->PostRow(); } },
        { "movement", [&] { table->MoveFirst(); } },
        { "write", [&] { table->WriteToBytes(DataFormat::XmlUtf8); } },
    };
    // Every end must store the held text and leave the table in Browse. The table has a single
    // row, so AsText reads back the text just handed over.
    for (const auto &end : ends) {
        table->MoveFirst();
        table->EditRow();
        held = QString::fromLatin1(end.what);
        end.end();
        EXPECT_EQ(table->GetState(), ClientTable::State::Browse) << end.what;
        EXPECT_EQ(table->AsText("Task"), QString::fromLatin1(end.what));
    }
    // EXPECT_GE lets BeforePost run more than once per end, as long as each of the three ends runs
    // it.
    EXPECT_GE(runs, 3);

    // Nothing pending: nothing to hand over.
    runs = 0;
    // In Browse there is no pending row, so neither a PostRow nor a movement may call BeforePost.
    table->PostRow();
    table->MoveFirst();
    EXPECT_EQ(runs, 0);
}

TEST(ClientTable, ImplicitPost_StoresWrittenRowsAndDropsUntouchedOnes)
{
    auto table = newTaskTable();
    // Insert defaults count as writes: the row is stored by the next movement.
    table->SetAfterInsert([](ClientTable &t) { t.SetText("Status", "Not Started"); });
    table->AppendRow();
    table->MoveFirst();
    EXPECT_EQ(table->RowCount(), 1);
    EXPECT_EQ(table->GetState(), ClientTable::State::Browse);

    table->SetAfterInsert(nullptr);
    table->AppendRow();
    EXPECT_EQ(table->RowCount(), 1) << "a pending insertion is not counted";
    // RowNumber 2 places the pending row after the one stored row, even though RowCount leaves it
    // out.
    EXPECT_EQ(table->RowNumber(), 2);
    table->MoveFirst();
    EXPECT_EQ(table->RowCount(), 1) << "an untouched insertion is dropped";

    // Writing the table ends the pending edit too.
    table->EditRow();
    table->SetText("Task", "edited");
    // The returned bytes are discarded; the write is made only to see that it posts the pending
    // edit.
    table->WriteToBytes(DataFormat::XmlUtf8);
    EXPECT_EQ(table->GetState(), ClientTable::State::Browse);
    EXPECT_EQ(table->AsText("Task"), "edited");
}

TEST(ClientTable, KeyViolation_LeavesTheRowPendingAndTheCounterUnchanged)
{
    ClientTable table;
    table.AddFieldDef({ "ID", FieldType::Counter });
    table.AddFieldDef({ "Code", FieldType::Text, 10 });
    // The refusal of 'ABC' below, against the stored 'abc', shows that this order is unique and
    // ignores case.
    table.AddIndexDef({ "ByCode", { "Code" }, { false, true, false, true } });
    table.CreateEmpty();
    table.AppendRow();
    table.SetText("Code", "abc");
    table.PostRow();

    table.AppendRow();
    table.SetText("Code", "ABC"); // equal without regard to case in a case-insensitive unique order
    // The failed post leaves the insertion pending and spends no counter number, so the next
    // successful post still gets ID 2.
    EXPECT_EQ(errorOf([&] { table.PostRow(); }), "Key violation.");
    EXPECT_EQ(table.GetState(), ClientTable::State::Insert);
    EXPECT_EQ(table.Counter(), 2);
    EXPECT_EQ(table.RowCount(), 1);
    table.SetText("Code", "xyz");
    table.PostRow();
    EXPECT_EQ(table.AsInteger("ID"), 2);

    // An edit onto another row's key is refused as well, and the row keeps its old key.
    table.EditRow();
    table.SetText("Code", "abc");
    EXPECT_EQ(errorOf([&] { table.PostRow(); }), "Key violation.");
    // Cancelling the refused edit restores the key that is stored, 'xyz'.
    table.CancelRow();
    EXPECT_EQ(table.AsText("Code"), "xyz");
}

TEST(ClientTable, Errors_CarryTheExactMessages)
{
    auto table = newTaskTable();
    // This table has a field definition but is never created or opened, so a movement fails as it
    // would on a closed dataset.
    ClientTable closed;
    closed.AddFieldDef({ "A", FieldType::Integer });
    // This table has no fields at all, so CreateEmpty refuses it.
    ClientTable noFields;
    struct Case
    {
        std::function<void()> action;
        QString message;
    };
    // Messages are compared exactly, the double space included. The SetText on Task runs before
    // anything is pending and fails on the state. The Progress case starts an insertion, and the
    // two cases after it reuse that insertion, so they fail on the value and not on the state.
    const std::vector<Case> cases = {
        { [&] { table->RequireField("Nope"); }, "Field 'Nope' not found" },
        { [&] { table->DeleteRow(); }, "Cannot perform this operation on an empty dataset" },
        { [&] { table->SetText("Task", "x"); }, "Dataset not in edit or insert mode" },
        { [&] { closed.MoveFirst(); }, "Cannot perform this operation on a closed dataset" },
        { [&] { table->SetIndexName("NoSuchIndex"); }, "Index 'NoSuchIndex' not found" },
        { [&] { noFields.CreateEmpty(); }, "No fields defined.  Cannot create dataset" },
        { [&] {
             table->AppendRow();
             table->SetText("Progress", "lots");
         },
            "'lots' is not a valid integer value for field 'Progress'" },
        { [&] { table->SetText("Bookmarked", "maybe"); },
            "'maybe' is not a valid boolean value for field 'Bookmarked'" },
        { [&] { table->SetInteger("Points", 70000); },
            "70000 is not a valid value for field 'Points'. The allowed range is 0 to 65535" },
    };
    // errorOf turns each thrown error into its message, so a case that does not throw fails the
    // comparison instead of stopping the test.
    for (const Case &c : cases)
        EXPECT_EQ(errorOf(c.action), c.message);
}

TEST(ClientTable, Conversions_FollowTheSystemFormats)
{
    auto table = newTaskTable();
    table->AppendRow();
    // A text longer than the field's width is cut to that width: 300 characters become 255.
    table->SetText("Task", QString(300, u'x'));
    EXPECT_EQ(table->AsText("Task").size(), 255);
    // An integer written into a text field is stored as its decimal text.
    table->SetInteger("Status", 7);
    EXPECT_EQ(table->AsText("Status"), "7");
    // Everything from the NUL character on is dropped.
    table->SetText("Comments", QStringLiteral("before") + QChar(0) + QStringLiteral("after"));
    EXPECT_EQ(table->AsText("Comments"), "before");
    // A character outside the basic plane is never cut in half.
    table->SetText("Owner", QString(29, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(table->AsText("Owner"), QString(29, u'a'));

    // The expected texts assume the system formats the tests run with: month/day/year dates and
    // 12-hour times with AM/PM.
    table->SetDateTime("CreatedDate", QDateTime(QDate(2024, 3, 9), QTime(14, 5)));
    EXPECT_EQ(table->AsText("CreatedDate"), "3/9/2024") << "a date field keeps the date only";
    table->SetText("DueDate", "12/31/2025");
    EXPECT_EQ(table->AsDateTime("DueDate").date(), QDate(2025, 12, 31));
    table->SetBoolean("Bookmarked", true);
    EXPECT_EQ(table->AsText("Bookmarked"), "True");
    // An empty text makes a number field null, while a text field keeps the empty text.
    table->SetText("Progress", "");
    EXPECT_TRUE(table->IsNull("Progress"));
    table->SetText("Category", "");
    EXPECT_FALSE(table->IsNull("Category")) << "an empty text is not null";

    // A DateTime field on its own, outside any table. A midnight time is written as the date only
    // and any other time in full, and ValueFromText reads the full form back to an equal value.
    Field stamp({ "LastUsed", FieldType::DateTime }, 0);
    EXPECT_EQ(ClientTable::ValueText(stamp, Value::fromDateTime(QDate(2024, 3, 9), QTime(0, 0))), "3/9/2024");
    EXPECT_EQ(ClientTable::ValueText(stamp, Value::fromDateTime(QDate(2024, 3, 9), QTime(14, 5, 7))),
        "3/9/2024 2:05:07 PM");
    EXPECT_EQ(ClientTable::ValueFromText(stamp, "3/9/2024 2:05:07 PM"),
        Value::fromDateTime(QDate(2024, 3, 9), QTime(14, 5, 7)));
}

TEST(ClientTable, NamedOrders_SortAsDefined)
{
    auto table = newTaskTable();
    const struct
    {
        const char *task;
        const char *status;
        std::optional<int> progress;
    } rows[] = { { "beta", "Cancelled", 50 }, { "Alpha", "complete", 100 },
        { "alpha", "cancelled", std::nullopt }, { "Beta", "Complete", 0 } };
    // The rows form pairs that differ only in case, and one of them has a null Progress, so each
    // order's handling of case, ties and nulls shows.
    for (const auto &r : rows)
        addTask(*table, r.task, r.status, r.progress);

    table->SetIndexName("cdsTasksStatus");
    EXPECT_EQ(column(*table, "Status"), QStringList({ "Cancelled", "cancelled", "complete", "Complete" }))
        << "case-insensitive: equal words stay together in the order they were added";
    table->SetIndexName("cdsTasksIndexTaskName");
    EXPECT_EQ(column(*table, "Task"), QStringList({ "alpha", "Alpha", "beta", "Beta" }))
        << "case-sensitive locale collation, not code points";
    table->SetIndexName("cdsTasksProgress");
    // Progress is ordered high to low, and the null comes last.
    EXPECT_EQ(column(*table, "Progress"), QStringList({ "100", "50", "0", "<null>" }));
    table->SetIndexName("cdsTasksIndexLastActioned");
    table->MoveFirst();
    table->EditRow();
    table->SetText("LastActioned", "1/2/2024");
    table->PostRow();
    EXPECT_EQ(column(*table, "LastActioned"), QStringList({ "1/2/2024", "<null>", "<null>", "<null>" }))
        << "never-actioned tasks come last in a descending order";
    // An empty index name falls back to the table's own order, here by ID as the tasks were added.
    table->SetIndexName("");
    EXPECT_EQ(column(*table, "ID"), QStringList({ "1", "2", "3", "4" }));
}

TEST(ClientTable, ChangingTheOrder_KeepsTheCurrentRow)
{
    auto table = newTaskTable();
    for (const char *t : { "c", "a", "b" })
        addTask(*table, t);
    table->LocateRow("Task", Value::text("c"));
    // The cursor follows its row into the new order: 'c', added first and so row 1, becomes row 3
    // when the rows are sorted by name.
    table->SetIndexName("cdsTasksIndexTaskName");
    EXPECT_EQ(table->AsText("Task"), "c");
    EXPECT_EQ(table->RowNumber(), 3);
}

// Orders are kept up to date on post, edit and delete rather than re-sorted. After a random mix of
// operations every order must equal the same order built from scratch.
TEST(ClientTable, MaintainedOrders_MatchFreshlyBuiltOrders)
{
    auto table = newTaskTable();
    // Orders made at run time too: a text key descending, and one without regard to case.
    const auto addRunTimeOrders = [](ClientTable &t) {
        // Going by the flags used in this file, the third flag makes an order descending and the
        // fourth makes it ignore case.
        t.AddIndex("TaskDown", { "Task" }, { false, false, true, false });
        t.AddIndex("TaskNoCase", { "Task" }, { false, false, false, true });
    };
    addRunTimeOrders(*table);
    // The fixed seed makes the 600 steps replay identically on every run.
    std::mt19937 rng(7);
    const QStringList words { "apple", "Apple", "banana", "cherry", "Cherry", "", "zeta", "Éclair" };
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int step = 0; step < 600; ++step) {
        // Half of the steps append, and every step appends while the table is empty. Three in ten
        // edit a random row and two in ten delete one; a deletion skips the writes below.
        const int op = pick(10);
        if (op < 5 || table->RowCount() == 0) {
            table->AppendRow();
        } else if (op < 8) {
            table->MoveTo(1 + pick(table->RowCount()));
            table->EditRow();
        } else {
            table->MoveTo(1 + pick(table->RowCount()));
            table->DeleteRow();
            continue;
        }
        // One write in eight leaves Task null, so null values take part in every order.
        if (pick(8))
            table->SetText("Task", words[pick(words.size())]);
        else
            table->SetNull("Task");
        table->SetText("Status", StatusWords()[pick(StatusWords().size())]);
        if (pick(4))
            table->SetInteger("Progress", pick(5) * 25);
        else
            table->SetNull("Progress");
        if (pick(3))
            table->SetDateTime("LastActioned", QDateTime(QDate(2024, 1, 1).addDays(pick(30)), QTime()));
        table->SetInteger("GroupNo", pick(4));
        table->PostRow();
        // At step 0 and every 97th step after it, a random order becomes current, so rows are
        // posted and deleted under different current orders.
        if (step % 97 == 0)
            table->SetIndexName(table->IndexNames()[pick(table->IndexNames().size())]);
    }

    // DefineTaskTable supplies the named orders and ClearFields drops the field definitions, so
    // the read takes its fields from the bytes. The run-time orders are added after the read, as
    // they were on the maintained table.
    ClientTable fresh;
    DefineTaskTable(fresh);
    fresh.ClearFields();
    fresh.ReadFromBytes(table->WriteToBytes(DataFormat::XmlUtf8));
    addRunTimeOrders(fresh);
    ASSERT_EQ(fresh.RowCount(), table->RowCount());
    ASSERT_EQ(fresh.IndexNames(), table->IndexNames());
    // Each order is compared by the sequence of IDs it gives.
    for (const QString &name : table->IndexNames()) {
        table->SetIndexName(name);
        fresh.SetIndexName(name);
        EXPECT_EQ(column(*table, "ID"), column(fresh, "ID")) << name.toStdString();
    }
}

// An order prepared a few texts at a time, while rows are added, changed and deleted between the
// steps, ends exactly as the order built at once from the final rows.
TEST(ClientTable, OrderPreparedInSteps_MatchesTheOrderBuiltAtOnce)
{
    auto source = newTaskTable();
    const QStringList words { "pear", "Apple", "apple", "fig", "Éclair", "eclair", "kiwi", "date", "" };
    // 40 tasks made from nine words and seven suffixes. Case variants, accented and plain forms
    // and empty words make ties and collation matter.
    for (int i = 0; i < 40; ++i)
        addTask(*source, words[i % words.size()] + QString::number(i % 7));
    const QByteArray bytes = source->WriteToBytes(DataFormat::XmlUtf8);
    const auto loaded = [&] {
        auto table = std::make_unique<ClientTable>();
        DefineTaskTable(*table);
        // The run-time order is added before the read, so it is one of the orders that a loaded
        // table leaves unbuilt.
        table->AddIndex("TaskNoCase", { "Task" }, { false, false, false, true });
        table->ClearFields();
        table->ReadFromBytes(bytes);
        return table;
    };
    for (const QString name : { "cdsTasksIndexTaskName", "TaskNoCase", "cdsTasksStatus" }) {
        SCOPED_TRACE(name.toStdString());
        auto stepped = loaded();
        ASSERT_FALSE(stepped->IndexPrepared(name)) << "a loaded table builds its other orders when asked";
        int steps = 0;
        // Each call handles a few texts (3 here) and returns true once the order is complete.
        // Between calls one row is edited, a task is added every fourth step and the first row is
        // deleted every fifth step.
        while (!stepped->PrepareIndexStep(name, 3)) {
            ++steps;
            // Rows change between the steps.
            stepped->MoveTo(1 + steps % stepped->RowCount());
            stepped->EditRow();
            stepped->SetText("Task", QStringLiteral("changed %1").arg(steps));
            stepped->PostRow();
            if (steps % 4 == 0)
                addTask(*stepped, QStringLiteral("Added %1").arg(steps));
            if (steps % 5 == 0) {
                stepped->MoveTo(1);
                stepped->DeleteRow();
            }
        }
        // Only the two text orders must take more than three steps; the status order is not held
        // to a step count.
        if (name != QStringLiteral("cdsTasksStatus")) {
            EXPECT_GT(steps, 3);
        }
        EXPECT_TRUE(stepped->IndexPrepared(name));

        ClientTable fresh;
        DefineTaskTable(fresh);
        fresh.ClearFields();
        fresh.ReadFromBytes(stepped->WriteToBytes(DataFormat::XmlUtf8));
        // The comparison table gets the run-time order after its read, the same as the table built
        // at once.
        fresh.AddIndex("TaskNoCase", { "Task" }, { false, false, false, true });
        stepped->SetIndexName(name);
        fresh.SetIndexName(name);
        EXPECT_EQ(column(*stepped, "ID"), column(fresh, "ID"));
    }
}

// Searches typed a letter at a time narrow the view they start from; each view is the one a search
// over the whole table gives, also after a posted task stopped matching.
TEST(ClientTable, NarrowingSearch_GivesTheViewOfAFullSearch)
{
    auto table = newTaskTable();
    std::mt19937 rng(11);
    // Only the letters a, b and c, with a and b twice as likely as c, so random six-letter texts
    // match the typed searches often.
    const QString letters = QStringLiteral("abcab");
    for (int i = 0; i < 300; ++i) {
        QString text;
        for (int n = 0; n < 6; ++n)
            text += letters[int(rng() % unsigned(letters.size()))];
        addTask(*table, text);
    }
    table->SetIndexName("cdsTasksIndexTaskName");
    table->SetFiltered(true);
    const auto fullSearch = [&](const QString &expression) {
        ClientTable fresh;
        DefineTaskTable(fresh);
        fresh.ClearFields();
        fresh.ReadFromBytes(table->WriteToBytes(DataFormat::XmlUtf8));
        fresh.SetIndexName("cdsTasksIndexTaskName");
        fresh.SetFilter(expression);
        fresh.SetFiltered(true);
        return column(fresh, "ID");
    };
    // The first four searches each extend the one before. 'bc' and 'b' do not, so the view must
    // also come out right when the new search is not a narrowing of the last one.
    for (const char *typed : { "a", "ab", "abc", "abca", "bc", "b" }) {
        const QString expression = QStringLiteral("Task LIKE '%%1%'").arg(QString::fromLatin1(typed));
        table->SetFilter(expression);
        EXPECT_EQ(column(*table, "ID"), fullSearch(expression)) << typed;
        // A new search puts the cursor on the first row, or on 0 when nothing matches.
        EXPECT_EQ(table->RowNumber(), table->RowCount() > 0 ? 1 : 0);
        // The edited task becomes 'zzz' and no longer matches, which the next search's comparison
        // must take into account.
        if (table->RowCount() > 1) {
            // The first task stops matching; it stays in view until the next search.
            table->EditRow();
            table->SetText("Task", "zzz");
            table->PostRow();
        }
    }
}

// A change of order while a view or search is in place shows the tasks a filter over the whole table
// gives, in the new order, also after a posted task stopped passing.
TEST(ClientTable, OrderSwitch_WhileFiltered_GivesTheViewOfAFullFilter)
{
    auto table = newTaskTable();
    const QStringList statuses = { "Complete", "Not Started", "In progress" };
    for (int i = 0; i < 200; ++i)
        addTask(*table, QStringLiteral("task %1%2").arg(i % 7 ? "pl" : "x").arg(199 - i), statuses.at(i % 3));
    const auto fullFilter = [&](const QString &expression, const QString &order) {
        ClientTable fresh;
        DefineTaskTable(fresh);
        fresh.ClearFields();
        fresh.ReadFromBytes(table->WriteToBytes(DataFormat::XmlUtf8));
        fresh.SetIndexName(order);
        fresh.SetFilter(expression);
        fresh.SetFiltered(true);
        return column(fresh, "ID");
    };
    for (const char *expression : { "Task LIKE '%pl%'", "Status <> 'Complete' " }) {
        SCOPED_TRACE(expression);
        table->SetIndexName("cdsTasksIndexID");
        table->SetFilter(QString::fromLatin1(expression));
        table->SetFiltered(true);
        // The first task stops passing; it stays in view until the view changes.
        table->MoveFirst();
        table->EditRow();
        table->SetText("Task", "x");
        table->SetText("Status", "Complete");
        table->PostRow();
        // Row 5 is remembered by its ID. The cursor must stay on that task through every order
        // switch.
        table->MoveTo(5);
        const QString current = table->AsText("ID");
        for (const char *order : { "cdsTasksIndexTaskName", "cdsTasksStatus", "cdsTasksIndexID" }) {
            table->SetIndexName(QString::fromLatin1(order));
            EXPECT_EQ(
                column(*table, "ID"), fullFilter(QString::fromLatin1(expression), QString::fromLatin1(order)))
                << order;
            EXPECT_EQ(table->AsText("ID"), current) << order;
        }
        // Turning the filter off before the next expression rebuilds the view from all tasks.
        table->SetFiltered(false);
    }
}

// A walk over the view gives what reading it row by row gives, the pending row at its place
// included, on a view long enough for the walk to fetch ahead.
TEST(ClientTable, ViewWalk_GivesTheValuesOfEveryRowOfTheView)
{
    auto table = newTaskTable();
    // Names numbered down, so the name order differs from the ID order. Every fourth task is
    // Complete and drops out under the filter below.
    for (int i = 0; i < 80; ++i)
        addTask(*table, QStringLiteral("task %1").arg(79 - i), i % 4 ? "Not Started" : "Complete");
    const auto walk = [&](const char *name) {
        QStringList out;
        const Field &field = table->RequireField(QString::fromLatin1(name));
        table->ForEachViewValue(field, [&](const Value &v) {
            out << (v.isNull() ? QStringLiteral("<null>") : ClientTable::ValueText(field, v));
        });
        return out;
    };
    const auto compare = [&](const char *what) {
        SCOPED_TRACE(what);
        for (const char *name : { "ID", "Task", "Comments" })
            EXPECT_EQ(walk(name), column(*table, QString::fromLatin1(name))) << name;
    };
    table->SetIndexName("cdsTasksIndexTaskName");
    compare("browse, ordered");
    table->SetFilter("Status <> 'Complete'");
    table->SetFiltered(true);
    compare("browse, filtered");
    table->MoveTo(3);
    table->EditRow();
    table->SetText("Task", "edited");
    compare("editing the third row");
    table->CancelRow();
    // The filter leaves 60 of the 80 tasks. Row 60 is the last of them, so that insertion lands
    // just before the view's final row.
    for (const int at : { 1, 3, 60 }) {
        table->MoveTo(at);
        table->InsertRow();
        table->SetText("Task", "inserted");
        compare(at == 1 ? "inserting first" : "inserting within");
        table->CancelRow();
    }
    table->AppendRow();
    table->SetText("Task", "appended");
    compare("appending");
    table->CancelRow();
    // A closed table has no view, so the walk yields no values.
    table->Close();
    EXPECT_TRUE(walk("ID").isEmpty());
}

TEST(ClientTable, Filter_RowCountAndEditOnAnEmptyView)
{
    auto table = newTaskTable();
    addTask(*table, "a", "Complete");
    addTask(*table, "b", "Not Started");
    addTask(*table, "c", "Complete");
    table->SetFilter("Status = 'Complete' ");
    EXPECT_EQ(table->RowCount(), 3) << "the text alone does not filter";
    table->SetFiltered(true);
    EXPECT_EQ(table->RowCount(), 2);
    EXPECT_EQ(table->RowNumber(), 1);

    // A failing expression leaves the view and the text as they were.
    EXPECT_EQ(errorOf([&] { table->SetFilter("Nope = 1"); }), "Field 'Nope' not found");
    EXPECT_EQ(table->Filter(), "Status = 'Complete' ");
    EXPECT_EQ(table->RowCount(), 2);

    // Once filtering is on, a new filter text takes effect at once; this one matches no task.
    table->SetFilter("Status = 'Cancelled' ");
    EXPECT_EQ(table->RowCount(), 0);
    bool inserted = false;
    table->SetAfterInsert([&](ClientTable &) { inserted = true; });
    // With the view empty, EditRow starts an insertion instead of an edit, so AfterInsert runs.
    table->EditRow();
    EXPECT_TRUE(inserted);
    EXPECT_EQ(table->GetState(), ClientTable::State::Insert);
    table->CancelRow();
    table->SetFiltered(false);
    EXPECT_EQ(table->RowCount(), 3);
}

TEST(ClientTable, PostedRowThatFailsTheFilter_StaysUntilTheViewIsRebuilt)
{
    auto table = newTaskTable();
    addTask(*table, "done", "Complete");
    table->SetFilter("Status = 'Complete' ");
    table->SetFiltered(true);
    addTask(*table, "new", "Not Started");
    // The new task fails the filter but stays current and counted. Only a rebuild of the view,
    // here a repeated SetFiltered(true), drops it.
    EXPECT_EQ(table->AsText("Task"), "new");
    EXPECT_EQ(table->RowCount(), 2);
    table->SetFiltered(true);
    EXPECT_EQ(table->RowCount(), 1);
}

TEST(ClientTable, LocateRow_MatchesWholeValueWithCase)
{
    auto table = newTaskTable();
    addTask(*table, "Buy milk");
    addTask(*table, "buy milk");
    // The field name is matched without regard to case ('task'), the value with case, so only ID 2
    // matches 'buy milk'.
    EXPECT_TRUE(table->LocateRow("task", Value::text("buy milk")));
    EXPECT_EQ(table->AsInteger("ID"), 2);
    // A prefix is not enough; the whole value must match.
    EXPECT_FALSE(table->LocateRow("Task", Value::text("Buy")));
    EXPECT_EQ(table->AsInteger("ID"), 2) << "a failed search leaves the cursor";
    // The text '1' is compared with the integer ID field and finds ID 1.
    EXPECT_TRUE(table->LocateRow("ID", Value::text("1")));
    EXPECT_EQ(table->AsText("Task"), "Buy milk");
}

// The view is kept in chunks of a few hundred rows; the search stops at the first row of the view
// that matches, wherever it lies among the chunks. A field with a built order of its values (here
// Progress, ordered high to low) is looked up in that order and gives the same rows.
TEST(ClientTable, LocateRow_FindsTheFirstMatchAcrossTheWholeView)
{
    auto table = newTaskTable();
    // Task i is named t<i mod 701> and has progress i mod 701 and ID i+1, and every odd task is
    // Complete. Names t0 to t700 therefore appear once, t0 to t598 twice, and 'last' gets ID 1301.
    for (int i = 0; i < 1300; ++i)
        addTask(*table, QStringLiteral("t%1").arg(i % 701), i % 2 ? "Complete" : "Not Started", i % 701);
    addTask(*table, "last");
    // Making Progress current builds its order. Switching back to ID leaves it prepared, so the
    // Progress lookups can use it while the view stays in ID order.
    table->SetIndexName(TaskOrder::Progress);
    table->SetIndexName(TaskOrder::ID);
    ASSERT_TRUE(table->IndexPrepared(TaskOrder::Progress));
    const struct
    {
        bool filtered;
        int key; // task "t<key>" with progress <key>
        int row; // 0: not found
    } cases[] = {
        { false, 0, 1 },
        { false, 511, 512 },
        { false, 512, 513 },
        { false, 699, 700 },
        { false, 701, 0 },
        { true, 1, 1 }, // every other task is complete: t1 is the first one shown
        { true, 2, 352 }, // the first t2 is not complete; the second, task 704, is
        { true, 0, 351 },
    };
    for (const auto &c : cases) {
        table->SetFilter("Status = 'Complete'");
        table->SetFiltered(c.filtered);
        for (const bool byProgress : { false, true }) {
            SCOPED_TRACE(testing::Message()
                << c.key << (c.filtered ? " filtered" : "") << (byProgress ? " by progress" : " by task"));
            table->MoveFirst();
            const bool found = byProgress
                ? table->LocateRow("Progress", Value::integer(c.key))
                : table->LocateRow("Task", Value::text(QStringLiteral("t%1").arg(c.key)));
            EXPECT_EQ(found, c.row > 0);
            // When nothing is found the cursor stays at row 1, where MoveFirst put it.
            EXPECT_EQ(table->RowNumber(), std::max(c.row, 1));
        }
    }
    table->SetFiltered(false);
    // 'last' is row 1301 of the unfiltered view, past the chunks that hold the earlier rows.
    EXPECT_TRUE(table->LocateRow("Task", Value::text("last")));
    EXPECT_EQ(table->RowNumber(), 1301);
    EXPECT_TRUE(table->LocateRow("ID", Value::integer(1301)));
    EXPECT_EQ(table->RowNumber(), 1301);
}

TEST(ClientTable, DeleteRow_MakesTheNextRowCurrentOrThePreviousAtTheEnd)
{
    auto table = newTaskTable();
    for (const char *t : { "a", "b", "c" })
        addTask(*table, t);
    // Deleting 'b' at row 2 makes the next row, 'c', current. Deleting 'c', now the last row,
    // makes 'a' current. Deleting 'a' empties the view, and RowNumber becomes 0.
    table->MoveTo(2);
    table->DeleteRow();
    EXPECT_EQ(table->AsText("Task"), "c");
    table->DeleteRow();
    EXPECT_EQ(table->AsText("Task"), "a");
    table->DeleteRow();
    EXPECT_TRUE(table->AtEnd());
    EXPECT_EQ(table->RowNumber(), 0);
}

TEST(ClientTable, MissingField_FailsWithTheFieldError)
{
    ClientTable old;
    // The packet defines only ID and Task, so a field missing from the file is missing from the
    // table as well.
    old.ReadFromBytes("<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                      "<FIELD attrname=\"ID\" fieldtype=\"i4\" SUBTYPE=\"Autoinc\"/>"
                      "<FIELD attrname=\"Task\" fieldtype=\"string\" WIDTH=\"255\"/></FIELDS><PARAMS/>"
                      "</METADATA><ROWDATA/></DATAPACKET>");
    EXPECT_EQ(errorOf([&] { old.RequireField("Points"); }), "Field 'Points' not found");
    // RequireField throws where LookupField returns nullptr for the same absent field.
    EXPECT_EQ(old.LookupField("Points"), nullptr);
}

// The recent-files store: bound to its file, ordered at run time by LastUsed descending, and written
// back on Close only when rows changed since it was read.
TEST(ClientTable, BoundFileAndRunTimeOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Recent.XML");
    {
        ClientTable store;
        DefineRecentTable(store);
        store.CreateEmpty();
        for (int day : { 1, 3, 2 }) {
            store.AppendRow();
            store.SetText("File", QStringLiteral("/lists/%1.ql1").arg(day));
            store.SetDateTime("LastUsed", QDateTime(QDate(2024, 3, day), QTime(9, 0)));
            store.PostRow();
        }
        store.WriteToFile(path, DataFormat::Xml);
    }

    ClientTable store;
    DefineRecentTable(store);
    store.SetFileName(path);
    store.Open();
    // Logging is off, so the store holds plain rows; the reread check at the end expects no
    // RowState in what it writes.
    store.SetChangeLogging(false);
    // LastUsed descending, so the most recently used file comes first: days 3, 2, 1.
    store.AddIndex("MyIndex", { "LastUsed" }, { false, false, true, false });
    store.SetIndexName("MyIndex");
    EXPECT_EQ(column(store, "File"), QStringList({ "/lists/3.ql1", "/lists/2.ql1", "/lists/1.ql1" }));

    // Nothing changed: Close must not write (the marker stays).
    const QByteArray original = store.WriteToBytes(DataFormat::Xml);
    {
        QFile marker(path);
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write("marker");
    }
    store.Close();
    {
        QFile marker(path);
        ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
        EXPECT_EQ(marker.readAll(), "marker");
    }
    {
        // Putting the original bytes back lets the next Open read the three rows again.
        QFile restore(path);
        ASSERT_TRUE(restore.open(QIODevice::WriteOnly));
        restore.write(original);
    }

    store.Open();
    store.SetChangeLogging(false);
    store.InsertRow();
    store.SetText("File", "/lists/new.ql1");
    store.SetDateTime("LastUsed", QDateTime(QDate(2024, 4, 1), QTime(8, 0)));
    store.PostRow();
    // A row was posted this time, so Close is expected to write the file back, and the reread
    // finds four rows.
    store.Close();
    ClientTable reread;
    reread.ReadFromFile(path);
    EXPECT_EQ(reread.RowCount(), 4);
    EXPECT_FALSE(reread.WriteToBytes(DataFormat::Xml).contains("RowState"));
}

// Equality in filters is by collation: canonically equivalent texts are equal even though their
// characters differ, while distinct plain ASCII texts never are.
TEST(ClientTable, FilterEquality_IsByCollation)
{
    auto table = newTaskTable();
    addTask(*table, QString::fromUtf8("Caf\xC3\xA9")); // precomposed é
    addTask(*table, QString::fromUtf8("Cafe\xCC\x81")); // e + combining acute
    addTask(*table, "Cafe");
    table->SetFilter(QString::fromUtf8("Task = 'Caf\xC3\xA9'"));
    table->SetFiltered(true);
    // Both forms of the accented word match the filter; plain 'Cafe' does not.
    EXPECT_EQ(table->RowCount(), 2);
    table->SetFilter("Task <> 'Cafe'");
    // Only the plain 'Cafe' fails the inequality, which leaves the two accented forms.
    EXPECT_EQ(table->RowCount(), 2);
}
