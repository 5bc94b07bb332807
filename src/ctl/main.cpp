// SPDX-License-Identifier: GPL-3.0-or-later
// vireoctl: reader configuration from the command line, without a display.

#include "commandline.h"
#include "commands.h"
#include "ctllog.h"
#include "exitcodes.h"
#include "nocoredump.h"
#include "standardoutput.h"

#include <QCoreApplication>
#include <QTextStream>

#include <hidapi.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

void printUsage(QTextStream &stream)
{
    stream << "Usage: vireoctl <command> [options]\n\nCommands:\n";
    for (const Command *c = commandTableBegin(); c != commandTableEnd(); ++c)
        stream << "  " << QString::fromLatin1(c->name).leftJustified(8) << c->summary << '\n';
    stream << "\n\"vireoctl <command> --help\" describes a command; \"vireoctl --version\" prints the version.\n"
              "Exit status: 0 success, 1 a reader failed or the output could not be written, 2 usage or profile "
              "error, 3 no reader matched, 4 check: a reader differs from the profile, 130 interrupted.\n";
}

// Started with a standard descriptor closed, the next file opened would take its number: the
// signal socket pair on descriptor 2 would read every warning as Ctrl-C, and result lines would
// go into a reader's port. Each closed one is taken by /dev/null first; a closed standard output
// is remembered, for the commands whose output is what they are run for.
void openClosedStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            ::open("/dev/null", O_RDWR);
            if (fd == STDOUT_FILENO)
                StandardOutput::closedAtStart();
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    openClosedStandardDescriptors();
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
