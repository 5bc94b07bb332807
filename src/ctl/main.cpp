// SPDX-License-Identifier: GPL-3.0-or-later
// vireoctl: reader configuration from the command line, without a display.

#include "commandline.h"
#include "commands.h"
#include "ctllog.h"
#include "exitcodes.h"
#include "nocoredump.h"

#include <QCoreApplication>
#include <QTextStream>

#include <hidapi.h>

namespace {

void printUsage(QTextStream &stream)
{
    stream << "Usage: vireoctl <command> [options]\n\nCommands:\n";
    for (const Command *c = commandTableBegin(); c != commandTableEnd(); ++c)
        stream << "  " << QString::fromLatin1(c->name).leftJustified(8) << c->summary << '\n';
    stream << "\n\"vireoctl <command> --help\" describes a command; \"vireoctl --version\" prints the version.\n"
              "Exit status: 0 success, 1 a reader failed, 2 usage or profile error, 3 no reader matched, "
              "130 interrupted.\n";
}

} // namespace

int main(int argc, char **argv)
{
    forbidCoreDumps();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vireoctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VIREOCTL_VERSION));
    installPrintableLogs();
    applyVerbosity(0);

    const QStringList arguments = QCoreApplication::arguments();
    const QString first = arguments.value(1);
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        QTextStream out(stdout);
        printUsage(out);
        return ExitCode::Success;
    }
    if (first == QLatin1String("--version")) {
        QTextStream(stdout) << "vireoctl " VIREOCTL_VERSION "\n";
        return ExitCode::Success;
    }
    for (const Command *c = commandTableBegin(); c != commandTableEnd(); ++c) {
        if (first == QLatin1String(c->name)) {
            hid_init();
            const int status = c->run(arguments);
            hid_exit();
            return status;
        }
    }
    if (!first.isEmpty())
        printError(QStringLiteral("unknown command \"%1\"").arg(first));
    QTextStream err(stderr);
    printUsage(err);
    return ExitCode::Usage;
}
