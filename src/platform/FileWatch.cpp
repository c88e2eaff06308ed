#include "platform/FileWatch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QPointer>
#include <algorithm>

namespace ql {

namespace {

// Long enough to take in a write, its rename and the folder's events as one burst; short enough
// that the window follows another program's change at once to the eye.
int settleTime = 100;
constexpr int MaxWait = 1000;

} // namespace

// The one system watch that every FileWatch shares, holding each file and folder while some watch
// needs it, and telling each event to the watches of that path.
class FileWatchHub final : public QObject
{
public:
    using QObject::QObject;

    // The program's hub, made on first use and gone with the application.
    static FileWatchHub *instance()
    {
        static QPointer<FileWatchHub> hub;
        if (!hub && QCoreApplication::instance()) {
            hub = new FileWatchHub(QCoreApplication::instance());
            connect(&hub->m_watcher, &QFileSystemWatcher::fileChanged, hub, &FileWatchHub::fileEvent);
            connect(&hub->m_watcher, &QFileSystemWatcher::directoryChanged, hub, &FileWatchHub::folderEvent);
        }
        return hub;
    }

    void add(FileWatch *watch)
    {
        m_byFile[watch->m_path].append(watch);
        QList<FileWatch *> &inFolder = m_byFolder[watch->m_folder];
        inFolder.append(watch);
        if (inFolder.size() == 1)
            m_watcher.addPath(watch->m_folder);
        renew(watch->m_path);
    }

    void remove(FileWatch *watch)
    {
        forget(m_byFile, watch->m_path, watch);
        forget(m_byFolder, watch->m_folder, watch);
    }

    bool watchesFile(const QString &path) const { return m_watcher.files().contains(path); }

private:
    // Takes `watch` off `path`, and the path off the system watch when no other watch needs it.
    void forget(QHash<QString, QList<FileWatch *>> &watches, const QString &path, FileWatch *watch)
    {
        const auto found = watches.find(path);
        if (found == watches.end())
            return;
        found->removeOne(watch);
        if (!found->isEmpty())
            return;
        watches.erase(found);
        if (m_watcher.files().contains(path) || m_watcher.directories().contains(path))
            m_watcher.removePath(path);
    }

    // A file that was replaced or removed drops out of the system watch: the file now at the path,
    // if any, is watched in its place.
    void renew(const QString &path)
    {
        if (!m_watcher.files().contains(path) && QFileInfo::exists(path))
            m_watcher.addPath(path);
    }

    void fileEvent(const QString &path)
    {
        renew(path);
        // A copy: a watch told of the event may stop watching meanwhile.
        const QList<FileWatch *> watches = m_byFile.value(path);
        for (FileWatch *watch : watches)
            watch->noteEvent();
    }

    void folderEvent(const QString &folder)
    {
        const QList<FileWatch *> watches = m_byFolder.value(folder);
        for (FileWatch *watch : watches) {
            renew(watch->m_path);
            watch->noteEvent();
        }
    }

    QFileSystemWatcher m_watcher;
    QHash<QString, QList<FileWatch *>> m_byFile;
    QHash<QString, QList<FileWatch *>> m_byFolder;
};

FileWatch::FileWatch(QObject *parent)
    : QObject(parent)
{
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, &FileWatch::settled);
}

FileWatch::~FileWatch()
{
    watch(QString());
}

void FileWatch::watch(const QString &path)
{
    const QString absolute = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    if (absolute == m_path)
        return;
    FileWatchHub *hub = FileWatchHub::instance();
    if (!m_path.isEmpty() && hub)
        hub->remove(this);
    m_settle.stop();
    m_path = absolute;
    m_folder = absolute.isEmpty() ? QString() : QFileInfo(absolute).absolutePath();
    if (!m_path.isEmpty() && hub)
        hub->add(this);
}

bool FileWatch::watchesFile() const
{
    const FileWatchHub *hub = FileWatchHub::instance();
    return hub && !m_path.isEmpty() && hub->watchesFile(m_path);
}

void FileWatch::noteEvent()
{
    if (!m_settle.isActive())
        m_burst.start();
    const qint64 left = std::max(MaxWait, settleTime) - m_burst.elapsed();
    m_settle.start(int(std::clamp<qint64>(left, 0, settleTime)));
}

int FileWatch::settleMs()
{
    return settleTime;
}

void FileWatch::setSettleMs(int ms)
{
    settleTime = ms;
}

int FileWatch::maxWaitMs()
{
    return MaxWait;
}

} // namespace ql
