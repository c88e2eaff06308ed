/*
 * Builds a dialog that lists the backups of one list and reports which one the user opened.
 * SetBackups keeps a copy of the given backups and adds one tree row per backup in the same order,
 * so a row's index is also that backup's index in the copy. SelectedBackup maps the current row
 * back through that index. Open accepts only when the current row maps to a backup.
 */
#include "dialogs/ufrmBackups.h"

#include "platform/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ql {

TfrmBackups::TfrmBackups(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBackups"));
    setWindowTitle(QStringLiteral("Restore from Backup"));
    resize(460, 300);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);

    lvBackups = new QTreeWidget(this);
    lvBackups->setObjectName(QStringLiteral("lvBackups"));
    lvBackups->setAccessibleName(QStringLiteral("Backups"));
    lvBackups->setHeaderLabels({ QStringLiteral("Saved over"), QStringLiteral("Tasks") });
    lvBackups->setRootIsDecorated(false);
    lvBackups->setUniformRowHeights(true);
    lvBackups->setSelectionMode(QAbstractItemView::SingleSelection);
    // Only column 0 stretches, so column 1 keeps the width that SetBackups gives it with
    // resizeColumnToContents.
    lvBackups->header()->setStretchLastSection(false);
    lvBackups->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    Label1->setBuddy(lvBackups);

    btnOpen = new QPushButton(QStringLiteral("&Open"), this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnOpen->setAccessibleName(QStringLiteral("Open"));
    // Enter anywhere in the dialog opens the selected backup; Esc closes the dialog.
    btnOpen->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAccessibleName(QStringLiteral("Cancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOpen);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(lvBackups, 1);
    layout->addLayout(buttons);

    connect(btnOpen, &QPushButton::clicked, this, [this] {
        // With no current row, or no backups, the click does nothing and the dialog stays open.
        if (SelectedBackup())
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Activating a row goes through the button, so it passes the same check, and it does nothing
    // while Open is disabled.
    connect(lvBackups, &QTreeWidget::itemActivated, this, [this] { btnOpen->click(); });
}

QString TfrmBackups::momentText(const QDateTime &time)
{
    // Day first and a 24-hour clock with leading zeros: 5 March 2026 at 9:04:07 becomes
    // "05.03.2026 09:04:07".
    return time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

void TfrmBackups::SetBackups(const QString &listPath, const QList<ListBackup> &backups)
{
    // Rows are added below in this list's order, which is what lets SelectedBackup use a row index
    // here.
    m_backups = backups;
    Label1->setText(
        QStringLiteral("Backups of \"%1\", newest first:").arg(QDir::toNativeSeparators(listPath)));
    lvBackups->clear();
    for (const ListBackup &backup : backups) {
        QString tasks;
        try {
            // taskCount may throw Error. That backup's row then shows "?" and the remaining rows
            // still load.
            tasks = QLocale().toString(ListBackups::taskCount(backup.path));
        } catch (const Error &) {
            tasks = QStringLiteral("?");
        }
        auto *item = new QTreeWidgetItem(lvBackups, { momentText(backup.time), tasks });
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(0, backup.path);
    }
    // The first row is the newest as given, so Enter opens it at once.
    if (lvBackups->topLevelItemCount() > 0)
        lvBackups->setCurrentItem(lvBackups->topLevelItem(0));
    lvBackups->resizeColumnToContents(1);
    // With no backups, Open is disabled, so neither Enter nor activating a row can accept.
    btnOpen->setEnabled(!backups.isEmpty());
    lvBackups->setFocus();
}

std::optional<ListBackup> TfrmBackups::SelectedBackup() const
{
    const int row = lvBackups->indexOfTopLevelItem(lvBackups->currentItem());
    if (row < 0 || row >= m_backups.size())
        return std::nullopt;
    return m_backups.at(row);
}

} // namespace ql
