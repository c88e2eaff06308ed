// The history of a task from the versions a list keeps and its change log: through the table
// function, and as quillon-cli history prints it.
#include "operations/TaskHistory.h"
#include "CliRun.h"
#include "cli/Cli.h"
#include "platform/Error.h"
#include "storage/ClientTable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

using cli_test::Result;
using cli_test::run;

using ql::TaskVersion;
using Kind = TaskVersion::Kind;

// A step as text: "kind version: field before>after, ..." with null as "-".
std::string describe(const ql::ClientTable &table, const TaskVersion &step)
{
    // Null prints as "-", dates in ISO form, booleans as words, and any other kind goes through
    // toInteger, so a kind not listed here prints as a number.
    const auto text = [](const ql::Value &v) -> QString {
        switch (v.kind()) {
        case ql::Value::Kind::Null:
            return QStringLiteral("-");
        case ql::Value::Kind::Text:
            return v.text();
        case ql::Value::Kind::Date:
            return v.toDate().toString(Qt::ISODate);
        case ql::Value::Kind::Boolean:
            return v.toBoolean() ? QStringLiteral("true") : QStringLiteral("false");
        default:
            return QString::number(v.toInteger());
        }
    };
    // The header is the kind word, the version and a colon: a deletion of version 2 with no
    // changes and no LastActioned gives just "deleted 2:".
    QString out
        = QLatin1String(ql::taskVersionKindWord(step.kind)) + u' ' + QString::number(step.version) + u':';
    // A change's field is an index into table.Fields(). A null before prints "-", which with the
    // '>' reads as "->": a first version of ID 1 gives "ID ->1".
    for (const ql::FieldChange &change : step.changes)
        out += u' ' + table.Fields()[size_t(change.field)].name() + u' ' + text(change.before) + u'>'
            + text(change.after);
    // LastActioned is added only when the step carries one, after an " @".
    if (!step.lastActioned.isNull())
        out += QLatin1String(" @") + text(step.lastActioned);
    return out.toStdString();
}

// Keeps the steps in the order TaskHistory returns them, so the comparisons below check order as
// well as content.
std::vector<std::string> historyOf(const ql::ClientTable &table, qint64 id)
{
    std::vector<std::string> steps;
    for (const TaskVersion &step : ql::TaskHistory(table, id))
        steps.push_back(describe(table, step));
    return steps;
}

// Versions from before the change log began, a change, a deletion, and an ID that an imported list
// gave to a second task after the first was deleted: each life in the order the log gives it, not
// the order the versions are stored in.
TEST(TaskHistory, FollowsTheChangeLogThroughEveryLifeOfAnId)
{
    // IDs 1 and 2 each appear in several rows. Which rows form which life of ID 2, and in what
    // order, comes from CHANGE_LOG, not from the row order.
    const QByteArray document
        = "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
          "<FIELD attrname=\"ID\" fieldtype=\"i4\"/>"
          "<FIELD attrname=\"Task\" fieldtype=\"string\" WIDTH=\"255\"/>"
          "<FIELD attrname=\"LastActioned\" fieldtype=\"date\"/>"
          "</FIELDS><PARAMS CHANGE_LOG=\"5 0 4 3 1 8 2 0 2 4 0 4 4 0 2\"/></METADATA><ROWDATA>"
          "<ROW RowState=\"1\" ID=\"1\" Task=\"old\"/>"
          "<ROW RowState=\"2\" ID=\"2\" Task=\"first\"/>"
          "<ROW RowState=\"8\" ID=\"1\" LastActioned=\"20240310\"/>"
          "<ROW RowState=\"6\" ID=\"2\" Task=\"second\" LastActioned=\"20240311\"/>"
          "<ROW RowState=\"4\" ID=\"2\" Task=\"third\"/>"
          "</ROWDATA></DATAPACKET>";
    ql::ClientTable table;
    // Reading the bytes loads the rows and the change log together. TaskHistory needs both.
    table.ReadFromBytes(document);

    // The change of ID 1 lists only LastActioned, with its empty value before printed as "-".
    EXPECT_EQ(historyOf(table, 1),
        (std::vector<std::string> {
            "original 1: ID ->1 Task ->old", "changed 3: LastActioned ->2024-03-10 @2024-03-10" }));
    // ID 2 has two lives. The row stored last (Task "third") is the second step, before the
    // deletion of version 2, so the order follows the log and not the rows.
    EXPECT_EQ(historyOf(table, 2),
        (std::vector<std::string> { "original 2: ID ->2 Task ->first", "added 5: ID ->2 Task ->third",
            "deleted 2:", "added 4: ID ->2 Task ->second LastActioned ->2024-03-11 @2024-03-11",
            "deleted 4: @2024-03-11" }));
    // An ID with no versions gives an empty history, not an error.
    EXPECT_TRUE(ql::TaskHistory(table, 3).empty());

    ql::ClientTable noIds;
    noIds.ReadFromBytes(
        "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"Task\" fieldtype=\"string\" WIDTH=\"255\"/>"
        "</FIELDS><PARAMS/></METADATA><ROWDATA/></DATAPACKET>");
    // A list with no ID field makes TaskHistory throw ql::Error rather than return an empty
    // history.
    EXPECT_THROW(ql::TaskHistory(noIds, 1), ql::Error);
}

// Each test gets its own temporary folder, removed when the test ends, for the list files the
// commands write.
class History : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// A task's life made by quillon-cli's own commands, read back as plain lines and as JSON: a change
// lists only the fields that changed, with the value before and after, and a value that was empty
// before shows as nothing (plain) or null (JSON).
TEST_F(History, QuillonCliPrintsEachVersionOldestFirst)
{
    const QString list = path(QStringLiteral("life.ql1"));
    // Each command must exit with 0, and a failure prints the command. Task 2 gets its own
    // versions between task 1's, so the history must pick out task 1's alone. The tab in
    // "Buy\tmilk" checks escaping.
    for (const QStringList &args :
        { QStringList { "new", list }, QStringList { "add", list, "Buy\tmilk", "--today", "2024-03-09" },
            QStringList { "add", list, "Other", "--today", "2024-03-09" },
            QStringList { "do", list, "1", "progress", "40", "--today", "2024-03-10" },
            QStringList { "do", list, "2", "complete", "--today", "2024-03-10" },
            QStringList { "do", list, "1", "complete", "--today", "2024-03-12" },
            QStringList { "do", list, "1", "delete" } })
        ASSERT_EQ(run(args).code, 0) << args.join(u' ').toStdString();

    const Result plain = run({ QStringLiteral("history"), list, QStringLiteral("1") });
    ASSERT_EQ(plain.code, 0) << plain.err.toStdString();
    const QStringList lines = plain.out.split(u'\n');
    // The first line is task 1's first version, as an add.
    EXPECT_EQ(lines.first(), QStringLiteral("VERSION\t1\tadded"));
    // The tab in the task text prints as backslash-t, so it cannot be read as a column break in
    // the tab-separated line.
    EXPECT_TRUE(lines.contains(QStringLiteral("SET\tTask\tBuy\\tmilk")));
    // Versions are numbered across the whole list: task 1's steps are 3 and 5 because the commands
    // on task 2 made 2 and 4.
    const qsizetype second = lines.indexOf(QStringLiteral("VERSION\t3\tchanged\t2024-03-10"));
    // indexOf gives -1 when the line is missing, and greater than 0 also rules out the first line.
    ASSERT_GT(second, 0) << plain.out.toStdString();
    // The three changed fields follow their version line, then the next version begins. An empty
    // LastActioned before leaves an empty column between two tabs.
    EXPECT_EQ(lines.mid(second + 1, 4),
        (QStringList { "CHANGE\tStatus\tNot Started\tIn progress", "CHANGE\tProgress\t0\t40",
            "CHANGE\tLastActioned\t\t2024-03-10", "VERSION\t5\tchanged\t2024-03-12" }))
        << plain.out.toStdString();
    // The output ends with a newline, so split leaves an empty last element. The deletion is
    // therefore the second to last.
    EXPECT_EQ(lines.at(lines.size() - 2), QStringLiteral("VERSION\t5\tdeleted\t2024-03-12"));
    EXPECT_FALSE(plain.out.contains(QLatin1String("Other")));

    const Result json
        = run({ QStringLiteral("history"), list, QStringLiteral("1"), QStringLiteral("--json") });
    ASSERT_EQ(json.code, 0) << json.err.toStdString();
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.toStdString();
    EXPECT_EQ(root.value(QStringLiteral("id")).toInteger(), 1);
    const QJsonArray versions = root.value(QStringLiteral("versions")).toArray();
    // Four versions: added, two changes, and the deletion.
    ASSERT_EQ(versions.size(), 4);
    const QJsonObject change = versions.at(1).toObject();
    EXPECT_EQ(change.value(QStringLiteral("kind")).toString(), QStringLiteral("changed"));
    EXPECT_EQ(change.value(QStringLiteral("lastActioned")).toString(), QStringLiteral("2024-03-10"));
    // The changes keep the plain output's order (Status, Progress, LastActioned), so index 1 is
    // Progress and index 2 is LastActioned.
    const QJsonObject progress = change.value(QStringLiteral("changes")).toArray().at(1).toObject();
    EXPECT_EQ(progress.value(QStringLiteral("field")).toString(), QStringLiteral("Progress"));
    EXPECT_EQ(progress.value(QStringLiteral("before")).toInteger(), 0);
    EXPECT_EQ(progress.value(QStringLiteral("after")).toInteger(), 40);
    const QJsonObject actioned = change.value(QStringLiteral("changes")).toArray().at(2).toObject();
    // The empty value before becomes JSON null, not an empty string.
    EXPECT_TRUE(actioned.value(QStringLiteral("before")).isNull());
    EXPECT_EQ(versions.at(3).toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("deleted"));

    // Errors: one line and status 1; a bad command line, status 2.
    const Result missing = run({ QStringLiteral("history"), list, QStringLiteral("9") });
    // A missing task is a failure of the command: status 1, one line on stderr and nothing on
    // stdout.
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, QStringLiteral("The list has no task with ID 9.\n"));
    EXPECT_TRUE(missing.out.isEmpty());
    // A non-numeric ID is a bad command line (status 2), while a list file that does not exist is
    // a failure of the command (status 1).
    EXPECT_EQ(run({ QStringLiteral("history"), list, QStringLiteral("x") }).code, 2);
    EXPECT_EQ(
        run({ QStringLiteral("history"), path(QStringLiteral("none.ql1")), QStringLiteral("1") }).code, 1);
}

} // namespace
