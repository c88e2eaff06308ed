#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

namespace ql {

// Tells when the file at one path may have changed on disk, so that its reader can look.
//
// Both the file and its folder are watched: a writer that puts a new version in place by a rename
// (as every writer of lists does) leaves a watch on the file itself on the old, removed inode,
// while the folder sees the new one arrive. The file's watch is renewed after every event, and it
// is taken up again when a file comes back to a path that had none. Events come in bursts (a write,
// a rename, a folder change for each); they are gathered until the path has been quiet for
// settleMs(), or at most maxWaitMs() after the first, and then told once by `settled`.
//
// Every FileWatch of the program shares one system watch (an inotify instance is a scarce resource
// of the user's session), which holds each path as long as one of them needs it. Watches can miss
// changes (network and synchronised folders): callers also look when the window is activated.
class FileWatch final : public QObject
{
    Q_OBJECT

public:
    explicit FileWatch(QObject *parent = nullptr);
    ~FileWatch() override;

    // Watches `path` from now on in place of the path watched before; an empty path watches nothing.
    void watch(const QString &path);
    const QString &path() const { return m_path; }
    // Whether the system watches the file itself (it does not while no file is there).
    bool watchesFile() const;

    // How long a burst of events must have been quiet before it is told, and the longest a
    // continuous run of events waits.
    static int settleMs();
    static void setSettleMs(int ms);
    static int maxWaitMs();

signals:
    // Something happened to the file or in its folder, and has now settled.
    void settled();

private:
    friend class FileWatchHub;
    // The shared watch saw an event on the file or its folder.
    void noteEvent();

    QString m_path;
    QString m_folder;
    QTimer m_settle;
    QElapsedTimer m_burst;
};

} // namespace ql
