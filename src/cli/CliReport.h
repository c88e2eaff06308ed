#pragma once

#include <QString>

namespace ql {

class ClientTable;

// Paints the task report of `view` as the window prints it, headed by `heading`, and writes it to
// `output` as a PDF, whole or not at all: quillon-cli's ReportPainter. Laying out text takes the
// fonts of a GUI application: without a QGuiApplication it throws Error.
void paintTaskReportPdf(const ClientTable &view, const QString &heading, const QString &output);

} // namespace ql
