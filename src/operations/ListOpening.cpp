/*
 * Reads list files on a pool of worker threads and hands each finished table back to the thread
 * that started the read. A ListOpening and its pool task share one Work block: the task fills in
 * the table, the file identity or the error, reports percent through a QPromise, and a
 * QFutureWatcher on the opening's thread turns that progress and the promise's finish into
 * signals. Cancelling only sets an atomic flag that the reader polls, so the opening can end or be
 * destroyed at once while the task frees its own table. Large tables are also deleted on the same
 * pool.
 */
#include "operations/ListOpening.h"

#include "platform/Error.h"
#include "storage/ClientTable.h"
#include "storage/Datapacket.h"

#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ql {

QThreadPool &listWorkers()
{
    struct Workers : QThreadPool
    {
        // Never fewer than two threads, even where Qt reports a single core.
        Workers() { setMaxThreadCount(std::max(2, QThread::idealThreadCount())); }
    };
    // The pool is built on the first call, and C++ makes that first construction thread-safe.
    static Workers workers;
    return workers;
}

void shareOneHeapAcrossThreads()
{
#ifdef __GLIBC__
    // An M_ARENA_MAX of 1 keeps glibc to its main arena; other C libraries skip this call.
    mallopt(M_ARENA_MAX, 1);
#endif
}

FileIdentity readListFile(ClientTable &table, const QString &path, const ReadMonitor &monitor)
{
    // A cancel seen before the read starts closes the table and throws the same exception as a
    // cancel during the read.
    if (monitor.cancel && monitor.cancel->load()) {
        table.Close();
        throw ListOpenCancelled();
    }
    ReadControl control;
    control.progress = monitor.progress;
    control.cancel = monitor.cancel;
    try {
        return table.ReadFromFile(path, &control);
    } catch (const ReadCancelled &) {
        throw ListOpenCancelled();
    }
}

namespace {

// Tables of fewer row versions are freed where they are: it takes no longer than a frame.
constexpr size_t FreedInBackgroundFrom = 20000;

} // namespace

void freeInBackground(std::unique_ptr<ClientTable> table)
{
    // A null or small table returns here, and the unique_ptr then frees a small one on this
    // thread.
    if (!table || table->Data().versions.size() < FreedInBackgroundFrom)
        return;
    // The table is released so that the raw pointer can move into the pool task, which deletes it
    // there.
    listWorkers().start([doomed = table.release()] { delete doomed; });
}

void emptyInBackground(ClientTable &table)
{
    if (table.Data().versions.size() < FreedInBackgroundFrom || table.IsEditing())
        return;
    auto held = std::make_unique<ClientTable>();
    // Only the contents move to the new table, so the caller's object stays valid while the heavy
    // data is freed on a worker.
    held->AdoptContents(table);
    freeInBackground(std::move(held));
}

// What the worker and the opening share. The worker never touches the opening itself: the opening
// may be gone by the time the worker ends.
struct ListOpening::Work
{
    std::atomic<bool> cancelled { false };
    std::atomic<int> percent { 0 };
    std::unique_ptr<ClientTable> table;
    FileIdentity identity;
    QString error;
    bool failed = false;
};

ListOpening::ListOpening(const QString &path, const std::function<void(ClientTable &)> &define,
    std::function<void(const ClientTable &)> prepare, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_work(std::make_shared<Work>())
{
    m_work->table = std::make_unique<ClientTable>();
    if (define)
        define(*m_work->table);

    auto promise = std::make_shared<QPromise<void>>();
    // Repeated values, and any value after a cancel or an end, are dropped.
    connect(&m_watcher, &QFutureWatcher<void>::progressValueChanged, this, [this](int value) {
        if (m_outcome != Outcome::Running || value == m_percent)
            return;
        m_percent = value;
        emit progressChanged(value);
    });
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, &ListOpening::end);
    m_watcher.setFuture(promise->future());

    // The task captures the shared Work rather than `this`, so it can keep running after the
    // opening is destroyed.
    listWorkers().start([work = m_work, promise, path, prepare = std::move(prepare)] {
        promise->start();
        promise->setProgressRange(0, 100);
        ReadMonitor monitor;
        monitor.progress = [&](qint64 done, qint64 total) {
            // For example, 512 of 2048 bytes gives 25; exchange passes only a changed percent on
            // to the promise.
            const int percent = total > 0 ? int(done * 100 / total) : 0;
            if (percent != work->percent.exchange(percent))
                promise->setProgressValue(percent);
        };
        monitor.cancel = &work->cancelled;
        try {
            work->identity = readListFile(*work->table, path, monitor);
            if (prepare && !work->cancelled.load())
                prepare(*work->table);
        } catch (const ListOpenCancelled &) {
        } catch (const Error &e) {
            work->error = e.message();
            work->failed = true;
        } catch (const std::exception &e) {
            work->error = QString::fromLocal8Bit(e.what());
            work->failed = true;
        }
        // A list nobody waits for is freed here, not on the thread that shows lists: freeing a
        // large table takes a while.
        if (work->cancelled.load() || work->failed)
            work->table.reset();
        promise->finish();
    });
}

ListOpening::~ListOpening()
{
    m_work->cancelled = true;
}

void ListOpening::cancel()
{
    if (m_outcome != Outcome::Running)
        return;
    m_work->cancelled = true;
    m_outcome = Outcome::Cancelled;
    // The worker frees what it read on its own thread when it sees the flag; nobody waits for it.
    disconnect(&m_watcher, nullptr, this, nullptr);
    emit finished();
}

void ListOpening::waitForFinished()
{
    if (m_outcome != Outcome::Running)
        return;
    m_watcher.waitForFinished();
    end();
}

void ListOpening::end()
{
    if (m_outcome != Outcome::Running)
        return;
    if (m_work->failed) {
        m_outcome = Outcome::Failed;
        m_error = m_work->error;
    } else if (m_work->cancelled || !m_work->table) {
        m_outcome = Outcome::Cancelled;
    } else {
        m_outcome = Outcome::Opened;
        m_table = std::move(m_work->table);
        m_identity = m_work->identity;
        m_percent = 100;
    }
    emit finished();
}

std::unique_ptr<ClientTable> ListOpening::takeTable()
{
    // The table can be taken only once; a later call returns null.
    return std::move(m_table);
}

} // namespace ql
