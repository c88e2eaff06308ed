#pragma once

#include "storage/ListBackups.h"

#include <QDialog>
#include <QList>
#include <optional>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace ql {

// The Restore from Backup dialog: the backups of one list, newest first, each with the moment its
// version was replaced and its number of tasks. Open (Enter, or a double click on a row) ends it
// with QDialog::Accepted and SelectedBackup() holding the chosen backup; Cancel (Esc) ends it with
// QDialog::Rejected.
//
// Controls, by component name: Label1 (which list), lvBackups (the backups), btnOpen, btnCancel.
class TfrmBackups final : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmBackups(QWidget *parent = nullptr);

    // Shows the backups of the list `listPath`, given newest first, and selects the newest. A
    // backup that cannot be read as a list shows "?" for its tasks.
    void SetBackups(const QString &listPath, const QList<ListBackup> &backups);
    // The backup chosen with Open; none when the dialog was cancelled or had no rows.
    std::optional<ListBackup> SelectedBackup() const;

    // How a backup's moment is shown, here and in the caption of its tab: "12.12.2026 13:45:07".
    static QString momentText(const QDateTime &time);

    QLabel *Label1 = nullptr;
    QTreeWidget *lvBackups = nullptr;
    QPushButton *btnOpen = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    QList<ListBackup> m_backups;
};

} // namespace ql
