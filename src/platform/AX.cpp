/*
 * Each reader asks `AccessibilityElements` for one attribute. It keeps the value only when the
 * read succeeded and the value holds the expected kind; otherwise the result is absent. Only
 * `windowList` passes on an error. A successful read of the wrong kind becomes `failure` there, so
 * a failed read is never taken for an empty window list.
 */
#include "platform/AX.h"

#include "system/AXAttribute.h"

namespace ostrel::AX {

WindowListRead windowList(AccessibilityElements &elements, AXElement application)
{
    const AXAttributeResult read = elements.copyAttributeValue(application, AXAttribute::windows);
    if (read.error != AXError::success) {
        return {{}, read.error};
    }
    if (const auto *windows = std::get_if<QList<AXElement>>(&read.value)) {
        return {*windows, std::nullopt};
    }
    // The read succeeded but did not hold a list.
    return {{}, AXError::failure};
}

std::optional<RectD> frame(AccessibilityElements &elements, AXElement element)
{
    // Only the frame member of the copy is kept, and it may be absent.
    return elements.copyFrame(element).frame;
}

std::optional<QString> string(AccessibilityElements &elements, AXElement element,
                              const QString &attribute)
{
    const AXAttributeResult read = elements.copyAttributeValue(element, attribute);
    if (read.error != AXError::success) {
        return std::nullopt;
    }
    if (const auto *text = std::get_if<QString>(&read.value)) {
        return *text;
    }
    return std::nullopt;
}

std::optional<QString> urlString(AccessibilityElements &elements, AXElement element,
                                 const QString &attribute)
{
    const AXAttributeResult read = elements.copyAttributeValue(element, attribute);
    if (read.error != AXError::success) {
        return std::nullopt;
    }
    if (const auto *url = std::get_if<QUrl>(&read.value)) {
        // A URL value is turned into fully encoded text, so characters outside ASCII come back as
        // escapes. A plain text value below is returned unchanged.
        return url->toString(QUrl::FullyEncoded);
    }
    if (const auto *text = std::get_if<QString>(&read.value)) {
        return *text;
    }
    return std::nullopt;
}

std::optional<bool> boolean(AccessibilityElements &elements, AXElement element,
                            const QString &attribute)
{
    const AXAttributeResult read = elements.copyAttributeValue(element, attribute);
    if (read.error != AXError::success) {
        return std::nullopt;
    }
    // A Boolean arrives as a number: 0 gives false, and any other value, such as 1 or 0.5, gives
    // true. A text value gives nothing.
    if (const auto *number = std::get_if<double>(&read.value)) {
        return *number != 0;
    }
    return std::nullopt;
}

} // namespace ostrel::AX
