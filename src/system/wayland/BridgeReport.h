#pragma once

#include "model/RectD.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace ostrel::wayland {

// A report of a bridge's compositor side, read by the types the program expects and nothing
// else: the JSON text within `ReportBounds`, then each field of each object by its own type. A
// field of another type, a number out of its range or a list longer than allowed makes the whole
// report wrong (`problem` says where), and the bridge refuses it; an absent (or null) field is
// the field's default.
class BridgeReport {
public:
    // The report's JSON text: an object or an array, at most `ReportBounds::bytes` long. Absent,
    // with `problem` said, when it is longer or no JSON.
    static std::optional<QJsonValue> parse(const QString &text, QString *problem);

    // Reads the fields of one object (a value that is no object is wrong at once).
    explicit BridgeReport(const QJsonValue &value, QString where = {});

    // Text of at most `maxLength` characters; `required` makes an absent or empty one wrong.
    QString text(const char *key, bool required = false, qsizetype maxLength = 4096);
    bool flag(const char *key, bool fallback = false);
    // A finite number within ±`limit`.
    double number(const char *key, double fallback = 0, double limit = 1e7);
    // A whole number within [min, max].
    qint64 integer(const char *key, qint64 min, qint64 max, qint64 fallback = 0);
    // A rectangle of four numbers under these keys, its size not negative.
    RectD rect(const char *x, const char *y, const char *w, const char *h);
    // A list of at most `maxSize` items; absent is empty.
    QJsonArray list(const char *key, qsizetype maxSize);
    // An object; absent is none.
    std::optional<QJsonObject> object(const char *key);

    bool ok() const { return problem_.isEmpty(); }
    // The first wrong field, for the debug line of a refusal.
    const QString &problem() const { return problem_; }
    // Marks the report wrong from outside (a cross-field rule).
    void fail(const QString &why);

private:
    // The field, or nothing when it is absent or null.
    std::optional<QJsonValue> field(const char *key);
    void wrong(const char *key, const char *why);

    QJsonObject object_;
    QString where_;
    QString problem_;
};

} // namespace ostrel::wayland
