/*
 * Turns the program's arguments into what it should do, and builds the help and version texts it
 * prints. `parse` accepts only --help and --version, in any order and repeated, and refuses the
 * first other argument with a message ending in the usage line. The help paragraph is wrapped by
 * `wrapped` and names the supported desktops from the built-in desktop list.
 */
#include "program/CommandLine.h"

#include "program/DesktopChoice.h"

namespace ostrel {

namespace {

const QString versionOption = QStringLiteral("--version");
const QString helpOption = QStringLiteral("--help");

// The words on lines of at most `width` characters, each line ended.
QString wrapped(const QString &text, qsizetype width)
{
    // A word is never split, so one longer than `width` stands alone on its line. With width 10,
    // "aaaa bbbb cccc" gives "aaaa bbbb\ncccc\n": after "bbbb" the line holds 9, and 9 + 1 + 4
    // exceeds 10.
    QString out;
    qsizetype line = 0;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (line > 0 && line + 1 + word.size() > width) {
            out += u'\n';
            line = 0;
        } else if (line > 0) {
            out += u' ';
            ++line;
        }
        out += word;
        line += word.size();
    }
    // Empty or all-space text yields a lone newline.
    return out + u'\n';
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    // Every argument is checked first, so `ostrel --version --bogus` is refused rather than half
    // obeyed. Qt's own options (-display, -platform, …) are refused too: the environment
    // (DISPLAY, QT_QPA_PLATFORM) does that job.
    bool help = false;
    bool version = false;
    for (const QString &argument : arguments) {
        if (argument == helpOption) {
            help = true;
        } else if (argument == versionOption) {
            version = true;
        } else {
            const QString what = argument.startsWith(QLatin1Char('-'))
                ? QStringLiteral("unknown option")
                : QStringLiteral("unexpected argument");
            // Refusal comes on the first argument that is not an option of the program's, before
            // any later argument is looked at.
            return {Action::refuse,
                    QStringLiteral("ostrel: ") + what + QStringLiteral(" “") + argument
                        + QStringLiteral("”\nUsage: ostrel [--version | --help]\n")};
        }
    }
    // Checked before version, so "--version --help" prints the help.
    if (help) {
        return {Action::printHelp, usageText()};
    }
    if (version) {
        return {Action::printVersion, versionText()};
    }
    // Only reached when no argument was given at all, so the default-constructed result stands.
    return {};
}

QString CommandLine::versionText()
{
    return QStringLiteral("Ostrel " OSTREL_VERSION "\n");
}

QString CommandLine::usageText()
{
    // Only the descriptive paragraph is wrapped at 90 columns; the option lines and the logging
    // hint are laid out by hand.
    return QStringLiteral("Usage: ostrel [--version | --help]\n\n")
        + wrapped(QStringLiteral("Ostrel saves the arrangement of your windows as named layouts "
                                 "and brings it back, %1. Started without options it runs in "
                                 "the tray, or as an ordinary window where the desktop hosts no "
                                 "tray; started while it runs, it shows the running program's "
                                 "panel.")
                      .arg(supportedDesktops(QStringLiteral("or"))),
                  90)
        + QStringLiteral("\n"
                         "  --version  print the version and exit\n"
                         "  --help     print this help and exit\n"
                         "\n"
                         "It logs nothing unless asked: QT_LOGGING_RULES=\"ostrel.*.debug=true\" "
                         "ostrel\n");
}

} // namespace ostrel
