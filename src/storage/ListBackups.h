#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace ql {

class FileLock;

// One kept copy of a list, as it was before a save replaced it.
struct ListBackup
{
    QString path;
    QDateTime time; // when the save that replaced this version began (local time, to the second)
    qint64 size = 0;
};

// The copies of lists kept before a save replaces them, so that a save the user regrets (a wrong
// import, a list replaced by another through Save As) can be taken back.
//
// They live in folder(): $XDG_DATA_HOME/Quillon/backups (normally ~/.local/share/Quillon/backups),
// the application data folder of the window and of quillon-cli alike, which both name themselves
// "Quillon". Each list has a folder of its own there, named after the list's file name and a hash
// of its canonical path ("Plan.ql1 3fa9c1d2e4b5a6c7"), which also holds that path in
// ListPathFileName: two lists of one name in different folders never share their backups. A backup
// is named after the list and the moment, readable and in order ("Plan.ql1 2026-12-12 13.45.07.ql1",
// " (2)" added for a second one within the same second), and is a list file itself.
//
// A list keeps its newest maxCount() backups as long as they take no more than maxBytes() together;
// the oldest go first. The newest one is kept whatever its size: the version before the last save
// always exists, even for a list larger than the limit, which then has that one backup alone.
//
// A writer takes hold of the version it is about to replace while it holds the list's lock
// (FileLock), and copies it after its save: every writer of ours replaces a list by renaming a new
// file over it, so the held file keeps the replaced bytes, and a save of a large list does not wait
// for its copy. Backups of one list are written and pruned under a lock on the list's backup
// folder, so two writers never do it at once.
class HeldVersion;

class ListBackups
{
public:
    static constexpr int DefaultMaxCount = 10;
    static constexpr qint64 DefaultMaxBytes = 50 * 1024 * 1024;
    static inline constexpr char ListPathFileName[] = "list-path.txt";

    static QString folder();
    // The folder of the backups of the list at `listPath`, existing or not.
    static QString listFolder(const QString &listPath);

    // Copies the file `lock` holds into a new backup, through the atomic writer, and drops the
    // backups over the limits. Nothing is kept (and nothing comes back) when there is no file or
    // it is empty. Throws Error, having changed no list, when the copy cannot be written.
    static std::optional<ListBackup> keep(const FileLock &lock);
    // Takes hold of the version of the list `lock` holds, for a backup made after the save that
    // replaces it (HeldVersion::keep). Nothing when there is no file or it is empty. Throws Error
    // when the file cannot be held.
    static std::optional<HeldVersion> hold(const FileLock &lock);
    // keep() for a writer that goes on with its save whatever happens to the backup: gives the
    // reason no backup could be kept, or an empty text.
    static QString keepBeforeReplacing(const FileLock &lock);

    // Whether `path` lies in folder(): a save there would change or lose a backup.
    static bool holds(const QString &path);

    // The backups of the list at `listPath`, newest first.
    static QList<ListBackup> of(const QString &listPath);
    // The tasks of a backup, as a list shows them: the rows that are not deleted. Throws the
    // reader's error for a file that is not a list.
    static int taskCount(const QString &backupPath);

    // From this size on, a writer that can go on while the backup is copied (the window) copies it
    // after the save, on a worker.
    static qint64 copyLaterFrom() { return s_copyLaterFrom; }
    static void setCopyLaterFrom(qint64 size) { s_copyLaterFrom = size; }

    static int maxCount() { return s_maxCount; }
    static qint64 maxBytes() { return s_maxBytes; }

    // Tests keep backups in a folder of their own and with smaller limits, until reset().
    static void setFolder(const QString &folder) { s_folder = folder; }
    static void setLimits(int maxCount, qint64 maxBytes)
    {
        s_maxCount = maxCount;
        s_maxBytes = maxBytes;
    }
    static void reset();

private:
    static inline QString s_folder;
    static inline int s_maxCount = DefaultMaxCount;
    static inline qint64 s_maxBytes = DefaultMaxBytes;
    static constexpr qint64 DefaultCopyLaterFrom = 8 * 1024 * 1024;
    static inline qint64 s_copyLaterFrom = DefaultCopyLaterFrom;
};

// The version of a list that a save replaces, held open until its backup is made. Movable, not
// copyable; it may be kept on another thread than the one that took it.
class HeldVersion
{
public:
    HeldVersion(HeldVersion &&other) noexcept;
    HeldVersion &operator=(HeldVersion &&other) noexcept;
    HeldVersion(const HeldVersion &) = delete;
    HeldVersion &operator=(const HeldVersion &) = delete;
    ~HeldVersion();

    const QString &listPath() const { return m_listPath; }
    qint64 size() const { return m_size; }

    // Copies the held version into a new backup, named after the moment it was taken hold of, and
    // drops the backups over the limits. Throws Error when the copy cannot be written.
    ListBackup keep() const;
    // keep() for a writer that has saved whatever happens to the backup: the reason no backup
    // could be kept, or an empty text.
    QString keepOrReason() const;

private:
    friend class ListBackups;
    HeldVersion(int fd, QString listPath, QDateTime moment, qint64 size);

    int m_fd = -1;
    QString m_listPath; // canonical
    QDateTime m_moment;
    qint64 m_size = 0;
};

} // namespace ql
