/*
 * Records Qt log messages while a recorder lives. The constructor points a process-wide pointer at
 * the recorder and installs a static handler. That handler appends each message under the
 * recorder's mutex, then forwards it to the handler installed before. The destructor restores the
 * earlier handler and clears the pointer.
 */
#include "LogRecorder.h"

#include <QLoggingCategory>
#include <QMutexLocker>

#include <atomic>

namespace ostrel::test {

namespace {

// The static handler cannot capture state, so it reaches the live recorder only through this
// pointer.
std::atomic<LogRecorder *> current{nullptr};

} // namespace

LogRecorder::LogRecorder()
{
    current.store(this);
    previous_ = qInstallMessageHandler(&LogRecorder::record);
}

LogRecorder::LogRecorder(std::initializer_list<const char *> debugCategories)
    : LogRecorder()
{
    QString rules;
    for (const char *category : debugCategories) {
        // Each category gives one line, e.g. "ostrel.app.debug=true"; setFilterRules replaces
        // earlier rules, which the destructor clears.
        rules += QString::fromUtf8(category) + QStringLiteral(".debug=true\n");
    }
    QLoggingCategory::setFilterRules(rules);
    rulesSet_ = true;
}

LogRecorder::~LogRecorder()
{
    if (rulesSet_) {
        QLoggingCategory::setFilterRules(QString());
    }
    qInstallMessageHandler(previous_);
    current.store(nullptr);
}

QStringList LogRecorder::messages(QtMsgType type, const char *category) const
{
    QMutexLocker locker(&mutex_);
    QStringList found;
    for (const Entry &entry : entries_) {
        if (entry.type == type && entry.category == QLatin1String(category)) {
            found.append(entry.message);
        }
    }
    return found;
}

void LogRecorder::record(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogRecorder *recorder = current.load();
    if (!recorder) {
        return;
    }
    {
        QMutexLocker locker(&recorder->mutex_);
        recorder->entries_.append(
            {type, QString::fromUtf8(context.category ? context.category : ""), message});
    }
    if (recorder->previous_) {
        recorder->previous_(type, context, message);
    }
}

} // namespace ostrel::test
