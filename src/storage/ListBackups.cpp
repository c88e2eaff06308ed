#include "storage/ListBackups.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileAccess.h"
#include "platform/FileLock.h"
#include "platform/FileWriter.h"
#include "storage/ClientTable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ql {

namespace {

const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH.mm.ss");
const QString BackupExtension = QStringLiteral(".ql1");

// The moment and the number within its second that end a backup's name.
const QRegularExpression &backupNamePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"( (\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d)(?: \((\d+)\))?\.ql1$)"));
    return pattern;
}

struct Found
{
    ListBackup backup;
    int number = 1;
};

QList<Found> backupsIn(const QString &folder)
{
    QList<Found> found;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &file : files) {
        const QRegularExpressionMatch match = backupNamePattern().match(file.fileName());
        if (!match.hasMatch())
            continue;
        Found one;
        one.backup.path = file.absoluteFilePath();
        one.backup.time = QDateTime::fromString(match.captured(1), TimeFormat);
        one.backup.size = file.size();
        one.number = match.hasCaptured(2) ? match.captured(2).toInt() : 1;
        if (one.backup.time.isValid())
            found.append(one);
    }
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        if (a.backup.time != b.backup.time)
            return a.backup.time > b.backup.time;
        return a.number > b.number;
    });
    return found;
}

// The path that names a list whichever way it was reached (links and "..", resolved); a list that
// is not there (yet) is named by its absolute path.
QString canonicalListPath(const QString &listPath)
{
    const QFileInfo file(listPath);
    const QString canonical = file.canonicalFilePath();
    return canonical.isEmpty() ? file.absoluteFilePath() : canonical;
}

// Keeps the newest backups that fit the limits and removes the others, oldest first. The newest
// stays whatever its size, so that the version before the last save always exists.
void prune(const QString &folder)
{
    const QList<Found> found = backupsIn(folder);
    qint64 total = 0;
    qsizetype kept = 0;
    for (; kept < found.size(); ++kept) {
        const qint64 size = found.at(kept).backup.size;
        if (kept > 0 && (kept >= ListBackups::maxCount() || total + size > ListBackups::maxBytes()))
            break;
        total += size;
    }
    // A backup that cannot be removed now is tried again after the next save.
    for (qsizetype i = found.size() - 1; i >= kept; --i)
        QFile::remove(found.at(i).backup.path);
}

} // namespace

QString ListBackups::folder()
{
    if (!s_folder.isEmpty())
        return s_folder;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("backups"));
}

QString ListBackups::listFolder(const QString &listPath)
{
    const QString canonical = canonicalListPath(listPath);
    const QByteArray hash
        = QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256).toHex();
    return QDir(folder()).filePath(
        QFileInfo(canonical).fileName() + u' ' + QString::fromLatin1(hash.left(16)));
}

std::optional<ListBackup> ListBackups::keep(const FileLock &lock)
{
    std::optional<HeldVersion> held = hold(lock);
    if (!held)
        return std::nullopt;
    return held->keep();
}

QString ListBackups::keepBeforeReplacing(const FileLock &lock)
{
    try {
        if (const std::optional<HeldVersion> held = hold(lock))
            return held->keepOrReason();
        return {};
    } catch (const Error &e) {
        return e.message();
    }
}

std::optional<HeldVersion> ListBackups::hold(const FileLock &lock)
{
    if (!lock.fileExists())
        return std::nullopt;
    // The file the lock's own descriptor names, whatever the path names now, opened anew rather
    // than duplicated: a duplicate would share the open file's lock and keep it after the save.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(lock.descriptor());
    const int fd = ::open(self.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Error(QStringLiteral("Cannot hold the file \"%1\". %2").arg(lock.path(), fileErrorText(errno)));
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || info.st_size == 0) {
        ::close(fd);
        return std::nullopt;
    }
    const QDateTime now = Clock::now();
    const QDateTime moment(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return HeldVersion(fd, canonicalListPath(lock.path()), moment, qint64(info.st_size));
}

HeldVersion::HeldVersion(int fd, QString listPath, QDateTime moment, qint64 size)
    : m_fd(fd)
    , m_listPath(std::move(listPath))
    , m_moment(std::move(moment))
    , m_size(size)
{
}

HeldVersion::HeldVersion(HeldVersion &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_listPath(std::move(other.m_listPath))
    , m_moment(std::move(other.m_moment))
    , m_size(other.m_size)
{
}

HeldVersion &HeldVersion::operator=(HeldVersion &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_listPath = std::move(other.m_listPath);
        m_moment = std::move(other.m_moment);
        m_size = other.m_size;
    }
    return *this;
}

HeldVersion::~HeldVersion()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ListBackup HeldVersion::keep() const
{
    const QString folder = ListBackups::listFolder(m_listPath);
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Cannot create the folder \"%1\".").arg(folder));
    // One writer at a time names, writes and prunes the backups of a list.
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        throw Error(QStringLiteral("Cannot open the folder \"%1\". %2").arg(folder, fileErrorText(errno)));
    const auto closeFolder = qScopeGuard([folderFd] { ::close(folderFd); });
    while (::flock(folderFd, LOCK_EX) != 0)
        if (errno != EINTR)
            throw Error(
                QStringLiteral("Cannot lock the folder \"%1\". %2").arg(folder, fileErrorText(errno)));

    // The list's own path beside its backups: the folder's name holds only a hash of it.
    const QString pathFile = QDir(folder).filePath(QString::fromLatin1(ListBackups::ListPathFileName));
    const QByteArray pathText = QFile::encodeName(m_listPath) + '\n';
    if (!QFileInfo::exists(pathFile) || readRegularFile(pathFile).bytes != pathText)
        writeFileAtomically(pathFile, pathText);

    const QString stem = QFileInfo(m_listPath).fileName() + u' ' + m_moment.toString(TimeFormat);
    QString path = QDir(folder).filePath(stem + BackupExtension);
    for (int number = 2; QFileInfo::exists(path); ++number)
        path = QDir(folder).filePath(stem + QStringLiteral(" (%1)").arg(number) + BackupExtension);
    // A copy, not a hard link: a link would be one more name of a file that whatever writes into
    // the list in place would change with it.
    qint64 size = 0;
    writeFileAtomically(
        path, [&](const PutBytes &put) { size = readOpenFileInPieces(m_fd, m_listPath, put); },
        WriteMode::CreateOnly);
    prune(folder);
    ListBackup kept;
    kept.path = path;
    kept.time = m_moment;
    kept.size = size;
    return kept;
}

QString HeldVersion::keepOrReason() const
{
    try {
        keep();
        return {};
    } catch (const Error &e) {
        return e.message();
    } catch (const TargetExists &) {
        return QStringLiteral("another backup took its name");
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    }
}

bool ListBackups::holds(const QString &path)
{
    const QString root = canonicalListPath(folder()) + u'/';
    return canonicalListPath(path).startsWith(root) || QFileInfo(path).absoluteFilePath().startsWith(root);
}

QList<ListBackup> ListBackups::of(const QString &listPath)
{
    QList<ListBackup> backups;
    for (const Found &found : backupsIn(listFolder(listPath)))
        backups.append(found.backup);
    return backups;
}

int ListBackups::taskCount(const QString &backupPath)
{
    ClientTable table;
    table.ReadFromFile(backupPath);
    if (!table.Active())
        table.Open();
    return table.RowCount();
}

void ListBackups::reset()
{
    s_folder.clear();
    s_maxCount = DefaultMaxCount;
    s_maxBytes = DefaultMaxBytes;
    s_copyLaterFrom = DefaultCopyLaterFrom;
}

} // namespace ql
