#include "cli/Cli.h"
#include "cli/CliCommandLine.h"
#include "platform/ApplicationTitle.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

// The report paints text through Qt's GUI libraries, which this program does not load, so that the
// other commands start without them: the report program, installed beside it, runs the same
// command line in this process's place.
int runReportProgram(char **argv)
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "Cannot find the report program: %s.\n", error.message().c_str());
        return 1;
    }
    const std::filesystem::path program = (self.parent_path() / QUILLON_REPORT_PROGRAM).lexically_normal();
    ::execv(program.c_str(), argv);
    const int reason = errno;
    std::fprintf(
        stderr, "Cannot start the report program \"%s\": %s.\n", program.c_str(), std::strerror(reason));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (ql::commandOf(argc, argv) == QLatin1String("report"))
        return runReportProgram(argv);
    QCoreApplication app(argc, argv);
    // The window's name: both programs keep their data (the backups of lists) in one folder.
    QCoreApplication::setApplicationName(ql::applicationTitle());
    QTextStream out(stdout);
    QTextStream err(stderr);
    ql::setProcessEndsAfterCommand(true);
    return ql::runCliCommandLine(QCoreApplication::arguments(), out, err);
}
