// The report program: quillon-cli's report command, run by quillon-cli with its own command line
// (argv[0] included, so that messages name quillon-cli). It is quillon-cli with the report painter.
#include "cli/Cli.h"
#include "cli/CliCommandLine.h"
#include "cli/CliReport.h"

#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    // The report draws on no screen: it must run where there is no display at all.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    ql::setProcessEndsAfterCommand(true);
    ql::setReportPainter(&ql::paintTaskReportPdf);
    return ql::runCliCommandLine(QCoreApplication::arguments(), out, err);
}
