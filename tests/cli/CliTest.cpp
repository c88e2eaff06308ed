/*
 * Runs quillon-cli's commands in the test's own process through cli_test::run and checks their
 * exit code, stdout and stderr, except for report, which paints text and so runs as a separate
 * program. The lists come from writeSampleList and writeRecentStore, which build tables directly
 * with ClientTable, or from the new and generate commands. Most checks compare a command's dump
 * output with expected text built from taskFieldLines plus ROW, COUNT and AUTOINC lines. The exit
 * codes follow one scheme: 0 for success, 1 for a table or file error printed as a single line,
 * and 2 for a bad command line printed with the usage. Failing cases also check that the folder
 * and the list bytes stay unchanged, and that the current locale is en_US again after the run.
 */
#include "cli/Cli.h"
#include "CliRun.h"
#include "platform/Error.h"
#include "platform/SystemFormats.h"
#include "storage/ClientTable.h"
#include "storage/TaskSchema.h"

#include "FullFileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <gtest/gtest.h>

// Readable failure output for QString comparisons (found by argument-dependent lookup).
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using cli_test::Result;
using cli_test::run;

using ql::ClientTable;

// Returns an empty array for a file that is missing or cannot be opened, so a comparison against
// expected bytes simply fails.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes raw bytes with no table involved, so that tests can give the commands files the table
// format rejects. The file is closed when the QFile goes out of scope.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// QUILLON_TEST_DATA is a string literal, so it joins with "/" at compile time, and the name is
// appended at run time.
QString testData(const char *name)
{
    return QStringLiteral(QUILLON_TEST_DATA "/") + QString::fromLatin1(name);
}

// The IDs of the ROW lines of a dump, in order.
QList<int> rowIds(const QString &dump)
{
    // For "ROW\tID=5\tTask=..." section 1 is "ID=5" and mid(3) is "5". Rows without a leading ID
    // field, such as those of the recent store, are skipped.
    QList<int> ids;
    for (const QString &line : dump.split(u'\n')) {
        if (line.startsWith(QLatin1String("ROW\tID=")))
            ids.append(line.section(u'\t', 1, 1).mid(3).toInt());
    }
    return ids;
}

// The time is always midnight, so the dump shows the date alone, as in CreatedDate=2024-03-09.
void setDate(ClientTable &t, const char *field, int y, int m, int d)
{
    t.SetDateTime(QString::fromLatin1(field), QDateTime(QDate(y, m, d), QTime(0, 0)));
}

// Five tasks (4 was deleted) with one of each value kind, the characters the dump escapes, an
// edited and a deleted row, so the file holds row versions and a change log.
void writeSampleList(const QString &path)
{
    // The autoincrement gives the six appended rows IDs 1 to 6. Deleting row 4 then leaves COUNT 5
    // with IDs 1, 2, 3, 5, 6, and AUTOINC stays at 7.
    ClientTable t(QStringLiteral("cdsTasks"));
    ql::DefineTaskTable(t);
    t.CreateEmpty();
    // Opens a new row and sets the three text fields every task here has; the caller sets any
    // further fields and then posts the row.
    auto add = [&](const QString &task, const char *status, const char *priority) {
        t.AppendRow();
        t.SetText(QStringLiteral("Task"), task);
        t.SetText(QStringLiteral("Status"), QString::fromLatin1(status));
        t.SetText(QStringLiteral("Priority"), QString::fromLatin1(priority));
    };
    add(QStringLiteral("Buy milk"), "Not Started", "Normal");
    t.SetInteger(QStringLiteral("Progress"), 0);
    t.SetText(QStringLiteral("Difficulty"), QStringLiteral("Moderate"));
    setDate(t, "CreatedDate", 2024, 3, 9);
    t.SetBoolean(QStringLiteral("Bookmarked"), false);
    // An empty Category that is set explicitly appears in the dump as "Category=", while a field
    // never set, such as row 1's DueDate, is left out.
    t.SetText(QStringLiteral("Category"), QString());
    t.PostRow();

    // The backslash is doubled in the dump ("C:\\Temp"), while & passes through unchanged.
    add(QStringLiteral(R"(Pay R&D C:\Temp)"), "In progress", "Urgent");
    t.SetInteger(QStringLiteral("Progress"), 50);
    t.SetText(QStringLiteral("Difficulty"), QStringLiteral("Hard"));
    setDate(t, "CreatedDate", 2023, 12, 31);
    t.SetBoolean(QStringLiteral("Bookmarked"), true);
    setDate(t, "DueDate", 2024, 2, 29);
    // CR, LF and tab are dumped as the escapes \r, \n and \t, so each row stays on one line.
    t.SetText(QStringLiteral("Details"), QStringLiteral("line 1\r\nline\t2\n"));
    t.SetText(QStringLiteral("Category"), QStringLiteral("Work"));
    // 65535 is the largest value of the ui2 field Points.
    t.SetInteger(QStringLiteral("Points"), 65535);
    t.PostRow();

    // Non-ASCII text and markup characters appear verbatim in the dump.
    add(QString::fromUtf8("café <b> & 'x'"), "Not Started", "Low");
    t.SetInteger(QStringLiteral("Progress"), 0);
    t.SetText(QStringLiteral("Difficulty"), QStringLiteral("Easy"));
    setDate(t, "CreatedDate", 2024, 3, 9);
    t.SetText(QStringLiteral("Category"), QStringLiteral("Home"));
    t.PostRow();

    // Added only to be deleted below, so that the IDs have a gap and the file holds a deletion.
    add(QStringLiteral("to delete"), "Not Started", "Normal");
    t.PostRow();

    add(QStringLiteral("Zeta task"), "Complete", "High");
    t.SetText(QStringLiteral("Difficulty"), QStringLiteral("Easy"));
    setDate(t, "CreatedDate", 2020, 1, 1);
    t.SetText(QStringLiteral("Category"), QStringLiteral("Work"));
    t.PostRow();

    add(QStringLiteral("alpha task"), "Cancelled", "Normal");
    t.SetInteger(QStringLiteral("Progress"), 20);
    setDate(t, "CreatedDate", 2024, 3, 8);
    t.SetInteger(QStringLiteral("GroupNo"), 3);
    t.PostRow();

    // A failed ASSERT here returns from this helper only; the caller goes on with whatever was
    // written.
    ASSERT_TRUE(t.LocateRow(QStringLiteral("ID"), ql::Value::integer(4)));
    t.DeleteRow();
    ASSERT_TRUE(t.LocateRow(QStringLiteral("ID"), ql::Value::integer(1)));
    t.EditRow();
    t.SetText(QStringLiteral("Status"), QStringLiteral("Complete"));
    t.SetInteger(QStringLiteral("Progress"), 100);
    // The edit after posting gives row 1 a second version, which the change log records.
    setDate(t, "CompletedDate", 2024, 3, 10);
    t.PostRow();
    // Writing in XmlUtf8 keeps the change log with the rows.
    t.WriteToFile(path, ql::DataFormat::XmlUtf8);
}

// A recent-files store: no counter, a date-time field, the plain format.
void writeRecentStore(const QString &path)
{
    // Has no autoincrement field, so its dump has no AUTOINC line. With change logging off and the
    // plain Xml format, the Copy test can copy it back byte for byte with --plain.
    ClientTable t(QStringLiteral("cdsFiles"));
    ql::DefineRecentTable(t);
    t.CreateEmpty();
    t.SetChangeLogging(false);
    t.AppendRow();
    t.SetText(QStringLiteral("File"), QStringLiteral("/lists/Work.ql1"));
    // The 250 ms appear in the dump as "T14:05:07.250".
    t.SetDateTime(QStringLiteral("LastUsed"), QDateTime(QDate(2024, 3, 9), QTime(14, 5, 7, 250)));
    t.PostRow();
    t.AppendRow();
    t.SetText(QStringLiteral("File"), QString::fromUtf8("/lists/Été.ql1"));
    t.SetDateTime(QStringLiteral("LastUsed"), QDateTime(QDate(2024, 3, 10), QTime(0, 0)));
    t.PostRow();
    t.WriteToFile(path, ql::DataFormat::Xml);
}

// The FIELD lines of the task schema in field order, each with name, type and, for some, a size or
// an attribute. They open every expected dump of a task list.
const char taskFieldLines[] = "FIELD\tID\ti4\tAutoinc\n"
                              "FIELD\tTask\tstring\t255\n"
                              "FIELD\tStatus\tstring\t20\n"
                              "FIELD\tPriority\tstring\t20\n"
                              "FIELD\tProgress\ti4\n"
                              "FIELD\tDifficulty\tstring\t20\n"
                              "FIELD\tCreatedDate\tdate\n"
                              "FIELD\tCompletedDate\tdate\n"
                              "FIELD\tLastActioned\tdate\n"
                              "FIELD\tStartDate\tdate\n"
                              "FIELD\tTime\ti4\n"
                              "FIELD\tParentID\ti4\n"
                              "FIELD\tBookmarked\tboolean\n"
                              "FIELD\tAssignedTo\tstring\t30\n"
                              "FIELD\tDueDate\tdate\n"
                              "FIELD\tGroupNo\ti4\n"
                              "FIELD\tComments\tstring\t255\n"
                              "FIELD\tOwner\tstring\t30\n"
                              "FIELD\tDetails\tbin.hex\tText\n"
                              "FIELD\tCategory\tstring\t30\n"
                              "FIELD\tRelatedFile\tstring\t255\n"
                              "FIELD\tLinkedList\tstring\t255\n"
                              "FIELD\tProperties\tbin.hex\tText\n"
                              "FIELD\tPoints\tui2\n"
                              "FIELD\tURL\tstring\t255\n";

class Cli : public ::testing::Test
{
protected:
    // QTemporaryDir may fail to create its folder; the test then stops before any path is used.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Names are taken as UTF-8, so a test may also use names such as "--odd.ql1".
    QString path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    // Lists files only, hidden ones included, so any file a failed command leaves behind changes
    // the listing.
    QStringList folder() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir m_dir;
};

// The new list must match the bytes of the stored test file exactly; its dump is the schema, COUNT
// 0 and AUTOINC 1.
TEST_F(Cli, New_WritesTheEmptyTaskListAndDumpsItsSchema)
{
    const QString list = path("new.ql1");
    const Result made = run({ QStringLiteral("new"), list });
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    EXPECT_TRUE(made.out.isEmpty());
    EXPECT_EQ(readAll(list), readAll(testData("new-empty.ql1")));

    const Result dumped = run({ QStringLiteral("dump"), list });
    ASSERT_EQ(dumped.code, 0) << dumped.err.toStdString();
    EXPECT_EQ(dumped.out, QString::fromLatin1(taskFieldLines) + QStringLiteral("COUNT\t0\nAUTOINC\t1\n"));
    EXPECT_TRUE(dumped.err.isEmpty());
}

// Covers each value kind and escape through three files: a stored list, the sample list and the
// plain recent store.
TEST_F(Cli, Dump_WritesEveryValueKindEscaped)
{
    writeSampleList(path("sample.ql1"));
    writeRecentStore(path("Recent.XML"));
    struct Case
    {
        QString file;
        QString expected;
    };
    const Case cases[] = {
        { testData("one-task-completed.ql1"),
            QString::fromLatin1(taskFieldLines)
                + QStringLiteral(
                    "ROW\tID=1\tTask=Buy milk\tStatus=Complete\tPriority=Normal\tProgress=100"
                    "\tDifficulty=Moderate\tCreatedDate=2024-03-09\tCompletedDate=2024-03-10"
                    "\tLastActioned=2024-03-10\tTime=0\tBookmarked=FALSE\tAssignedTo=ann\tCategory=\n"
                    "COUNT\t1\nAUTOINC\t2\n") },
        { path("sample.ql1"),
            QString::fromLatin1(taskFieldLines)
                + QString::fromUtf8(
                    "ROW\tID=1\tTask=Buy "
                    "milk\tStatus=Complete\tPriority=Normal\tProgress=100\tDifficulty=Moderate"
                    "\tCreatedDate=2024-03-09\tCompletedDate=2024-03-10\tBookmarked=FALSE\tCategory=\n"
                    "ROW\tID=2\tTask=Pay R&D C:\\\\Temp\tStatus=In progress\tPriority=Urgent\tProgress=50"
                    "\tDifficulty=Hard\tCreatedDate=2023-12-31\tBookmarked=TRUE\tDueDate=2024-02-29"
                    "\tDetails=line 1\\r\\nline\\t2\\n\tCategory=Work\tPoints=65535\n"
                    "ROW\tID=3\tTask=café <b> & 'x'\tStatus=Not "
                    "Started\tPriority=Low\tProgress=0\tDifficulty=Easy"
                    "\tCreatedDate=2024-03-09\tCategory=Home\n"
                    "ROW\tID=5\tTask=Zeta task\tStatus=Complete\tPriority=High\tDifficulty=Easy"
                    "\tCreatedDate=2020-01-01\tCategory=Work\n"
                    "ROW\tID=6\tTask=alpha task\tStatus=Cancelled\tPriority=Normal\tProgress=20"
                    "\tCreatedDate=2024-03-08\tGroupNo=3\n"
                    "COUNT\t5\nAUTOINC\t7\n") },
        { path("Recent.XML"),
            QString::fromUtf8("FIELD\tFile\tstring\t255\nFIELD\tLastUsed\tdateTime\n"
                              "ROW\tFile=/lists/Work.ql1\tLastUsed=2024-03-09T14:05:07.250\n"
                              "ROW\tFile=/lists/Été.ql1\tLastUsed=2024-03-10T00:00:00.000\n"
                              "COUNT\t2\n") },
    };
    // Dumps every file with no options and compares the whole output, schema lines included.
    for (const Case &c : cases) {
        const Result r = run({ QStringLiteral("dump"), c.file });
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, c.expected) << c.file.toStdString();
    }
}

// The expected IDs follow the table's own index and filter rules.
TEST_F(Cli, Dump_AppliesIndexAndFilterAsTheTableDoes)
{
    const QString list = path("sample.ql1");
    writeSampleList(list);
    struct Case
    {
        QStringList options;
        QList<int> ids;
    };
    // Sorting by progress gives 100 (ID 1), 50 (2), 20 (6), 0 (3), then ID 5, which has no
    // Progress. Sorting by name gives alpha, Buy, café, Pay, Zeta, that is 6, 1, 3, 2, 5, whereas
    // code points would put "alpha" last. The combined case keeps 2, 6, 3 in progress order.
    const Case cases[] = {
        { {}, { 1, 2, 3, 5, 6 } },
        { { "--index", "cdsTasksIndexID" }, { 1, 2, 3, 5, 6 } },
        { { "--index", "cdsTasksProgress" }, { 1, 2, 6, 3, 5 } }, // highest first, no progress last
        { { "--index", "cdsTasksIndexTaskName" }, { 6, 1, 3, 2, 5 } }, // collation, not code points
        { { "--index=cdsTasksIndexTaskName" }, { 6, 1, 3, 2, 5 } },
        { { "--filter", "Status = 'Complete' " }, { 1, 5 } },
        { { "--filter", "Task LIKE '%task%'" }, { 5, 6 } },
        { { "--filter", "Priority = 'Normal' and Status <> 'Complete' " }, { 6 } },
        { { "--filter", "Bookmarked =True " }, { 2 } },
        { { "--index", "cdsTasksProgress", "--filter", "Status <> 'Complete' " }, { 2, 6, 3 } },
        { { "--filter", "Status = 'Nothing'" }, {} },
        // Date literals are read in the short date format of the chosen locale.
        { { "--locale", "de_DE", "--filter", "CreatedDate = '09.03.2024' " }, { 1, 3 } },
        { { "--locale", "en_US", "--filter", "CreatedDate = '3/9/2024' " }, { 1, 3 } },
        { { "--locale", "ja_JP", "--filter", "CreatedDate = '2024/03/09' " }, { 1, 3 } },
        { { "--locale", "C", "--filter", "CreatedDate = '3/9/2024' " }, { 1, 3 } },
    };
    // Each case runs on the same file, so a filter or index must not change the list.
    for (const Case &c : cases) {
        const Result r = run(QStringList { QStringLiteral("dump"), list } + c.options);
        ASSERT_EQ(r.code, 0) << c.options.join(u' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(rowIds(r.out), c.ids) << c.options.join(u' ').toStdString();
        // AUTOINC stays 7 for every filter, and COUNT is the number of rows shown.
        EXPECT_TRUE(r.out.endsWith(QStringLiteral("COUNT\t%1\nAUTOINC\t7\n").arg(c.ids.size())))
            << c.options.join(u' ').toStdString();
        // --locale holds for the run only.
        EXPECT_EQ(ql::SystemFormats::current().locale().name(), QStringLiteral("en_US"));
    }
}

// Generates three lists with 400 tasks each: two with seed 7, written in different option
// spellings, and one with seed 8.
TEST_F(Cli, Generate_IsDeterministicAndVaried)
{
    const int count = 400;
    const QString a = path("a.ql1");
    const QString b = path("b.ql1");
    const QString c = path("c.ql1");
    ASSERT_EQ(run({ QStringLiteral("generate"), a, QString::number(count), QStringLiteral("--seed"),
                      QStringLiteral("7") })
                  .code,
        0);
    ASSERT_EQ(
        run({ QStringLiteral("generate"), b, QString::number(count), QStringLiteral("--seed=7") }).code, 0);
    ASSERT_EQ(run({ QStringLiteral("generate"), c, QString::number(count), QStringLiteral("--seed"),
                      QStringLiteral("8") })
                  .code,
        0);
    // The same seed must give identical bytes whether written "--seed 7" or "--seed=7"; another
    // seed must give different bytes.
    EXPECT_EQ(readAll(a), readAll(b));
    EXPECT_NE(readAll(a), readAll(c));

    const Result r = run({ QStringLiteral("dump"), a });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Generated IDs run without gaps from 1 to count, with AUTOINC at count + 1, for example 401
    // for 400 tasks.
    QList<int> expectedIds;
    for (int id = 1; id <= count; ++id)
        expectedIds.append(id);
    EXPECT_EQ(rowIds(r.out), expectedIds);
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("COUNT\t%1\nAUTOINC\t%2\n").arg(count).arg(count + 1)));

    // With 400 tasks, every status, priority and difficulty word must appear at least once.
    for (const QString &word : ql::StatusWords())
        EXPECT_TRUE(r.out.contains(QStringLiteral("\tStatus=%1\t").arg(word))) << word.toStdString();
    for (const QString &word : ql::PriorityWords())
        EXPECT_TRUE(r.out.contains(QStringLiteral("\tPriority=%1\t").arg(word))) << word.toStdString();
    for (const QString &word : ql::DifficultyWords())
        EXPECT_TRUE(r.out.contains(QStringLiteral("\tDifficulty=%1\t").arg(word))) << word.toStdString();

    QStringList rows;
    for (const QString &line : r.out.split(u'\n')) {
        if (line.startsWith(QLatin1String("ROW\t")))
            rows.append(line);
    }
    auto rowsWith = [&](const QString &needle) {
        return std::count_if(
            rows.begin(), rows.end(), [&](const QString &row) { return row.contains(needle); });
    };
    // The needle is the escaped text backslash-r-backslash-n, meaning some Details hold line
    // breaks.
    EXPECT_GT(rowsWith(QStringLiteral("\\r\\n")), 0); // memos with line breaks
    EXPECT_GT(rowsWith(QStringLiteral("\tDueDate=")), 0);
    // Fewer than all rows carry DueDate, so some due dates are left null.
    EXPECT_LT(rowsWith(QStringLiteral("\tDueDate=")), count); // and without: nulls
    EXPECT_GT(rowsWith(QStringLiteral("\tCategory=")), 0);
    // At least one row holds a character above ASCII, which exercises UTF-8 writing.
    EXPECT_GT(std::count_if(rows.begin(), rows.end(),
                  [](const QString &row) {
                      return std::any_of(row.begin(), row.end(), [](QChar ch) { return ch.unicode() > 127; });
                  }),
        0);
    // Dates spread over several years.
    QSet<QString> years;
    // Takes the four characters after "\tCreatedDate=", which are the year of the date.
    for (const QString &row : rows)
        years.insert(row.section(QStringLiteral("\tCreatedDate="), 1).left(4));
    EXPECT_GE(years.size(), 8);

    // An empty list is a valid count too.
    ASSERT_EQ(run({ QStringLiteral("generate"), path("none.ql1"), QStringLiteral("0") }).code, 0);
    // A count of 0 gives the same dump as a list made by new.
    EXPECT_EQ(run({ QStringLiteral("dump"), path("none.ql1") }).out,
        QString::fromLatin1(taskFieldLines) + QStringLiteral("COUNT\t0\nAUTOINC\t1\n"));
}

// The generator's texts come from small pools; --distinct gives almost every task a text of its
// own, still the same for the same seed.
TEST_F(Cli, Generate_Distinct_GivesTasksTextsOfTheirOwn)
{
    // 5000 tasks are enough for the pooled texts to repeat.
    const int count = 5000;
    // Each call writes texts.ql1 again and returns the number of distinct Task values together
    // with the file's bytes.
    const auto distinctTexts = [&](const QStringList &options) {
        const QString list = path("texts.ql1");
        EXPECT_EQ(
            run(QStringList { QStringLiteral("generate"), list, QString::number(count) } + options).code, 0);
        const Result r = run({ QStringLiteral("dump"), list });
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        QSet<QString> texts;
        for (const QString &line : r.out.split(u'\n'))
            if (line.startsWith(QLatin1String("ROW\t")))
                texts.insert(line.section(QStringLiteral("\tTask="), 1).section(u'\t', 0, 0));
        return std::make_pair(int(texts.size()), readAll(list));
    };
    const auto pooled = distinctTexts({});
    const auto distinct = distinctTexts({ QStringLiteral("--distinct"), QStringLiteral("--seed=3") });
    // With 5000 tasks, pooled texts give fewer than 4500 distinct values, while --distinct gives
    // more than 4900.
    EXPECT_LT(pooled.first, count * 9 / 10);
    EXPECT_GT(distinct.first, count * 98 / 100);
    // The order of --seed=3 and --distinct must not change the generated bytes.
    EXPECT_EQ(
        distinctTexts({ QStringLiteral("--seed=3"), QStringLiteral("--distinct") }).second, distinct.second);
}

// Each file must survive a read and write through copy unchanged.
TEST_F(Cli, Copy_OfAWrittenFileGivesTheSameBytes)
{
    writeSampleList(path("sample.ql1"));
    writeRecentStore(path("Recent.XML"));
    ASSERT_EQ(run({ QStringLiteral("generate"), path("generated.ql1"), QStringLiteral("300") }).code, 0);
    struct Case
    {
        QString in;
        bool plain;
    };
    const Case cases[] = {
        { path("sample.ql1"), false },
        { path("generated.ql1"), false },
        { testData("one-task-completed.ql1"), false },
        { path("Recent.XML"), true },
    };
    for (const Case &c : cases) {
        const QString out = path("copy.out");
        QStringList args { QStringLiteral("copy"), c.in, out };
        // The recent store is in the plain format, so copying it needs --plain to give the same
        // bytes.
        if (c.plain)
            args.append(QStringLiteral("--plain"));
        const Result r = run(args);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(readAll(out), readAll(c.in)) << c.in.toStdString();
    }

    // The plain form of a list holds the same table.
    const Result r
        = run({ QStringLiteral("copy"), path("sample.ql1"), path("plain.xml"), QStringLiteral("--plain") });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The plain form starts with the XML declaration followed by the DATAPACKET element.
    EXPECT_TRUE(
        readAll(path("plain.xml")).startsWith("<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET"));
    // Both forms must dump the same rows, schema, count and autoincrement.
    EXPECT_EQ(run({ QStringLiteral("dump"), path("plain.xml") }).out,
        run({ QStringLiteral("dump"), path("sample.ql1") }).out);
}

TEST_F(Cli, TableError_PrintsTheMessageAloneAndExitsOne)
{
    const QString list = path("sample.ql1");
    writeSampleList(list);
    // Well-formed XML and a DATAPACKET, but with content the table does not accept.
    writeBytes(path("mismatch.ql1"),
        "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><FOO/></DATAPACKET>");

    // The table's own message for a filter that cannot be parsed, to be passed on verbatim.
    auto filterMessage = [&](const QString &expression) {
        // Runs the same filter on a ClientTable directly, so the expected message is the parser's
        // own and is not written out in this test. It returns "(no error)" when nothing is thrown,
        // which then cannot match.
        ClientTable t;
        t.ReadFromFile(list);
        t.SetFilter(expression);
        try {
            t.SetFiltered(true);
        } catch (const ql::Error &e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    };

    struct Case
    {
        QStringList args;
        QString message; // empty: any one-line message
    };
    // An empty message accepts any single line, as for a missing file or a missing folder, where
    // the text comes from the system.
    const Case cases[] = {
        { { "dump", path("missing.ql1") }, {} },
        { { "dump", path("mismatch.ql1") }, QStringLiteral("Mismatch in datapacket.") },
        { { "dump", list, "--filter", "Nope = 1" }, QStringLiteral("Field 'Nope' not found") },
        { { "dump", list, "--filter", "Status = " }, filterMessage(QStringLiteral("Status = ")) },
        { { "dump", list, "--filter", "Task = 'unterminated" },
            filterMessage(QStringLiteral("Task = 'unterminated")) },
        { { "dump", list, "--locale", "de_DE", "--filter", "CreatedDate = '3/9/2024'" },
            QStringLiteral("'3/9/2024' is not a valid date") },
        { { "dump", list, "--index", "bogus" }, QStringLiteral("Index 'bogus' not found") },
        { { "copy", path("missing.ql1"), path("out.ql1") }, {} },
        { { "copy", path("mismatch.ql1"), path("out.ql1") }, QStringLiteral("Mismatch in datapacket.") },
        { { "new", path("no folder/new.ql1") }, {} },
        { { "generate", path("no folder/gen.ql1"), "3" }, {} },
        { { "report", path("missing.ql1"), path("out.pdf") }, {} },
        { { "report", list, path("out.pdf"), "--filter", "Nope = 1" },
            QStringLiteral("Field 'Nope' not found") },
        { { "report", list, path("out.pdf"), "--index", "bogus" },
            QStringLiteral("Index 'bogus' not found") },
        // This program has no GUI application object, which laying out text needs.
        { { "report", list, path("out.pdf") },
            QStringLiteral("The report needs a graphical application object.") },
    };
    // Every case must exit 1 with nothing on stdout, exactly one newline-terminated line on
    // stderr, and no file added or removed.
    for (const Case &c : cases) {
        const QStringList before = folder();
        const Result r = run(c.args);
        const std::string what = c.args.join(u' ').toStdString();
        EXPECT_EQ(r.code, 1) << what;
        EXPECT_TRUE(r.out.isEmpty()) << what << ": " << r.out.toStdString();
        if (c.message.isEmpty()) {
            EXPECT_GT(r.err.size(), 1) << what;
            EXPECT_EQ(r.err.count(u'\n'), 1) << what << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.endsWith(u'\n')) << what;
        } else {
            EXPECT_EQ(r.err, c.message + u'\n') << what;
        }
        EXPECT_EQ(folder(), before) << what; // nothing written
        // Also holds when the run failed after switching to de_DE.
        EXPECT_EQ(ql::SystemFormats::current().locale().name(), QStringLiteral("en_US")) << what;
    }
}

// Copying, creating or generating onto a disk without room fails with exit status 1 and leaves the
// list there byte for byte, for a small list as well as a large one.
TEST_F(Cli, FullDisk_WritesFailAndKeepTheOldList)
{
    // The helper provides a file system that can be filled; when it cannot be set up, problem()
    // explains why and the test is skipped.
    testing_fs::FullFileSystem disk;
    if (!disk.problem().isEmpty())
        GTEST_SKIP() << qPrintable(disk.problem());
    writeSampleList(path("small.ql1"));
    // The small list and the 200-task list let each copy fail with writes of different sizes.
    ASSERT_EQ(run({ QStringLiteral("generate"), path("large.ql1"), QStringLiteral("200") }).code, 0);
    const QString target = disk.filePath(QStringLiteral("list.ql1"));
    // The target is written before the disk is filled, so its bytes are what every failing command
    // must keep.
    ASSERT_EQ(run({ QStringLiteral("new"), target }).code, 0);
    const QByteArray old = readAll(target);
    // Leaves no free space at all, so even the empty list of new cannot be written.
    ASSERT_TRUE(disk.fillLeaving(0));

    const QStringList commands[] = {
        { QStringLiteral("copy"), path("small.ql1"), target },
        { QStringLiteral("copy"), path("large.ql1"), target },
        { QStringLiteral("new"), target },
        { QStringLiteral("generate"), target, QStringLiteral("3") },
    };
    for (const QStringList &args : commands) {
        const Result r = run(args);
        EXPECT_EQ(r.code, 1) << args.join(u' ').toStdString();
        EXPECT_EQ(r.err,
            QStringLiteral(
                "Error writing file \"%1\". The disk is full (no space left on device); the previous "
                "file was kept unchanged.\n")
                .arg(target));
        EXPECT_EQ(readAll(target), old);
        // The list left behind must still be readable, not only equal in bytes.
        EXPECT_EQ(run({ QStringLiteral("dump"), target }).code, 0);
    }
}

// add and do change a list exactly as the window's quick add and task commands do, and save it.
TEST_F(Cli, TaskCommands_ChangeTheTaskAsTheWindowDoes)
{
    // A fresh empty list; add gives its single task ID 1.
    const QString list = path("plan.ql1");
    ASSERT_EQ(run({ "new", list }).code, 0);
    // Returns the fields of the first ROW line with "ROW\t" removed, or an empty list when there
    // is none.
    auto row = [&] {
        const QString dump = run({ "dump", list }).out;
        for (const QString &line : dump.split(u'\n'))
            if (line.startsWith(QLatin1String("ROW\t")))
                return line.mid(4).split(u'\t');
        return QStringList();
    };
    // The surrounding spaces of "  Buy milk " are dropped, so the stored task is "Buy milk".
    const Result added = run({ "add", list, "  Buy milk ", "--today", "2024-03-09", "--assigned-to", "alice",
        "--category", "Home" });
    ASSERT_EQ(added.code, 0) << added.err.toStdString();
    EXPECT_EQ(row(),
        QStringList({ "ID=1", "Task=Buy milk", "Status=Not Started", "Priority=Normal", "Progress=0",
            "Difficulty=Moderate", "CreatedDate=2024-03-09", "Time=0", "Bookmarked=FALSE", "AssignedTo=alice",
            "Category=Home" }));

    struct Step
    {
        QStringList args;
        QStringList changed; // the fields the step must show afterwards
    };
    // The steps depend on their order. For example, the second start keeps Progress 40 but moves
    // StartDate to 2024-03-12, and progress 100 after complete sets "In progress" while
    // CompletedDate stays 2024-03-14. date due, which has no --today, leaves LastActioned at
    // 2024-03-15 from the step before.
    const Step steps[] = {
        { { "start", "--today", "2024-03-10" },
            { "Status=In progress", "Progress=1", "LastActioned=2024-03-10", "StartDate=2024-03-10" } },
        { { "progress", "40", "--today", "2024-03-11" }, { "Progress=40", "LastActioned=2024-03-11" } },
        { { "start", "--today", "2024-03-12" }, { "Progress=40", "StartDate=2024-03-12" } },
        { { "pause", "--today", "2024-03-13" },
            { "Status=Paused", "Priority=Low", "LastActioned=2024-03-13" } },
        { { "complete", "--today", "2024-03-14" },
            { "Status=Complete", "Progress=100", "CompletedDate=2024-03-14", "Priority=Low" } },
        { { "progress", "100", "--today", "2024-03-15" },
            { "Status=In progress", "CompletedDate=2024-03-14" } },
        { { "date", "due", "2024-04-01" }, { "DueDate=2024-04-01", "LastActioned=2024-03-15" } },
        { { "cancel", "--today", "2024-03-16" }, { "Status=Cancelled", "Priority=Low" } },
        { { "bookmark", "--today", "2024-03-17" }, { "Bookmarked=TRUE", "LastActioned=2024-03-17" } },
        { { "actioned", "--today", "2024-03-18" }, { "LastActioned=2024-03-18", "Bookmarked=TRUE" } },
    };
    // Each step must print nothing on stderr that fails the run, and must show its fields in the
    // dump afterwards.
    for (const Step &step : steps) {
        const QStringList args = QStringList { "do", list, "1" } + step.args;
        SCOPED_TRACE(args.join(u' ').toStdString());
        const Result r = run(args);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QStringList fields = row();
        for (const QString &field : step.changed)
            EXPECT_TRUE(fields.contains(field))
                << field.toStdString() << " in " << fields.join(u' ').toStdString();
    }
    // Every command stored a new version of the task, as the window does.
    ClientTable stored;
    stored.ReadFromFile(list);
    // One log entry for the add plus one per step, 11 in all.
    EXPECT_EQ(stored.ChangeLog().size(), 1u + std::size(steps));

    const QByteArray before = readAll(list);
    struct Refused
    {
        QStringList args;
        int code;
        QString err; // empty: the usage
    };
    // An unknown ID is an error of the list and exits 1; a bad word, a missing or non-numeric
    // progress, the date 2024-02-30, an unknown date kind, a non-numeric ID, a blank text or a bad
    // --today are command-line errors and exit 2.
    const Refused refused[] = {
        { { "do", list, "7", "start" }, 1, QStringLiteral("The list has no task with ID 7.\n") },
        { { "do", list, "1", "fly" }, 2, {} },
        { { "do", list, "1", "progress" }, 2, {} },
        { { "do", list, "1", "progress", "lots" }, 2, {} },
        { { "do", list, "1", "date", "due", "2024-02-30" }, 2, {} },
        { { "do", list, "1", "date", "someday", "2024-02-03" }, 2, {} },
        { { "do", list, "x", "start" }, 2, {} },
        { { "add", list, "   " }, 2, {} },
        { { "add", list, "task", "--today", "yesterday" }, 2, {} },
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.args.join(u' ').toStdString());
        const Result result = run(r.args);
        EXPECT_EQ(result.code, r.code);
        if (!r.err.isEmpty()) {
            EXPECT_EQ(result.err, r.err);
        }
        // The list's bytes must stay the same for every refused command.
        EXPECT_EQ(readAll(list), before);
    }

    // Deleting the only task leaves COUNT 0.
    ASSERT_EQ(run({ "do", list, "1", "delete" }).code, 0);
    EXPECT_TRUE(run({ "dump", list }).out.contains(QLatin1String("COUNT\t0\n")));
}

// add takes the words of the grid's pick lists, in any case, and stores them as the lists spell
// them; any other word is refused with the words it may be, and the list is left as it was.
TEST_F(Cli, Add_PriorityAndDifficulty_OnlyTheWordsOfThePickLists)
{
    const QString list = path("plan.ql1");
    ASSERT_EQ(run({ "new", list }).code, 0);
    const struct
    {
        const char *option;
        const char *given;
        const char *stored; // nullptr: refused
    } cases[] = {
        { "--priority", "urgent", "Priority=Urgent" },
        { "--priority", "HIGH", "Priority=High" },
        { "--priority", "Bogus", nullptr },
        { "--priority", "Urgent!", nullptr },
        { "--priority", "", nullptr },
        { "--difficulty", "moderate", "Difficulty=Moderate" },
        { "--difficulty", "hard", "Difficulty=Hard" },
        { "--difficulty", "hardest", nullptr },
        { "--difficulty", "Normal", nullptr },
    };
    // Successful cases keep adding tasks to the same list, so each refused case compares against
    // the list as it stands at that point.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.given);
        const QByteArray before = readAll(list);
        const Result r
            = run({ "add", list, "task", QString::fromLatin1(c.option), QString::fromLatin1(c.given) });
        if (!c.stored) {
            EXPECT_EQ(r.code, 2);
            // The allowed words are listed in pick-list order, for example "Normal, Urgent, High,
            // Low".
            const QString words = QString::fromLatin1(c.option) == QLatin1String("--priority")
                ? QStringLiteral("Normal, Urgent, High, Low")
                : QStringLiteral("Easy, Moderate, Hard");
            // Only the start is checked, since the usage may follow the message.
            EXPECT_TRUE(r.err.startsWith(
                QStringLiteral("quillon-cli: %1 must be one of %2, not '%3'\n")
                    .arg(QString::fromLatin1(c.option), words, QString::fromLatin1(c.given))))
                << r.err.toStdString();
            EXPECT_EQ(readAll(list), before);
            continue;
        }
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        // The dump is sorted by ID by default, so the last ROW line is the task just added.
        const QStringList rows = run({ "dump", list }).out.split(u'\n').filter(QStringLiteral("ROW\t"));
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_TRUE(rows.last().split(u'\t').contains(QString::fromLatin1(c.stored)))
            << rows.last().toStdString();
    }
}

TEST_F(Cli, BadCommandLine_PrintsUsageAndExitsTwo)
{
    const QString list = path("sample.ql1");
    writeSampleList(list);
    const QString out = path("out.ql1");
    // The cases include a missing file argument, an extra argument, unknown options, --plain where
    // it does not apply, --plain=yes where it takes no value, a repeated --index, and non-numeric
    // or negative counts and seeds.
    const QList<QStringList> cases = {
        {},
        { "frobnicate", list },
        { "dump" },
        { "dump", list, list },
        { "dump", list, "--filter" },
        { "dump", list, "--bogus" },
        { "dump", list, "--plain" },
        { "dump", list, "--locale", "xx_nowhere" },
        { "dump", list, "--index", "cdsTasksIndexID", "--index", "cdsTasksProgress" },
        { "copy", list },
        { "copy", list, out, "--plain=yes" },
        { "new" },
        { "new", out, "--plain" },
        { "generate", out },
        { "generate", out, "ten" },
        { "generate", out, "-1" },
        { "generate", out, "5", "--seed", "abc" },
        { "generate", out, "5", "--seed", "-3" },
        { "report", list },
        { "report", list, out, "--plain" },
    };
    for (const QStringList &args : cases) {
        const QStringList before = folder();
        const Result r = run(args);
        const std::string what = args.join(u' ').toStdString();
        EXPECT_EQ(r.code, 2) << what;
        EXPECT_TRUE(r.out.isEmpty()) << what;
        EXPECT_TRUE(r.err.startsWith(QLatin1String("quillon-cli: "))) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("\nUsage:\n  quillon-cli dump FILE"))) << what;
        // A usage error must not create or remove any file, for example out.ql1.
        EXPECT_EQ(folder(), before) << what;
    }

    // --help is not an error: it exits 0 and prints the usage on stdout.
    const Result help = run({ QStringLiteral("--help") });
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith(QLatin1String("Usage:\n")));
    EXPECT_TRUE(help.err.isEmpty());

    // "--" ends the options, so a file name may begin with dashes.
    const QString dashed = path("--odd.ql1");
    // Without "--", "--odd.ql1" would be read as an unknown option.
    EXPECT_EQ(run({ QStringLiteral("new"), QStringLiteral("--"), dashed }).code, 0);
    EXPECT_TRUE(QFile::exists(dashed));
}

// report paints text, so it runs as its own program: quillon-cli beside this test program's
// folder, started without a display and without a platform named, as a script on a server would.
TEST_F(Cli, Report_WritesThePdfOfTheListsViewWithoutADisplay)
{
    // The program is looked up relative to the test program's own folder, in ../src.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/quillon-cli");
    ASSERT_TRUE(QFile::exists(program)) << "build quillon-cli first: " << program.toStdString();
    const QString list = path("Plan.2024.ql1");
    writeSampleList(list);
    const QString pdf = path("plan.pdf");

    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing the display variables and the platform name means the report has to manage without
    // a display.
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(name));
    cli.setProcessEnvironment(environment);
    cli.start(program,
        { QStringLiteral("report"), list, pdf, QStringLiteral("--index"),
            QStringLiteral("cdsTasksIndexTaskName"), QStringLiteral("--filter=Status <> 'Complete'"),
            QStringLiteral("--locale"), QStringLiteral("de_DE") });
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_TRUE(cli.readAllStandardOutput().isEmpty());

    // pdftotext with -layout keeps the columns and writes to stdout ("-"), ending each page with a
    // form feed.
    QProcess text;
    text.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    ASSERT_TRUE(text.waitForFinished(30000));
    ASSERT_EQ(text.exitCode(), 0) << text.readAllStandardError().toStdString();
    const QString pages = QString::fromUtf8(text.readAllStandardOutput());
    // The pages must hold exactly one form feed, that is, a single page.
    EXPECT_EQ(pages.count(u'\f'), 1) << pages.toStdString(); // one page
    // The file's name as its tab shows it, the captions, then the view's rows in its order with the
    // dates of the chosen locale.
    const QRegularExpression expected(QString::fromUtf8(
        "^ *Plan\\.2024\\n+"
        " *ID +Task +Status .* Comments\\n+"
        " *6 +alpha task +Cancelled +Normal +20 +08\\.03\\.2024\\n+"
        " *3 +café <b> & 'x' +Not Started +Easy +Low +0 +Home +09\\.03\\.2024\\n+"
        " *2 +Pay R&D C:\\\\Temp +In progress +Hard +Urgent +50 +Work +31\\.12\\.2023 +29\\.02\\.2024\\n+"
        "\\f$"));
    // The filter drops the completed rows 1 and 5, and name order gives 6, 3, 2. Dates appear in
    // de_DE form, for example 08.03.2024.
    EXPECT_TRUE(expected.match(pages).hasMatch()) << pages.toStdString();
}

} // namespace
