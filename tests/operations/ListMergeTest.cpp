/*
 * Tests merging two edited copies of one task list. Each test saves a base list, takes the
 * MergeBase of the "here" table before editing it, and edits a second copy ("there") read from the
 * same bytes. planMerge then combines the two, returning no plan when there does not carry the
 * base unchanged at its start, and otherwise a plan whose conflicts get a chosen side before
 * applyMerge builds the merged TableData. That data is written and read back, and its rows are
 * compared with the base's rows after the expected edits. An Edit is applied both to a ClientTable
 * and to a Rows map, so one list describes the input and the expected result.
 */
#include "operations/ListMerge.h"

#include "operations/TaskHistory.h"
#include "storage/ClientTable.h"
#include "storage/Datapacket.h"
#include "storage/TaskSchema.h"
#include "storage/TaskTableFixture.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

namespace ql {
namespace {

// The list both sides start from, as its file holds it: three tasks, one of them changed once, so
// that the base has insertions and a change in its log.
QByteArray baseBytes()
{
    // The fixture numbers the tasks 1, 2 and 3. The cases below rely on these IDs, and added tasks
    // start at 4.
    auto table = test::newTaskTable();
    test::addTask(*table, QStringLiteral("alpha"));
    test::addTask(*table, QStringLiteral("beta"));
    test::addTask(*table, QStringLiteral("gamma"));
    // The first task's priority is changed once, so the base's log holds a change as well as the
    // three insertions.
    table->MoveFirst();
    table->EditRow();
    table->SetText(TaskField::Priority, TaskPriority::High);
    table->PostRow();
    // Returned as bytes, so that each side reads its own independent copy.
    return table->WriteToBytes(DataFormat::XmlUtf8);
}

// A list read from its file as the window reads one: with the fields the file declares.
std::unique_ptr<ClientTable> readList(const QByteArray &bytes)
{
    // The fields come from the file that is read, not from the schema, as when the window opens a
    // list.
    auto table = std::make_unique<ClientTable>(QStringLiteral("cdsTasks"));
    table->ReadFromBytes(bytes);
    return table;
}

struct Edit
{
    enum Kind { Set, Delete, Add };
    Kind kind;
    qint64 id; // for Add: the ID the task is given
    QString field;
    QString value; // for Add: the task's text
};

Edit set(qint64 id, const QString &field, const QString &value)
{
    return { Edit::Set, id, field, value };
}
Edit del(qint64 id)
{
    return { Edit::Delete, id, {}, {} };
}
Edit add(qint64 id, const QString &task)
{
    return { Edit::Add, id, TaskField::Task, task };
}

// The table numbers new tasks itself, so an Add's id is checked after posting rather than set. A
// wrong expectation fails here, not later.
void applyEdit(ClientTable &table, const Edit &edit)
{
    if (edit.kind == Edit::Add) {
        table.AppendRow();
        table.SetText(TaskField::Task, edit.value);
        table.PostRow();
        ASSERT_EQ(table.AsInteger(TaskField::ID), edit.id);
        return;
    }
    // A Set or Delete whose ID is not in the table fails the test instead of editing the current
    // row.
    ASSERT_TRUE(table.LocateRow(TaskField::ID, Value::integer(edit.id))) << edit.id;
    if (edit.kind == Edit::Delete) {
        table.DeleteRow();
        return;
    }
    table.EditRow();
    table.SetText(edit.field, edit.value);
    table.PostRow();
}

// The current rows of a table as its view shows them: each task's ID and the text of every field
// that has a value.
using Rows = std::map<qint64, std::map<QString, QString>>;

// Rows are read through ViewValue from 1 to RowCount. The ID is the map key and is left out of the
// inner map, and null fields are skipped, so rows built by applyEdit below compare equal without
// listing empty fields.
Rows rowsOf(const ClientTable &table)
{
    Rows rows;
    const Field &idField = table.RequireField(TaskField::ID);
    for (int r = 1; r <= table.RowCount(); ++r) {
        std::map<QString, QString> &row = rows[table.ViewValue(r, idField).toInteger()];
        for (const Field &field : table.Fields()) {
            const Value value = table.ViewValue(r, field);
            if (field.index() != idField.index() && !value.isNull())
                row[field.name()] = ClientTable::ValueText(field, value);
        }
    }
    // Two rows with one ID fall into one map entry, so a size below RowCount means an ID is
    // shared.
    EXPECT_EQ(rows.size(), size_t(table.RowCount())) << "tasks share an ID";
    return rows;
}

// Applies the same edits to the expected map. A Delete removes the whole entry, and an Add records
// only the task's text.
void applyEdit(Rows &rows, const Edit &edit)
{
    switch (edit.kind) {
    case Edit::Set:
        rows[edit.id][edit.field] = edit.value;
        break;
    case Edit::Delete:
        rows.erase(edit.id);
        break;
    case Edit::Add:
        rows[edit.id][TaskField::Task] = edit.value;
        break;
    }
}

// A field conflict prints the ID, the field and the base, here and there values as text, looked up
// in the given data's fields: "1 Task: alpha | H | T".
QString describe(const MergeConflict &conflict, const TableData &data)
{
    switch (conflict.kind) {
    case MergeConflict::Kind::DeletedHere:
        return QStringLiteral("%1 deleted here").arg(conflict.id);
    case MergeConflict::Kind::DeletedThere:
        return QStringLiteral("%1 deleted there").arg(conflict.id);
    case MergeConflict::Kind::Field:
        break;
    }
    const Field &field = data.fields[size_t(conflict.field)];
    return QStringLiteral("%1 %2: %3 | %4 | %5")
        .arg(conflict.id)
        .arg(conflict.fieldName, ClientTable::ValueText(field, conflict.base),
            ClientTable::ValueText(field, conflict.here), ClientTable::ValueText(field, conflict.there));
}

// The merged list begins with there's versions, values and log as they were, and its counter is past
// every ID it holds.
void expectExtends(const TableData &merged, const TableData &there)
{
    // The sizes are checked first so that indexing there's versions in the merged data stays in
    // range.
    ASSERT_GE(merged.versions.size(), there.versions.size());
    ASSERT_GE(merged.log.size(), there.log.size());
    for (size_t v = 0; v < there.versions.size(); ++v) {
        EXPECT_EQ(merged.versions[v].values, there.versions[v].values) << "version " << v;
        EXPECT_EQ(merged.versions[v].replaces, there.versions[v].replaces) << "version " << v;
    }
    // There's log must be the first entries of the merged log, in the same order.
    EXPECT_TRUE(std::equal(there.log.begin(), there.log.end(), merged.log.begin()));
    for (const RowVersion &version : merged.versions)
        EXPECT_GT(merged.counter, version.values[0].toInteger());
}

// A merge case: the edits on each side, the conflicts and renumberings planMerge should report,
// and the result expected.
struct MergeCase
{
    const char *name;
    std::vector<Edit> here;
    std::vector<Edit> there;
    QStringList conflicts;
    std::vector<MergeSide> choices; // for the first conflicts; the rest keep here
    QStringList renumbered;
    std::vector<Edit> expected; // what the merged rows are, as edits of the base's rows
    int appended; // versions the merge adds after there's
};

TEST(ListMerge, CombinesBothSidesTaskByTask)
{
    const QString Task = TaskField::Task;
    const QString Status = TaskField::Status;
    const MergeSide Here = MergeSide::Here;
    const MergeSide There = MergeSide::There;
    // Conflicts with no choice keep here. Keeping there with nothing else changed here gives
    // there's list as it is (0 versions appended), while keeping here appends one. In "added on
    // both sides" there's task keeps ID 4 and here's two move 4→5 and 5→6. A change undone on one
    // side is no change, so the other side's deletion wins without a conflict.
    const std::vector<MergeCase> cases {
        { "different tasks", { set(1, Task, "a1") }, { set(2, Task, "b1") }, {}, {}, {},
            { set(1, Task, "a1"), set(2, Task, "b1") }, 1 },
        { "different fields of one task", { set(1, Task, "a1") }, { set(1, Status, "Complete") }, {}, {}, {},
            { set(1, Task, "a1"), set(1, Status, "Complete") }, 1 },
        { "same field, here kept", { set(1, Task, "H") }, { set(1, Task, "T") }, { "1 Task: alpha | H | T" },
            {}, {}, { set(1, Task, "H") }, 1 },
        { "same field, there kept, here's other field kept", { set(1, Task, "H"), set(1, Status, "Paused") },
            { set(1, Task, "T") }, { "1 Task: alpha | H | T" }, { There }, {},
            { set(1, Task, "T"), set(1, Status, "Paused") }, 1 },
        { "same field, there kept, nothing else", { set(1, Task, "H") }, { set(1, Task, "T") },
            { "1 Task: alpha | H | T" }, { There }, {}, { set(1, Task, "T") }, 0 },
        { "same field, same value", { set(1, Task, "same") }, { set(1, Task, "same") }, {}, {}, {},
            { set(1, Task, "same") }, 0 },
        { "deleted here, changed there: deletion kept", { del(2) }, { set(2, Task, "b1") },
            { "2 deleted here" }, { Here }, {}, { del(2) }, 0 },
        { "deleted here, changed there: change kept", { del(2) }, { set(2, Task, "b1") },
            { "2 deleted here" }, { There }, {}, { set(2, Task, "b1") }, 0 },
        { "changed here, deleted there: change kept", { set(2, Task, "b1") }, { del(2) },
            { "2 deleted there" }, { Here }, {}, { set(2, Task, "b1") }, 1 },
        { "changed here, deleted there: deletion kept", { set(2, Task, "b1") }, { del(2) },
            { "2 deleted there" }, { There }, {}, { del(2) }, 0 },
        { "deleted here, untouched there", { del(3) }, { set(1, Task, "a1") }, {}, {}, {},
            { del(3), set(1, Task, "a1") }, 0 },
        { "changed here and back, deleted there", { set(1, Task, "x"), set(1, Task, "alpha") }, { del(1) },
            {}, {}, {}, { del(1) }, 0 },
        { "added on both sides", { add(4, "mine 1"), add(5, "mine 2") }, { add(4, "theirs") }, {}, {},
            { "4 -> 5", "5 -> 6" }, { add(4, "theirs"), add(5, "mine 1"), add(6, "mine 2") }, 2 },
        { "added here only", { add(4, "mine") }, { set(3, Status, "Paused") }, {}, {}, {},
            { add(4, "mine"), set(3, Status, "Paused") }, 1 },
        { "added and deleted here", { add(4, "gone"), del(4) }, { add(4, "theirs") }, {}, {}, {},
            { add(4, "theirs") }, 0 },
        { "nothing changed here", {}, { set(1, Task, "t"), del(2), add(4, "new") }, {}, {}, {},
            { set(1, Task, "t"), del(2), add(4, "new") }, 0 },
        { "nothing changed there", { set(1, Task, "h"), del(2), add(4, "new") }, {}, {}, {}, {},
            { set(1, Task, "h"), del(2), add(4, "new") }, 2 },
    };

    const QByteArray base = baseBytes();
    // The base's rows, which each case's expected edits start from.
    const Rows baseRows = rowsOf(*readList(base));
    for (const MergeCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto here = readList(base);
        // The merge base is taken before here's edits: it marks how much of here's data the file
        // holds.
        const MergeBase mergeBase = mergeBaseOf(here->Data());
        for (const Edit &edit : c.here)
            applyEdit(*here, edit);
        auto thereTable = readList(base);
        for (const Edit &edit : c.there)
            applyEdit(*thereTable, edit);
        // There comes through its written bytes and readDatapacket, as another writer's file
        // would.
        const TableData there = readDatapacket(thereTable->WriteToBytes(DataFormat::XmlUtf8));

        std::optional<MergePlan> plan = planMerge(here->Data(), there, mergeBase);
        ASSERT_TRUE(plan);
        QStringList conflicts;
        for (const MergeConflict &conflict : plan->conflicts)
            conflicts << describe(conflict, there);
        EXPECT_EQ(conflicts, c.conflicts);
        QStringList renumbered;
        for (const MergeRenumbering &r : plan->renumbered)
            renumbered << QStringLiteral("%1 -> %2").arg(r.from).arg(r.to);
        EXPECT_EQ(renumbered, c.renumbered);
        // Choices are set only for as many conflicts as both lists have. The rest keep their
        // default.
        for (size_t i = 0; i < c.choices.size() && i < plan->conflicts.size(); ++i)
            plan->conflicts[i].choice = c.choices[i];

        const TableData merged = applyMerge(std::move(*plan));
        expectExtends(merged, there);
        // The number of versions the merge added after there's.
        EXPECT_EQ(int(merged.versions.size() - there.versions.size()), c.appended);

        Rows expected = baseRows;
        for (const Edit &edit : c.expected)
            applyEdit(expected, edit);
        // The merged data is written and read back, so the rows compared are those a file of it
        // would hold.
        EXPECT_EQ(rowsOf(*readList(writeDatapacket(merged, DataFormat::XmlUtf8, true))), expected);
    }
}

TEST(ListMerge, RefusesAListThatWasNotMadeFromTheBase)
{
    const QByteArray base = baseBytes();
    auto here = readList(base);
    const MergeBase mergeBase = mergeBaseOf(here->Data());
    // Here has a change of its own, so the plan must still be refused or accepted on account of
    // there alone.
    applyEdit(*here, set(1, TaskField::Task, "mine"));

    // Builds a there list from the base with one change applied, passed through bytes like the
    // cases above.
    const auto thereWith = [&](const std::function<void(ClientTable &)> &change) {
        auto table = readList(base);
        change(*table);
        return readDatapacket(table->WriteToBytes(DataFormat::XmlUtf8));
    };
    const TableData unchanged = thereWith([](ClientTable &) {});
    // The unchanged copy is accepted, so each refusal below comes from its damage alone.
    ASSERT_TRUE(planMerge(here->Data(), unchanged, mergeBase));

    const std::vector<std::pair<const char *, std::function<void(TableData &)>>> damages {
        { "written without its log",
            [&](TableData &data) {
                // With logging off, the edit changes values that no log entry accounts for.
                data = thereWith([](ClientTable &table) {
                    table.SetChangeLogging(false);
                    applyEdit(table, set(2, TaskField::Task, "b1"));
                });
            } },
        { "a base value rewritten in place",
            [](TableData &data) {
                // The value in column 1 of the first version is changed in place, without any log
                // entry.
                data.versions[0].values.set(1, Value::text(QStringLiteral("rewritten")));
            } },
        { "the base's log reordered", [](TableData &data) { std::swap(data.log[0], data.log[1]); } },
        { "shorter than the base",
            [](TableData &data) {
                // Drops the last version and the last log entry, so there holds less than the
                // base.
                data.versions.pop_back();
                data.log.pop_back();
            } },
        { "a field more",
            [](TableData &data) {
                // An extra field is declared, and each version is padded with a null, so the field
                // count is the only difference.
                data.fields.emplace_back(
                    FieldDef { QStringLiteral("Extra"), FieldType::Text, 10 }, int(data.fields.size()));
                for (RowVersion &version : data.versions) {
                    std::vector<Value> values = version.values.toVector();
                    values.emplace_back();
                    version.values = std::move(values);
                }
            } },
        { "a log entry naming no version",
            [](TableData &data) {
                data.log.push_back({ 99, 0, 4 });
            } },
        { "a version that no log entry made",
            [](TableData &data) { data.versions.push_back(data.versions.back()); } },
    };
    for (const auto &[name, damage] : damages) {
        SCOPED_TRACE(name);
        // Each damage starts from a fresh copy of the unchanged list.
        TableData there = unchanged;
        damage(there);
        EXPECT_FALSE(planMerge(here->Data(), there, mergeBase));
    }
    // The window's own table refused as well when it does not hold the base it claims.
    EXPECT_FALSE(planMerge(here->Data(), unchanged,
        { mergeBase.versions + qsizetype(here->Data().versions.size()), mergeBase.changes }));
}

// The window's base is often what it wrote itself: the table in memory must match the file another
// writer read back from it, whatever the values hold.
TEST(ListMerge, MergesOverWhatHereLastWrote)
{
    auto here = test::newTaskTable();
    // Spaces at both ends, markup characters, non-ASCII text, mixed line endings and an empty
    // string that is not null. If writing and reading changed any of them, the file would not
    // match here's memory and the merge would be refused.
    const std::vector<std::pair<QString, QString>> values {
        { TaskField::Task, QStringLiteral("  spaces, <&>\"' and \u00e9\u4e2d\U0001F600  ") },
        { TaskField::Details, QStringLiteral("line one\r\nline two\n\ttabbed\r") },
        { TaskField::Comments, QString() }, // empty, not null
        { TaskField::DueDate, QStringLiteral("2/29/2024") },
        { TaskField::Progress, QStringLiteral("55") },
    };
    for (int i = 0; i < 3; ++i) {
        here->AppendRow();
        for (const auto &[field, text] : values)
            here->SetText(field, text);
        here->PostRow();
    }
    applyEdit(*here, set(2, TaskField::Status, "Paused"));
    applyEdit(*here, del(3));
    // The saved bytes and the merge base are taken at the same point, after the change and the
    // deletion.
    const QByteArray saved = here->WriteToBytes(DataFormat::XmlUtf8);
    const MergeBase mergeBase = mergeBaseOf(here->Data());

    applyEdit(*here, set(1, TaskField::Task, "mine"));
    auto there = readList(saved);
    applyEdit(*there, set(2, TaskField::Task, "theirs"));
    std::optional<MergePlan> plan = planMerge(here->Data(), there->Data(), mergeBase);
    ASSERT_TRUE(plan);
    // The two sides changed different tasks, so nothing conflicts.
    EXPECT_TRUE(plan->conflicts.empty());
    const Rows merged
        = rowsOf(*readList(writeDatapacket(applyMerge(std::move(*plan)), DataFormat::XmlUtf8, true)));
    // Task 3 was deleted before saving, leaving two.
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged.at(1).at(TaskField::Task), QStringLiteral("mine"));
    EXPECT_EQ(merged.at(2).at(TaskField::Task), QStringLiteral("theirs"));
    EXPECT_EQ(merged.at(2).at(TaskField::Status), QStringLiteral("Paused"));
    // The details come through unchanged, carriage returns and tab included.
    EXPECT_EQ(merged.at(2).at(TaskField::Details), values[1].second);
}

// A merged list merges again with a later version of the file: from there's base while the file
// still holds there's list (the merged list was not written), from its own once it was written.
TEST(ListMerge, MergedListMergesAgain)
{
    for (const bool written : { false, true }) {
        SCOPED_TRACE(written ? "merged list written" : "merged list not written");
        const QByteArray base = baseBytes();
        auto here = readList(base);
        applyEdit(*here, set(1, TaskField::Task, "mine"));
        auto there = readList(base);
        applyEdit(*there, set(2, TaskField::Task, "theirs"));
        std::optional<MergePlan> plan
            = planMerge(here->Data(), there->Data(), mergeBaseOf(readList(base)->Data()));
        ASSERT_TRUE(plan);
        // The plan's thereBase is the base for a later merge while the file still holds there's
        // list.
        MergeBase mergeBase = plan->thereBase;
        here->ReadFromData(applyMerge(std::move(*plan)));
        // The file stays there's list unless the merged list is written, and then the base must be
        // taken from here again.
        QByteArray file = there->WriteToBytes(DataFormat::XmlUtf8);
        if (written) {
            file = here->WriteToBytes(DataFormat::XmlUtf8);
            mergeBase = mergeBaseOf(here->Data());
        }

        applyEdit(*here, set(3, TaskField::Task, "mine again"));
        auto later = readList(file);
        applyEdit(*later, set(2, TaskField::Status, "Paused"));
        // The second merge uses whichever base matches the file the later list was read from.
        plan = planMerge(here->Data(), later->Data(), mergeBase);
        ASSERT_TRUE(plan);
        EXPECT_TRUE(plan->conflicts.empty());
        // The result holds both sides' edits from both rounds.
        Rows expected = rowsOf(*readList(base));
        for (const Edit &edit : { set(1, TaskField::Task, "mine"), set(2, TaskField::Task, "theirs"),
                 set(3, TaskField::Task, "mine again"), set(2, TaskField::Status, "Paused") })
            applyEdit(expected, edit);
        here->ReadFromData(applyMerge(std::move(*plan)));
        EXPECT_EQ(rowsOf(*here), expected);
    }
}

// Keeping here's value of a conflict leaves there's value in the list: the task's history shows the
// change from there's value to here's.
TEST(ListMerge, KeptValueReplacesTheOtherInTheTasksHistory)
{
    const QByteArray base = baseBytes();
    auto here = readList(base);
    const MergeBase mergeBase = mergeBaseOf(here->Data());
    applyEdit(*here, set(1, TaskField::Task, "mine"));
    auto there = readList(base);
    applyEdit(*there, set(1, TaskField::Task, "theirs"));

    std::optional<MergePlan> plan = planMerge(here->Data(), there->Data(), mergeBase);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->conflicts.size(), 1u);
    // No choice is set, so the one conflict keeps here's value.
    here->ReadFromData(applyMerge(std::move(*plan)));
    EXPECT_EQ(rowsOf(*here)[1][TaskField::Task], QStringLiteral("mine"));

    const int taskField = here->RequireField(TaskField::Task).index();
    QStringList steps;
    for (const TaskVersion &step : TaskHistory(*here, 1))
        for (const FieldChange &change : step.changes)
            if (change.field == taskField)
                steps << QStringLiteral("%1 -> %2")
                             .arg(change.before.isNull() ? "" : change.before.text(), change.after.text());
    // Here's own edit from alpha to mine is not a step. The merge keeps there's change and adds a
    // version going from theirs to mine.
    EXPECT_EQ(steps, QStringList({ " -> alpha", "alpha -> theirs", "theirs -> mine" }));
}

// Random edits on both sides of a base, merged with random choices: every change of either side is
// in the merged list, or in a conflict whose chosen side the list then shows, and nothing else
// changes. Conflicts are only reported where both sides really changed the task differently.
TEST(ListMerge, NoChangeIsLost)
{
    using Snapshot = std::map<qint64, std::vector<Value>>;
    // Full rows including nulls, so index f is field f. Column 0 is the ID, as the renumbering
    // below rewrites it.
    const auto snapshot = [](const ClientTable &table) {
        Snapshot rows;
        const Field &idField = table.RequireField(TaskField::ID);
        for (int r = 1; r <= table.RowCount(); ++r) {
            std::vector<Value> &row = rows[table.ViewValue(r, idField).toInteger()];
            for (const Field &field : table.Fields())
                row.push_back(table.ViewValue(r, field));
        }
        EXPECT_EQ(rows.size(), size_t(table.RowCount())) << "tasks share an ID";
        return rows;
    };
    const QStringList editable { TaskField::Task, TaskField::Status, TaskField::Priority, TaskField::Comments,
        TaskField::Progress };
    // One value in six is null, and the others come from three choices, so equal values on both
    // sides and changes back to the base are common.
    const auto randomValue = [](std::mt19937 &rng, const Field &field) {
        if (rng() % 6 == 0)
            return Value();
        if (field.isInteger())
            return Value::integer(qint64(rng() % 3));
        return Value::text(QStringList({ "a", "b", "c" })[int(rng() % 3)]);
    };
    // Up to 7 edits. An op of 0 or 1, or an empty table, adds a task; 2 or 3 deletes one; the rest
    // edit a random row. The loop bound draws again on each test: the first field is always set
    // and a second with one chance in two, and the same field may be drawn twice.
    const auto randomEdits = [&](ClientTable &table, std::mt19937 &rng) {
        const int count = int(rng() % 8);
        for (int i = 0; i < count; ++i) {
            const unsigned op = rng() % 10;
            if (table.RowCount() == 0 || op < 2) {
                table.AppendRow();
                table.SetText(TaskField::Task, QStringLiteral("new"));
                table.PostRow();
                continue;
            }
            // MoveTo takes a position from 1 to RowCount.
            table.MoveTo(1 + int(rng() % unsigned(table.RowCount())));
            if (op < 4) {
                table.DeleteRow();
                continue;
            }
            table.EditRow();
            for (unsigned k = 0; k <= rng() % 2; ++k) {
                const Field &field = table.RequireField(editable[int(rng() % unsigned(editable.size()))]);
                table.SetValue(field, randomValue(rng, field));
            }
            table.PostRow();
        }
    };

    auto baseTable = test::newTaskTable();
    for (int i = 0; i < 10; ++i)
        test::addTask(*baseTable, QStringLiteral("task %1").arg(i));
    // The base itself is edited with a fixed seed, so it holds changes and deletions as well as
    // insertions.
    std::mt19937 baseRng(7);
    randomEdits(*baseTable, baseRng);
    const QByteArray base = baseTable->WriteToBytes(DataFormat::XmlUtf8);
    const Snapshot baseRows = snapshot(*readList(base));

    std::map<MergeConflict::Kind, int> conflictsSeen;
    int renumberedSeen = 0;
    for (unsigned round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // Each round is seeded by its number, so a failure repeats. Here and there draw from the
        // same generator in turn, so their edits differ.
        std::mt19937 rng(round);
        auto here = readList(base);
        const MergeBase mergeBase = mergeBaseOf(here->Data());
        randomEdits(*here, rng);
        auto thereTable = readList(base);
        randomEdits(*thereTable, rng);
        const TableData there = readDatapacket(thereTable->WriteToBytes(DataFormat::XmlUtf8));
        const Snapshot ours = snapshot(*here);
        const Snapshot theirs = snapshot(*thereTable);

        std::optional<MergePlan> plan = planMerge(here->Data(), there, mergeBase);
        ASSERT_TRUE(plan);
        std::map<std::pair<qint64, int>, MergeSide> fieldChoices;
        std::map<qint64, std::pair<MergeConflict::Kind, MergeSide>> taskChoices;
        for (MergeConflict &conflict : plan->conflicts) {
            conflict.choice = rng() % 2 ? MergeSide::Here : MergeSide::There;
            const qint64 id = conflict.id;
            // Every conflict names a task of the base. Tasks added on either side never conflict.
            ASSERT_TRUE(baseRows.count(id));
            const std::vector<Value> &was = baseRows.at(id);
            if (conflict.kind == MergeConflict::Kind::Field) {
                fieldChoices[{ id, conflict.field }] = conflict.choice;
                ASSERT_TRUE(ours.count(id) && theirs.count(id));
                const size_t f = size_t(conflict.field);
                EXPECT_EQ(conflict.base, was[f]);
                EXPECT_EQ(conflict.here, ours.at(id)[f]);
                EXPECT_EQ(conflict.there, theirs.at(id)[f]);
                // A field conflict is reported only where both sides changed the value from the
                // base and to different values.
                EXPECT_TRUE(
                    conflict.here != was[f] && conflict.there != was[f] && conflict.here != conflict.there);
            } else {
                taskChoices[id] = { conflict.kind, conflict.choice };
                // In a deletion conflict, one side has no such task and the other holds it changed
                // from the base.
                const bool deletedHere = conflict.kind == MergeConflict::Kind::DeletedHere;
                const Snapshot &deleter = deletedHere ? ours : theirs;
                const Snapshot &changer = deletedHere ? theirs : ours;
                EXPECT_FALSE(deleter.count(id));
                ASSERT_TRUE(changer.count(id));
                EXPECT_NE(changer.at(id), was);
            }
        }
        for (const MergeConflict &conflict : plan->conflicts)
            ++conflictsSeen[conflict.kind];
        renumberedSeen += int(plan->renumbered.size());
        std::map<qint64, qint64> newIds;
        // Maps each renumbered task of here to its new ID for building the expected rows.
        for (const MergeRenumbering &r : plan->renumbered)
            newIds[r.from] = r.to;

        const TableData merged = applyMerge(std::move(*plan));
        expectExtends(merged, there);
        const Snapshot result = snapshot(*readList(writeDatapacket(merged, DataFormat::XmlUtf8, true)));

        Snapshot expected;
        for (const auto &[id, was] : baseRows) {
            const bool inHere = ours.count(id);
            const bool inThere = theirs.count(id);
            // The deletion stays when the choice names the deleting side. DeletedHere with Here
            // deletes the task, while DeletedThere with Here keeps it with here's values.
            if (taskChoices.count(id)) {
                const auto [kind, choice] = taskChoices.at(id);
                const bool keepDeletion
                    = (kind == MergeConflict::Kind::DeletedHere) == (choice == MergeSide::Here);
                if (!keepDeletion)
                    expected[id] = inHere ? ours.at(id) : theirs.at(id);
                continue;
            }
            // A task missing on one or both sides is not expected. When only one side deleted it,
            // the other must have left it as in the base.
            if (!inHere || !inThere) {
                // Deleted on one side: the other side did not change it, or there would be a conflict.
                if (inHere != inThere) {
                    EXPECT_EQ(inHere ? ours.at(id) : theirs.at(id), was) << id;
                }
                continue;
            }
            std::vector<Value> &row = expected[id];
            // Each field takes the chosen side if conflicted, or else the side that changed it. If
            // both changed it without a conflict, they must agree, or the marker value makes the
            // comparison fail.
            for (size_t f = 0; f < was.size(); ++f) {
                const Value &mine = ours.at(id)[f];
                const Value &yours = theirs.at(id)[f];
                const auto choice = fieldChoices.find({ id, int(f) });
                if (choice != fieldChoices.end())
                    row.push_back(choice->second == MergeSide::Here ? mine : yours);
                else if (mine != was[f] && yours != was[f])
                    row.push_back(
                        mine == yours ? mine : Value::text(QStringLiteral("<unreported conflict>")));
                else
                    row.push_back(mine != was[f] ? mine : yours);
            }
        }
        // Tasks added there keep their IDs.
        for (const auto &[id, row] : theirs)
            if (!baseRows.count(id))
                expected[id] = row;
        // Tasks added here take their renumbered ID, and column 0 is rewritten to match. None may
        // land on an ID already expected.
        for (const auto &[id, row] : ours) {
            if (baseRows.count(id))
                continue;
            const qint64 newId = newIds.count(id) ? newIds.at(id) : id;
            ASSERT_FALSE(expected.count(newId)) << "two tasks with ID " << newId;
            expected[newId] = row;
            expected[newId][0] = Value::integer(newId);
        }
        EXPECT_EQ(result, expected);
    }
    // The rounds reach the cases that matter.
    for (const auto kind :
        { MergeConflict::Kind::Field, MergeConflict::Kind::DeletedHere, MergeConflict::Kind::DeletedThere })
        EXPECT_GE(conflictsSeen[kind], 10) << int(kind);
    EXPECT_GE(renumberedSeen, 10);
}

} // namespace
} // namespace ql
