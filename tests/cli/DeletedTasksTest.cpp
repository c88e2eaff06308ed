// The deleted tasks a list still keeps, and bringing one back: through the operations, and as
// quillon-cli restore runs them on a file.
#include "operations/DeletedTasks.h"
#include "CliRun.h"
#include "cli/Cli.h"
#include "operations/TaskCommands.h"
#include "platform/Error.h"
#include "storage/ClientTable.h"
#include "storage/TaskSchema.h"
#include "storage/TaskTableFixture.h"

#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

using namespace ql;

namespace {

using cli_test::Result;
using cli_test::run;
using test::errorOf;

std::unique_ptr<ClientTable> newList()
{
    auto table = std::make_unique<ClientTable>(QStringLiteral("cdsTasks"));
    DefineTaskTable(*table);
    TaskCommands::InstallInsertDefaults(*table, [] { return QDate(2024, 3, 9); });
    table->CreateEmpty();
    return table;
}

// Adds a task with these values and gives its ID.
qint64 addTask(ClientTable &table, const QString &text, const QString &priority = TaskPriority::Normal)
{
    table.AppendRow();
    table.SetText(TaskField::Task, text);
    table.SetText(TaskField::Priority, priority);
    table.PostRow();
    return table.AsInteger(TaskField::ID);
}

void deleteTask(ClientTable &table, qint64 id)
{
    ASSERT_TRUE(table.LocateRow(TaskField::ID, Value::integer(id)));
    table.DeleteRow();
}

// The values of the stored version at `version`, field by field.
std::vector<Value> valuesOf(const ClientTable &table, int version)
{
    return table.Data().versions[size_t(version)].values.toVector();
}

std::vector<Value> currentValues(const ClientTable &table)
{
    std::vector<Value> values;
    for (const Field &field : table.Fields())
        values.push_back(table.GetValue(field));
    return values;
}

// The IDs of the deleted tasks, in stored order.
std::vector<qint64> deletedIds(const ClientTable &table)
{
    const Field &id = table.RequireField(TaskField::ID);
    std::vector<qint64> ids;
    for (const int v : DeletedTasks::Versions(table))
        ids.push_back(valuesOf(table, v)[size_t(id.index())].toInteger());
    return ids;
}

} // namespace

// Only tasks that are gone count, each once with the values it was deleted with: not a task that
// was only changed, nor one deleted and then added again under its ID (an imported list may hold
// such IDs), and a task changed before its deletion shows its last values.
TEST(DeletedTasks, ListsTheLastVersionOfEachTaskThatIsGone)
{
    auto table = newList();
    const qint64 kept = addTask(*table, QStringLiteral("kept"));
    const qint64 changed = addTask(*table, QStringLiteral("changed, then deleted"));
    const qint64 plain = addTask(*table, QStringLiteral("deleted"));
    ASSERT_TRUE(table->LocateRow(TaskField::ID, Value::integer(changed)));
    table->EditRow();
    table->SetText(TaskField::Status, TaskStatus::InProgress);
    table->PostRow();
    deleteTask(*table, changed);
    deleteTask(*table, plain);
    // In stored order: the change stored the changed task's last version after the other's.
    EXPECT_EQ(deletedIds(*table), (std::vector<qint64> { plain, changed }));
    EXPECT_EQ(table->RowCount(), 1);

    const TableData data = DeletedTasks::Data(*table);
    ASSERT_EQ(data.versions.size(), 2u);
    EXPECT_EQ(data.fields.size(), table->Fields().size());
    ClientTable shown;
    shown.ReadFromData(data);
    ASSERT_TRUE(shown.LocateRow(TaskField::ID, Value::integer(changed)));
    EXPECT_EQ(shown.AsText(TaskField::Status), TaskStatus::InProgress);
    EXPECT_EQ(shown.AsText(TaskField::Task), QStringLiteral("changed, then deleted"));
    EXPECT_TRUE(shown.LocateRow(TaskField::ID, Value::integer(plain)));
    EXPECT_FALSE(shown.LocateRow(TaskField::ID, Value::integer(kept)));

    // Deleted, then brought back and still present: no longer deleted; deleted again: listed once.
    DeletedTasks::Restore(*table, plain);
    EXPECT_EQ(deletedIds(*table), (std::vector<qint64> { changed }));
    deleteTask(*table, plain);
    EXPECT_EQ(deletedIds(*table), (std::vector<qint64> { changed, plain }));
}

// The task comes back as a new version with every value it had and its own ID, logged as an
// insertion; the counter goes on where it was, and the cursor is on the task.
TEST(DeletedTasks, Restore_BringsTheTaskBackAsAnInsertionWithItsIdAndValues)
{
    auto table = newList();
    addTask(*table, QStringLiteral("first"));
    const qint64 id = addTask(*table, QStringLiteral("second"), TaskPriority::High);
    addTask(*table, QStringLiteral("third"));
    ASSERT_TRUE(table->LocateRow(TaskField::ID, Value::integer(id)));
    TaskCommands::RunStateCommand(*table, TaskCommands::StateCommand::Bookmark, QDate(2024, 3, 12));
    const std::vector<Value> before = currentValues(*table);
    deleteTask(*table, id);
    const qint64 counter = table->Counter();
    const size_t logged = table->ChangeLog().size();

    DeletedTasks::Restore(*table, id);
    EXPECT_EQ(table->GetState(), ClientTable::State::Browse);
    EXPECT_EQ(table->AsInteger(TaskField::ID), id);
    EXPECT_EQ(currentValues(*table), before);
    EXPECT_EQ(table->RowCount(), 3);
    EXPECT_EQ(table->Counter(), counter);
    ASSERT_EQ(table->ChangeLog().size(), logged + 1);
    const ChangeLogEntry entry = table->ChangeLog().back();
    EXPECT_EQ(entry.kind, 4);
    EXPECT_EQ(entry.replaced, 0);
    EXPECT_EQ(entry.produced, int(table->Data().versions.size()));
    EXPECT_TRUE(DeletedTasks::Versions(*table).empty());
    // The next new task is numbered after every task the list ever had.
    EXPECT_EQ(addTask(*table, QStringLiteral("fourth")), counter);

    // Written and read back, the restored task is in the list with its values, once.
    ClientTable read;
    read.ReadFromBytes(table->WriteToBytes(DataFormat::XmlUtf8));
    ASSERT_TRUE(read.LocateRow(TaskField::ID, Value::integer(id)));
    EXPECT_EQ(currentValues(read), before);
    EXPECT_EQ(read.RowCount(), 4);
    EXPECT_TRUE(DeletedTasks::Versions(read).empty());
}

// What cannot be restored is refused before anything changes.
TEST(DeletedTasks, Restore_RefusesWhatIsNotADeletedTask)
{
    auto table = newList();
    const qint64 present = addTask(*table, QStringLiteral("present"));
    const qint64 gone = addTask(*table, QStringLiteral("gone"));
    deleteTask(*table, gone);
    DeletedTasks::Restore(*table, gone);
    const size_t versions = table->Data().versions.size();

    const struct
    {
        qint64 id;
        QString message;
    } cases[] = {
        { gone,
            QStringLiteral("The list has a task with ID %1: only a deleted task can be restored.")
                .arg(gone) },
        { present,
            QStringLiteral("The list has a task with ID %1: only a deleted task can be restored.")
                .arg(present) },
        { 99, QStringLiteral("The list has no deleted task with ID 99.") },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(errorOf([&] { DeletedTasks::Restore(*table, c.id); }), c.message) << c.id;
        EXPECT_EQ(table->Data().versions.size(), versions) << c.id;
        EXPECT_EQ(table->GetState(), ClientTable::State::Browse) << c.id;
        EXPECT_EQ(table->RowCount(), 2) << c.id;
    }
}

namespace {

// The ROW lines of a dump.
QStringList rows(const QString &list)
{
    QStringList lines;
    for (const QString &line : run({ QStringLiteral("dump"), list }).out.split(u'\n'))
        if (line.startsWith(QLatin1String("ROW\t")))
            lines << line;
    return lines;
}

} // namespace

TEST(DeletedTasksCli, Restore_PutsTheTaskBackIntoTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString list = dir.filePath(QStringLiteral("plan.ql1"));
    ASSERT_EQ(run({ "new", list }).code, 0);
    for (const char *text : { "one", "two" })
        ASSERT_EQ(run({ "add", list, text, "--today", "2024-03-09" }).code, 0);
    ASSERT_EQ(run({ "do", list, "2", "complete", "--today", "2024-03-10" }).code, 0);
    const QStringList before = rows(list);
    ASSERT_EQ(run({ "do", list, "2", "delete" }).code, 0);
    ASSERT_EQ(rows(list), before.mid(0, 1));

    const Result restored = run({ "restore", list, "2" });
    ASSERT_EQ(restored.code, 0) << restored.err.toStdString();
    EXPECT_TRUE(restored.out.isEmpty());
    EXPECT_EQ(rows(list), before);

    const struct
    {
        const char *id;
        const char *message;
    } refused[] = {
        { "2", "The list has a task with ID 2: only a deleted task can be restored.\n" },
        { "7", "The list has no deleted task with ID 7.\n" },
    };
    for (const auto &c : refused) {
        const Result r = run({ "restore", list, c.id });
        EXPECT_EQ(r.code, 1) << c.id;
        EXPECT_EQ(r.err, QString::fromLatin1(c.message));
        EXPECT_EQ(rows(list), before) << c.id;
    }
    for (const QStringList &args :
        { QStringList { "restore", list }, QStringList { "restore", list, "two" } }) {
        const Result r = run(args);
        EXPECT_EQ(r.code, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("quillon-cli restore FILE ID")));
    }
}
