#include "cli/CliReport.h"

#include "platform/Error.h"
#include "platform/FileWriter.h"
#include "report/TaskReportLayout.h"
#include "report/TaskReportPainter.h"

#include <QGuiApplication>

namespace ql {

void paintTaskReportPdf(const ClientTable &view, const QString &heading, const QString &output)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw Error(QStringLiteral("The report needs a graphical application object."));
    // Each page is laid out as it is written, so a long list never holds every page at once.
    const TaskReportPages pages(view, heading);
    writeFileAtomically(output, taskReportPdf(pages));
}

} // namespace ql
