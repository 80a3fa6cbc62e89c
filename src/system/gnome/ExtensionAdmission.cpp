#include "system/gnome/ExtensionAdmission.h"

#include <QDBusError>

#include <sys/prctl.h>

// Ostrel's mark: an ELF note, owner "Ostrel", whose text is the name of the extension's
// interface. It lands in the executable's note segment, which the extension reads; every copy of
// Ostrel has it, installed or not, since every copy links this file.
#if defined(__arm__)
#define OSTREL_NOTE_TYPE "%note"
#else
#define OSTREL_NOTE_TYPE "@note"
#endif
asm(".pushsection .note.ostrel,\"a\"," OSTREL_NOTE_TYPE "\n"
    ".balign 4\n"
    ".long 2f - 1f\n"
    ".long 4f - 3f\n"
    ".long 1\n"
    "1: .asciz \"Ostrel\"\n"
    "2: .balign 4\n"
    "3: .asciz \"local.ostrel.Shell\"\n"
    "4: .balign 4\n"
    ".popsection\n");
#undef OSTREL_NOTE_TYPE

namespace ostrel::gnome {

namespace {

// The longest name Linux keeps for a thread, without its ending zero.
constexpr qsizetype longestThreadName = 15;

} // namespace

QDBusMessage enterExtension(const QDBusConnection &bus, const QString &shell, int timeoutMs)
{
    const auto call = [&](const QString &method) {
        return bus.call(QDBusMessage::createMethodCall(shell, ShellExtension::path,
                                                       ShellExtension::interface, method),
                        QDBus::Block, timeoutMs);
    };
    const QDBusMessage challenge = call(QStringLiteral("Challenge"));
    if (challenge.type() != QDBusMessage::ReplyMessage) {
        return challenge;
    }
    const QByteArray word = challenge.arguments().value(0).toString().toLatin1();
    if (word.isEmpty() || word.size() > longestThreadName) {
        return QDBusMessage::createError(QDBusError::InvalidSignature,
                                         QStringLiteral("The extension gave no word to show."));
    }
    char name[longestThreadName + 1] = {};
    prctl(PR_GET_NAME, name);
    prctl(PR_SET_NAME, word.constData());
    const QDBusMessage hello = call(QStringLiteral("Hello"));
    prctl(PR_SET_NAME, name);
    return hello;
}

} // namespace ostrel::gnome
