/*
 * Checks a compositor side's JSON report before any of it is taken. `parse` bounds the text's size
 * and accepts only an object or an array. A `BridgeReport` then wraps one object, and each
 * accessor reads one field as the type it expects. A wrong field records a problem and the
 * accessor returns its fallback, so a caller can read every field in turn and check `ok()` once at
 * the end. Absent and null fields give their defaults and record no problem.
 */
#include "system/wayland/BridgeReport.h"

#include "system/wayland/CompositorBridge.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace ostrel::wayland {

std::optional<QJsonValue> BridgeReport::parse(const QString &text, QString *problem)
{
    const auto refuse = [&](const QString &why) -> std::optional<QJsonValue> {
        if (problem) {
            *problem = why;
        }
        return std::nullopt;
    };
    // Counted before the text is converted: a character takes at least one byte.
    if (text.size() > ReportBounds::bytes) {
        return refuse(QStringLiteral("%1 characters, more than %2 bytes")
                          .arg(text.size())
                          .arg(ReportBounds::bytes));
    }
    const QByteArray bytes = text.toUtf8();
    // The length check above can pass while the UTF-8 copy is still too large. For example,
    // 10,000,000 'é' characters become 20,000,000 bytes, which is more than 16,777,216.
    if (bytes.size() > ReportBounds::bytes) {
        return refuse(
            QStringLiteral("%1 bytes, more than %2").arg(bytes.size()).arg(ReportBounds::bytes));
    }
    QJsonParseError error{};
    // On failure `error` holds the reason and the byte offset where parsing stopped, and both go
    // into the problem text.
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        return refuse(
            QStringLiteral("no JSON (%1 at %2)").arg(error.errorString()).arg(error.offset));
    }
    if (document.isObject()) {
        return QJsonValue(document.object());
    }
    if (document.isArray()) {
        return QJsonValue(document.array());
    }
    return refuse(QStringLiteral("neither an object nor a list"));
}

BridgeReport::BridgeReport(const QJsonValue &value, QString where)
    : where_(std::move(where))
{
    if (value.isObject()) {
        object_ = value.toObject();
    } else {
        // `object_` stays empty, so every later accessor finds its field absent and returns its
        // fallback without replacing this problem.
        problem_ = (where_.isEmpty() ? QString() : where_ + QStringLiteral(": "))
            + QStringLiteral("not an object");
    }
}

void BridgeReport::fail(const QString &why)
{
    // Only the first problem is kept, so `problem()` names the earliest wrong field, and later
    // failures are dropped.
    if (problem_.isEmpty()) {
        problem_ = (where_.isEmpty() ? QString() : where_ + QStringLiteral(": ")) + why;
    }
}

void BridgeReport::wrong(const char *key, const char *why)
{
    fail(QStringLiteral("\"%1\" %2").arg(QLatin1String(key), QLatin1String(why)));
}

std::optional<QJsonValue> BridgeReport::field(const char *key)
{
    const QJsonValue value = object_.value(QLatin1String(key));
    // A null is treated like a missing key, so "title": null reads the same as no "title" at all.
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    return value;
}

QString BridgeReport::text(const char *key, bool required, qsizetype maxLength)
{
    const std::optional<QJsonValue> value = field(key);
    if (!value) {
        if (required) {
            wrong(key, "is missing");
        }
        return {};
    }
    if (!value->isString()) {
        wrong(key, "is no text");
        return {};
    }
    QString result = value->toString();
    // `size()` counts UTF-16 code units, so a character outside the Basic Multilingual Plane
    // counts as two against `maxLength`.
    if (result.size() > maxLength) {
        wrong(key, "is too long");
        return {};
    }
    if (required && result.isEmpty()) {
        wrong(key, "is empty");
    }
    return result;
}

bool BridgeReport::flag(const char *key, bool fallback)
{
    const std::optional<QJsonValue> value = field(key);
    if (!value) {
        return fallback;
    }
    if (!value->isBool()) {
        wrong(key, "is no truth value");
        return fallback;
    }
    return value->toBool();
}

double BridgeReport::number(const char *key, double fallback, double limit)
{
    const std::optional<QJsonValue> value = field(key);
    if (!value) {
        return fallback;
    }
    // A non-number converts to NaN. The `isDouble` test refuses it anyway, and the range test
    // rejects values by magnitude: with the default limit, -2e7 is refused while -1e7 passes.
    const double number = value->toDouble(std::nan(""));
    if (!value->isDouble() || !std::isfinite(number) || std::abs(number) > limit) {
        wrong(key, "is no number in range");
        return fallback;
    }
    return number;
}

qint64 BridgeReport::integer(const char *key, qint64 min, qint64 max, qint64 fallback)
{
    const std::optional<QJsonValue> value = field(key);
    if (!value) {
        return fallback;
    }
    const double number = value->toDouble(std::nan(""));
    // The truncation test refuses fractions: 3.5 fails and 3.0 passes. The bounds are compared as
    // doubles, so with min 0 and max 10 the value 11 is refused and the fallback is returned.
    if (!value->isDouble() || !std::isfinite(number) || number != std::trunc(number)
        || number < double(min) || number > double(max)) {
        wrong(key, "is no whole number in range");
        return fallback;
    }
    return qint64(number);
}

RectD BridgeReport::rect(const char *x, const char *y, const char *w, const char *h)
{
    // Each coordinate uses `number`'s defaults, so an absent key gives 0 and an out-of-range one
    // gives 0 plus a problem. Negative x and y are allowed; only a negative width or height is
    // refused.
    const RectD r{number(x), number(y), number(w), number(h)};
    if (r.width < 0 || r.height < 0) {
        fail(QStringLiteral("a negative size"));
        return {};
    }
    return r;
}

QJsonArray BridgeReport::list(const char *key, qsizetype maxSize)
{
    const std::optional<QJsonValue> value = field(key);
    if (!value) {
        return {};
    }
    if (!value->isArray()) {
        wrong(key, "is no list");
        return {};
    }
    QJsonArray result = value->toArray();
    // A list that is too long is refused whole. With maxSize 5000 and 5001 items the problem reads
    // "\"key\" holds 5001 items, more than 5000", and an empty list is returned.
    if (result.size() > maxSize) {
        fail(QStringLiteral("\"%1\" holds %2 items, more than %3")
                 .arg(QLatin1String(key))
                 .arg(result.size())
                 .arg(maxSize));
        return {};
    }
    return result;
}

std::optional<QJsonObject> BridgeReport::object(const char *key)
{
    const std::optional<QJsonValue> value = field(key);
    if (!value) {
        return std::nullopt;
    }
    // Absent and wrong-typed values both return nothing, and only `ok()` tells them apart.
    if (!value->isObject()) {
        wrong(key, "is no object");
        return std::nullopt;
    }
    return value->toObject();
}

} // namespace ostrel::wayland
