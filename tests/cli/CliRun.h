#pragma once

// quillon-cli's work run in the test's own process, with what it printed.
#include "cli/Cli.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace cli_test {

struct Result
{
    int code = -1;
    QString out;
    QString err;
};

inline Result run(const QStringList &args)
{
    Result result;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    result.code = ql::runCli(args, out, err);
    out.flush();
    err.flush();
    return result;
}

} // namespace cli_test
