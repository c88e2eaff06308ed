// The backups kept before a save replaces a list: what is kept under the limits, how they are
// named and ordered, lists of one name in two folders, and a folder that cannot be written.
#include "storage/ListBackups.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileLock.h"
#include "platform/FileWriter.h"
#include "storage/ClientTable.h"
#include "storage/TaskSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace ql;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ListBackupsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ListBackups::setFolder(m_dir.filePath(QStringLiteral("backups")));
        Clock::set(m_start);
    }
    void TearDown() override
    {
        ListBackups::reset();
        Clock::reset();
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Saves `bytes` over the list at `list` as a writer does: under its lock, the backup first. The
    // clock moves on a second per save unless `sameSecond`.
    QString save(const QString &list, const QByteArray &bytes, bool sameSecond = false)
    {
        if (!sameSecond)
            m_start = m_start.addSecs(1);
        Clock::set(m_start);
        QString problem;
        updateLockedFile(list, [&](FileLock &lock) {
            problem = ListBackups::keepBeforeReplacing(lock);
            return std::optional<QByteArray>(bytes);
        });
        return problem;
    }

    // The contents of the backups of `list`, newest first.
    static QList<QByteArray> kept(const QString &list)
    {
        QList<QByteArray> contents;
        for (const ListBackup &backup : ListBackups::of(list))
            contents << readAll(backup.path);
        return contents;
    }

    QTemporaryDir m_dir;
    QDateTime m_start { QDate(2026, 12, 12), QTime(13, 45, 0) };
};

// Version i of a list: `size` bytes, starting with its number.
QByteArray version(int i, int size = 8)
{
    QByteArray bytes = QByteArray::number(i) + ' ';
    bytes.append(QByteArray(qMax(0, size - int(bytes.size())), 'x'));
    return bytes;
}

TEST_F(ListBackupsTest, KeepsTheNewestVersionsWithinCountAndSize)
{
    struct Case
    {
        const char *what;
        int maxCount;
        qint64 maxBytes;
        QList<int> sizes; // of the versions written, in order; the last one stays the list
        QList<int> kept; // the versions kept as backups, newest first
    };
    const Case cases[] = {
        { "eleven saves keep ten", 10, 1 << 20, QList<int>(12, 8), { 10, 9, 8, 7, 6, 5, 4, 3, 2, 1 } },
        { "the size limit drops the oldest", 10, 30, { 10, 10, 10, 10, 10 }, { 3, 2, 1 } },
        { "a size that just fits", 10, 20, { 10, 10, 10, 10 }, { 2, 1 } },
        { "one backup over the limit is kept alone", 10, 30, { 10, 10, 50, 10 }, { 2 } },
        { "a large old one goes, the small new ones stay", 10, 30, { 50, 10, 10, 10 }, { 2, 1 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString list = path(QStringLiteral("%1/Plan.ql1").arg(&c - cases));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(list).path()));
        ListBackups::setLimits(c.maxCount, c.maxBytes);
        for (int i = 0; i < c.sizes.size(); ++i)
            EXPECT_EQ(save(list, version(i, c.sizes.at(i))), QString());
        QList<QByteArray> expected;
        for (int i : c.kept)
            expected << version(i, c.sizes.at(i));
        EXPECT_EQ(kept(list), expected);
        EXPECT_EQ(readAll(list), version(int(c.sizes.size()) - 1, c.sizes.last()));
    }
}

TEST_F(ListBackupsTest, NamesSayTheListAndTheMomentAndKeepTheirOrderWithinASecond)
{
    const QString list = path(QStringLiteral("Plan.ql1"));
    save(list, "first");
    save(list, "second");
    save(list, "third", true);
    save(list, "fourth", true);

    const QList<ListBackup> backups = ListBackups::of(list);
    ASSERT_EQ(backups.size(), 3);
    QStringList names;
    for (const ListBackup &backup : backups)
        names << QFileInfo(backup.path).fileName();
    EXPECT_EQ(names,
        QStringList({ "Plan.ql1 2026-12-12 13.45.02 (3).ql1", "Plan.ql1 2026-12-12 13.45.02 (2).ql1",
            "Plan.ql1 2026-12-12 13.45.02.ql1" }));
    EXPECT_EQ(kept(list), QList<QByteArray>({ "third", "second", "first" }));
    EXPECT_EQ(backups.first().time, QDateTime(QDate(2026, 12, 12), QTime(13, 45, 2)));
    EXPECT_EQ(backups.first().size, 5);
    EXPECT_EQ(QFileInfo(backups.first().path).path(), ListBackups::listFolder(list));
}

TEST_F(ListBackupsTest, ListsOfOneNameInTwoFoldersKeepTheirOwnBackups)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("home"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("work"))));
    const QString home = path(QStringLiteral("home/Plan.ql1"));
    const QString work = path(QStringLiteral("work/Plan.ql1"));
    save(home, "home 1");
    save(work, "work 1");
    save(home, "home 2");
    save(work, "work 2");
    // Reached through a link, a list is the same list.
    ASSERT_TRUE(QFile::link(home, path(QStringLiteral("link.ql1"))));
    save(path(QStringLiteral("link.ql1")), "home 3");

    EXPECT_EQ(kept(home), QList<QByteArray>({ "home 2", "home 1" }));
    EXPECT_EQ(kept(work), QList<QByteArray>({ "work 1" }));
    EXPECT_NE(ListBackups::listFolder(home), ListBackups::listFolder(work));
    for (const QString &list : { home, work }) {
        const QString pathFile = QDir(ListBackups::listFolder(list))
                                     .filePath(QString::fromLatin1(ListBackups::ListPathFileName));
        EXPECT_EQ(readAll(pathFile), QFile::encodeName(QFileInfo(list).canonicalFilePath()) + '\n');
    }
}

// A writer holds the version it replaces and copies it after its save: the copy has the replaced
// bytes, not the new ones, and holding it does not keep the list's lock from the next writer.
TEST_F(ListBackupsTest, AHeldVersionIsKeptAfterTheSaveThatReplacedIt)
{
    const QString list = path(QStringLiteral("Plan.ql1"));
    save(list, version(1));
    std::optional<ql::HeldVersion> held;
    {
        ql::FileLock lock(list);
        held = ListBackups::hold(lock);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->size(), version(1).size());
        lock.write(version(2));
    }
    // Another writer takes the lock at once (in a thread of its own, so that a lock kept by the
    // held file would fail the test instead of stopping it).
    std::promise<void> locked;
    std::thread([&locked, list] {
        ql::FileLock next(list);
        locked.set_value();
    }).detach();
    EXPECT_EQ(locked.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    EXPECT_TRUE(kept(list).isEmpty());
    const ListBackup backup = held->keep();
    EXPECT_EQ(readAll(backup.path), version(1));
    EXPECT_EQ(readAll(list), version(2));
    EXPECT_EQ(kept(list), QList<QByteArray> { version(1) });
}

TEST_F(ListBackupsTest, NothingIsKeptOfAMissingOrEmptyList)
{
    const QString list = path(QStringLiteral("Plan.ql1"));
    save(list, ""); // creates the list, empty
    save(list, "tasks"); // replaces an empty list
    EXPECT_TRUE(kept(list).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(ListBackups::listFolder(list)));
    EXPECT_TRUE(ListBackups::of(path(QStringLiteral("Never.ql1"))).isEmpty());
}

TEST_F(ListBackupsTest, ABackupThatCannotBeWrittenSaysWhyAndTheSaveGoesOn)
{
    const QString list = path(QStringLiteral("Plan.ql1"));
    save(list, "old");

    // A folder under a regular file cannot be made, even by root.
    const QString blocker = path(QStringLiteral("blocker"));
    writeFileAtomically(blocker, QByteArray("a file"));
    ListBackups::setFolder(blocker + QStringLiteral("/backups"));
    const QString folderProblem = save(list, "new");
    EXPECT_TRUE(folderProblem.startsWith(QStringLiteral("Cannot create the folder \"")))
        << folderProblem.toStdString();
    EXPECT_EQ(readAll(list), "new");

    // The disk fills up while the backup is written: the half-written backup is gone and the list
    // is written all the same (the fault is taken off before the save's own write).
    ListBackups::setFolder(path(QStringLiteral("backups")));
    QString diskProblem;
    updateLockedFile(list, [&](FileLock &lock) {
        FileFaults::inject(FileFault::FailsHalfway);
        diskProblem = ListBackups::keepBeforeReplacing(lock);
        FileFaults::clear();
        return std::optional<QByteArray>("newer");
    });
    EXPECT_NE(diskProblem, QString());
    EXPECT_EQ(readAll(list), "newer");
    EXPECT_TRUE(kept(list).isEmpty());
    EXPECT_EQ(QDir(ListBackups::listFolder(list))
                  .entryList({ QStringLiteral("Plan.ql1 *") }, QDir::Files | QDir::Hidden),
        QStringList());
    EXPECT_THROW(
        {
            FileLock lock(list);
            FileFaults::inject(FileFault::CannotCreate);
            const auto clear = qScopeGuard([] { FileFaults::clear(); });
            ListBackups::keep(lock);
        },
        Error);
}

TEST_F(ListBackupsTest, TaskCountLeavesOutDeletedTasks)
{
    ClientTable table;
    DefineTaskTable(table);
    table.CreateEmpty();
    for (const char *text : { "one", "two", "three" }) {
        table.AppendRow();
        table.SetText(QStringLiteral("Task"), QString::fromLatin1(text));
        table.PostRow();
    }
    table.MoveFirst();
    table.DeleteRow();
    const QString backup = path(QStringLiteral("backup.ql1"));
    table.WriteToFile(backup, DataFormat::XmlUtf8);

    EXPECT_EQ(ListBackups::taskCount(backup), 2);
    writeFileAtomically(path(QStringLiteral("not-a-list.ql1")), QByteArray("not a list"));
    EXPECT_THROW(ListBackups::taskCount(path(QStringLiteral("not-a-list.ql1"))), Error);
}

} // namespace
