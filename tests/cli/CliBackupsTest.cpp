// quillon-cli keeps the version of a list that a command replaces, and lists what it kept.
#include "CliRun.h"
#include "cli/Cli.h"
#include "storage/ListBackups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

using cli_test::Result;
using cli_test::run;

// quillon-cli as a process of its own, with its data folder (XDG_DATA_HOME) at `dataHome`.
Result runProgram(const QStringList &args, const QString &dataHome)
{
    // Sets XDG_DATA_HOME in the child's environment, so that the child keeps its backups under
    // dataHome.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUILLON_CLI), args);
    Result result;
    // A child that fails to finish within 60 s or does not exit normally returns a Result with
    // code -1, so every check for code 0 fails and no partial output is read.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.code = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// A missing or unreadable file gives an empty array; the tests compare it against expected bytes.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CliBackups : public ::testing::Test
{
protected:
    // Points the in-process backups at a folder inside the temporary directory, and TearDown calls
    // reset to match.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ql::ListBackups::setFolder(path(QStringLiteral("backups")));
    }
    void TearDown() override { ql::ListBackups::reset(); }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // A list of one task (ID 1).
    QString makeList(const QString &name)
    {
        const QString list = path(name);
        EXPECT_EQ(run({ "new", list }).code, 0);
        EXPECT_EQ(run({ "add", list, "Buy milk", "--today", "2026-12-12" }).code, 0);
        return list;
    }
    // Returns the backup contents in the order ListBackups::of gives, newest first, as the second
    // test asserts.
    static QList<QByteArray> kept(const QString &list)
    {
        QList<QByteArray> contents;
        for (const ql::ListBackup &backup : ql::ListBackups::of(list))
            contents << readAll(backup.path);
        return contents;
    }

    QTemporaryDir m_dir;
};

TEST_F(CliBackups, EveryCommandThatReplacesAListKeepsItsBytesFirst)
{
    // Other gets a second task, so copying it over a one-task list changes that list's bytes.
    const QString other = makeList(QStringLiteral("Other.ql1"));
    ASSERT_EQ(run({ "add", other, "Water plants" }).code, 0);
    const struct
    {
        const char *what;
        QStringList args; // "LIST" stands for the list
    } commands[] = {
        { "add", { "add", "LIST", "Call Ann" } },
        { "do", { "do", "LIST", "1", "complete" } },
        { "copy over it", { "copy", other, "LIST" } },
        { "generate over it", { "generate", "LIST", "3" } },
        { "new over it", { "new", "LIST" } },
    };
    for (const auto &command : commands) {
        SCOPED_TRACE(command.what);
        // One list per command, for example "copy over it.ql1", so backups made for one case do
        // not appear in another's.
        const QString list = makeList(QStringLiteral("%1.ql1").arg(QString::fromLatin1(command.what)));
        const QByteArray before = readAll(list);
        // Holds the backup made by makeList's own add; the command must put exactly one new backup
        // in front of it.
        const QList<QByteArray> earlier = kept(list);
        QStringList args = command.args;
        // "LIST" appears only as a whole argument, so replacing it as a substring replaces just
        // that argument.
        args.replaceInStrings(QStringLiteral("LIST"), list);
        const Result result = run(args);
        EXPECT_EQ(result.code, 0) << result.err.toStdString();
        EXPECT_EQ(result.err, QString());
        // The list must really change, otherwise the backup would be indistinguishable from a copy
        // of the current file.
        EXPECT_NE(readAll(list), before);
        // For add this means [bytes before add, empty list from new].
        EXPECT_EQ(kept(list), QList<QByteArray>({ before }) + earlier);
    }

    // A command that creates its list has nothing to keep.
    const QString created = path(QStringLiteral("created.ql1"));
    for (const QStringList &args : { QStringList { "new", created }, QStringList { "generate", created, "2" },
             QStringList { "copy", other, created } }) {
        // Removes the file from the previous round, so that each command really creates it.
        ASSERT_TRUE(!QFileInfo::exists(created) || QFile::remove(created));
        EXPECT_EQ(run(args).code, 0);
        EXPECT_TRUE(ql::ListBackups::of(created).isEmpty()) << args.first().toStdString();
    }
}

TEST_F(CliBackups, AddTwiceKeepsBothEarlierVersionsAndBackupsListsThemNewestFirst)
{
    const QString list = makeList(QStringLiteral("Plan.ql1"));
    // Plan2.ql1 has a name that starts like Plan.ql1, and its own backup must not count among
    // Plan's three.
    const QString sameName = makeList(QStringLiteral("Plan2.ql1"));
    const QByteArray first = readAll(list);
    ASSERT_EQ(run({ "add", list, "Call Ann" }).code, 0);
    const QByteArray second = readAll(list);
    ASSERT_EQ(run({ "add", list, "Write report" }).code, 0);

    // Three backups: the empty list that makeList's add replaced, then first, then second; newest
    // first means second, first, empty.
    const QList<ql::ListBackup> backups = ql::ListBackups::of(list);
    // makeList's own add replaced the new, empty list once too.
    ASSERT_EQ(backups.size(), 3);
    EXPECT_EQ(readAll(backups.at(0).path), second);
    EXPECT_EQ(readAll(backups.at(1).path), first);

    // Prints one line per backup, with four tab-separated fields: time, task count, size in bytes
    // and path.
    const Result listed = run({ "backups", list });
    ASSERT_EQ(listed.code, 0) << listed.err.toStdString();
    const QStringList lines = listed.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    // Newest first: the backup taken before "Write report" holds 2 tasks, then 1, then the empty
    // list.
    const int tasks[] = { 2, 1, 0 };
    for (int i = 0; i < 3; ++i) {
        const QStringList fields = lines.at(i).split(u'\t');
        ASSERT_EQ(fields.size(), 4) << lines.at(i).toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)"))
                        .match(fields.at(0))
                        .hasMatch())
            << fields.at(0).toStdString();
        // The printed time has second precision and must equal the backup's time in that format.
        EXPECT_EQ(fields.at(0), backups.at(i).time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        EXPECT_EQ(fields.at(1), QString::number(tasks[i]));
        EXPECT_EQ(fields.at(2), QString::number(QFileInfo(backups.at(i).path).size()));
        EXPECT_EQ(fields.at(3), backups.at(i).path);
    }

    // A list without backups: nothing, and success.
    const Result none = run({ "backups", path(QStringLiteral("Never.ql1")) });
    // A list that was never written has no backups, and the command still succeeds silently.
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out, QString());
    EXPECT_EQ(none.err, QString());
    // Without a list argument, backups is a usage error and exits 2.
    EXPECT_EQ(run({ "backups" }).code, 2);
}

// The program itself: its backups are in the data folder it shares with the window, and a backup
// that cannot be written costs one line on stderr and nothing else.
TEST_F(CliBackups, ProgramKeepsBackupsInTheSharedDataFolderAndWarnsWhenItCannot)
{
    const QString dataHome = path(QStringLiteral("data"));
    const QString list = path(QStringLiteral("Plan.ql1"));
    ASSERT_EQ(runProgram({ "new", list }, dataHome).code, 0);
    // The bytes after new are what the following add must keep.
    const QByteArray empty = readAll(list);
    const Result added = runProgram({ "add", list, "Buy milk" }, dataHome);
    ASSERT_EQ(added.code, 0) << added.err.toStdString();
    EXPECT_EQ(added.err, QString());

    const Result listed = runProgram({ "backups", list }, dataHome);
    ASSERT_EQ(listed.code, 0);
    // trimmed drops the final newline; with a single backup, there is a single line of four
    // fields.
    const QStringList fields = listed.out.trimmed().split(u'\t');
    ASSERT_EQ(fields.size(), 4) << listed.out.toStdString();
    // Only the start of the backup name is checked: the list's file name followed by a space,
    // under the shared data folder.
    EXPECT_TRUE(fields.at(3).startsWith(dataHome + QStringLiteral("/Quillon/backups/Plan.ql1 ")))
        << fields.at(3).toStdString();
    EXPECT_EQ(readAll(fields.at(3)), empty);

    // A data folder under a regular file cannot be made.
    QFile blocker(path(QStringLiteral("blocker")));
    // An empty regular file; using blocker/data as the data home means that no folder can be made
    // there.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray before = readAll(list);
    const Result warned
        = runProgram({ "add", list, "Call Ann" }, blocker.fileName() + QStringLiteral("/data"));
    EXPECT_EQ(warned.code, 0);
    // The add still changes the list even though no backup could be written.
    EXPECT_NE(readAll(list), before);
    const QStringList lines = warned.err.split(u'\n', Qt::SkipEmptyParts);
    // The warning must be the only line on stderr, naming the list whose backup failed.
    ASSERT_EQ(lines.size(), 1) << warned.err.toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("quillon-cli: no backup of \"%1\": ").arg(list)))
        << lines.first().toStdString();
}

} // namespace
