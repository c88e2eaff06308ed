// A list read on a worker: the work after the read runs there too, and none of it takes a thread of
// the global pool, which Qt's painting waits on.
#include "operations/ListOpening.h"

#include "platform/Error.h"
#include "storage/ClientTable.h"
#include "storage/TaskTableFixture.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace ql {
namespace {

// Builds a fresh task table with two tasks and writes it as UTF-8 XML into the given temporary
// folder, returning the file's path; the folder must outlive every opening that reads the file.
QString writeTwoTasks(const QTemporaryDir &dir)
{
    auto table = test::newTaskTable();
    test::addTask(*table, QStringLiteral("one"));
    test::addTask(*table, QStringLiteral("two"));
    const QString path = dir.filePath(QStringLiteral("Plan.ql1"));
    table->WriteToFile(path, DataFormat::XmlUtf8);
    return path;
}

TEST(ListOpening, PreparesTheListReadOnItsOwnWorkers)
{
    const QTemporaryDir dir;
    const QString path = writeTwoTasks(dir);
    QSemaphore entered;
    QSemaphore proceed;
    size_t versionsSeen = 0;
    // The preparation releases `entered` and then blocks on `proceed`, so the worker is held
    // mid-preparation while the test checks which pool runs it and that the outcome still reads
    // Running.
    ListOpening opening(path, {}, [&](const ClientTable &table) {
        versionsSeen = table.Data().versions.size();
        entered.release();
        proceed.acquire();
    });
    // Waits at most twenty seconds for the preparation to start; without this, the checks below
    // could run before the worker exists.
    ASSERT_TRUE(entered.tryAcquire(1, 20000));
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
    EXPECT_EQ(listWorkers().activeThreadCount(), 1);
    EXPECT_EQ(opening.outcome(), ListOpening::Outcome::Running);
    // Lets the held worker return; waitForFinished then blocks until the opening has set its final
    // outcome.
    proceed.release();
    opening.waitForFinished();
    EXPECT_EQ(versionsSeen, 2u);
    ASSERT_EQ(opening.outcome(), ListOpening::Outcome::Opened);
    EXPECT_EQ(opening.takeTable()->RowCount(), 2);
}

TEST(ListOpening, PreparationThatFailsFailsTheOpening)
{
    const QTemporaryDir dir;
    // The message of the thrown Error is expected to come back unchanged as the opening's error
    // message.
    ListOpening opening(writeTwoTasks(dir), {},
        [](const ClientTable &) { throw Error(QStringLiteral("The list's history cannot be sorted.")); });
    opening.waitForFinished();
    EXPECT_EQ(opening.outcome(), ListOpening::Outcome::Failed);
    EXPECT_EQ(opening.errorMessage(), QStringLiteral("The list's history cannot be sorted."));
}

} // namespace
} // namespace ql
