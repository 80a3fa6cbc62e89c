/*
 * Reads desktop settings published through the XSETTINGS selection and the Xft.dpi entry of the
 * root's RESOURCE_MANAGER property, and follows the theme name as it changes. `parse` decodes the
 * settings blob with a bounds-checked `Reader`, and `readValues` finds the selection owner and
 * fetches its property. `readText` is a one-shot read of font name and DPI. An `XSettings` object
 * subscribes to connection events; `handle` queues `read` when the owner's property changes or the
 * owner is destroyed, and `read` follows the owner, selects events on it and emits `changed` when
 * the theme name differs.
 */
#include "system/x11/XSettings.h"

#include "system/x11/X11EventPump.h"

#include <QtEndian>

#include <cmath>

namespace ostrel::x11 {

namespace {

// Passed to deadlineIn; each read call builds one deadline that then bounds all of its replies.
constexpr double replyTimeout = 0.5;
const QString themeNameKey = QStringLiteral("Net/ThemeName");
const QString fontNameKey = QStringLiteral("Gtk/FontName");
const QString dpiKey = QStringLiteral("Xft/DPI");

// Reads the value in the byte order it names, within its bounds.
class Reader {
public:
    // Holds a reference to the array, so the array must outlive the reader. After the first failed
    // read ok_ stays false, and every later read returns 0 or an empty array.
    explicit Reader(const QByteArray &data)
        : data_(data)
    {
    }
    bool ok() const { return ok_; }
    void setBigEndian(bool big) { big_ = big; }
    quint8 u8() { return take(1) ? quint8(data_[at_ - 1]) : 0; }
    quint16 u16()
    {
        if (!take(2)) {
            return 0;
        }
        const auto *p = reinterpret_cast<const uchar *>(data_.constData() + at_ - 2);
        return big_ ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    }
    quint32 u32()
    {
        if (!take(4)) {
            return 0;
        }
        const auto *p = reinterpret_cast<const uchar *>(data_.constData() + at_ - 4);
        return big_ ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    }
    QByteArray bytes(quint32 length)
    {
        // Comparing with the size first keeps a huge quint32 length from turning negative in the
        // int cast.
        if (length > quint32(data_.size()) || !take(int(length))) {
            ok_ = false;
            return {};
        }
        return data_.mid(at_ - int(length), int(length));
    }
    // The items are padded to four bytes.
    void pad(quint32 length) { take(int((4 - length % 4) % 4)); }

private:
    bool take(int length)
    {
        // The check covers earlier failure, negative lengths and reading past the end.
        if (!ok_ || length < 0 || at_ + qsizetype(length) > data_.size()) {
            ok_ = false;
            return false;
        }
        at_ += length;
        return true;
    }

    const QByteArray &data_;
    qsizetype at_ = 0;
    bool big_ = false;
    bool ok_ = true;
};

} // namespace

XSettings::Values XSettings::parse(const QByteArray &value)
{
    enum : quint8 { integerType = 0, textType = 1, colourType = 2 };
    Values values;
    Reader in(value);
    // The first byte names the byte order: 1 means big-endian, anything else little-endian; three
    // unused bytes follow.
    in.setBigEndian(in.u8() == 1);
    in.bytes(3);
    in.u32(); // the serial
    const quint32 count = in.u32();
    // A count larger than the data is harmless: the loop ends at the first read that fails.
    for (quint32 i = 0; i < count && in.ok(); ++i) {
        const quint8 type = in.u8();
        in.u8();
        const quint16 nameLength = in.u16();
        const QByteArray name = in.bytes(nameLength);
        // A name of 5 bytes is followed by (4 - 5 % 4) % 4 = 3 padding bytes; a name of 8 bytes
        // needs none.
        in.pad(nameLength);
        in.u32(); // the serial of its last change
        if (type == integerType) {
            const qint32 number = qint32(in.u32());
            if (in.ok()) {
                values.integers.insert(QString::fromUtf8(name), number);
            }
        } else if (type == textType) {
            const quint32 length = in.u32();
            const QByteArray text = in.bytes(length);
            in.pad(length);
            if (in.ok()) {
                values.texts.insert(QString::fromUtf8(name), QString::fromUtf8(text));
            }
        } else if (type == colourType) {
            // A colour holds four 16-bit channels, 8 bytes, and is skipped.
            in.bytes(8);
        } else {
            break; // a type this reader does not know: the rest cannot be found
        }
    }
    // Decoding is all or nothing: a truncated blob discards even the values read before the break.
    return in.ok() ? values : Values();
}

std::optional<double> XSettings::resourceDpi(const QByteArray &resources)
{
    // Only the first line whose key is Xft.dpi decides. For "Xft.dpi: 96" this gives 96, while
    // "Xft.dpi: abc" gives none without looking at later lines.
    for (const QByteArray &line : resources.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != "Xft.dpi") {
            continue;
        }
        bool ok = false;
        const double dpi = line.mid(colon + 1).trimmed().toDouble(&ok);
        if (ok && std::isfinite(dpi) && dpi > 0) {
            return dpi;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

XSettings::Text XSettings::readText(X11Connection &connection)
{
    const Deadline deadline = deadlineIn(replyTimeout);
    Text text;
    // readValues needs somewhere to write the owner, but readText does not use it.
    xcb_window_t owner = XCB_WINDOW_NONE;
    if (const std::optional<Values> values =
            readValues(connection, connection.internAtom("_XSETTINGS_S0", deadline),
                       connection.internAtom("_XSETTINGS_SETTINGS", deadline), &owner)) {
        if (const auto font = values->texts.constFind(fontNameKey);
            font != values->texts.constEnd() && !font->trimmed().isEmpty()) {
            text.fontName = *font;
        }
        if (const auto dpi = values->integers.constFind(dpiKey);
            dpi != values->integers.constEnd()) {
            text.dpi = *dpi;
        }
    }
    // Uses the root window of the first screen in the setup.
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection.raw())).data;
    if (screen) {
        auto reply = connection.reply<xcb_get_property_reply_t>(
            xcb_get_property(connection.raw(), 0, screen->root, XCB_ATOM_RESOURCE_MANAGER,
                             XCB_ATOM_STRING, 0, 64 * 1024),
            deadline);
        // Only an 8-bit property is treated as text; any other format leaves resourceDpi empty.
        if (reply.ok() && reply->format == 8) {
            text.resourceDpi = resourceDpi(
                QByteArray(static_cast<const char *>(xcb_get_property_value(reply.reply.get())),
                           xcb_get_property_value_length(reply.reply.get())));
        }
    }
    return text;
}

std::optional<XSettings::Values> XSettings::readValues(X11Connection &connection,
                                                       xcb_atom_t selection, xcb_atom_t property,
                                                       xcb_window_t *owner)
{
    // An atom that failed to intern comes back as NONE, and then there is nothing to ask for.
    if (selection == XCB_ATOM_NONE || property == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const Deadline deadline = deadlineIn(replyTimeout);
    auto found = connection.reply<xcb_get_selection_owner_reply_t>(
        xcb_get_selection_owner(connection.raw(), selection), deadline);
    *owner = found.ok() ? found->owner : xcb_window_t(XCB_WINDOW_NONE);
    if (*owner == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    auto reply = connection.reply<xcb_get_property_reply_t>(
        xcb_get_property(connection.raw(), 0, *owner, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                         64 * 1024),
        deadline);
    if (!reply.ok() || reply->format != 8) {
        return std::nullopt;
    }
    return parse(QByteArray(static_cast<const char *>(xcb_get_property_value(reply.reply.get())),
                            xcb_get_property_value_length(reply.reply.get())));
}

XSettings::XSettings(std::shared_ptr<X11Connection> connection, QObject *parent)
    : QObject(parent)
    , connection_(std::move(connection))
{
    // Without a connection the object stays inert, and read returns at once as well.
    if (!connection_) {
        return;
    }
    const Deadline deadline = deadlineIn(replyTimeout);
    selection_ = connection_->internAtom("_XSETTINGS_S0", deadline);
    property_ = connection_->internAtom("_XSETTINGS_SETTINGS", deadline);
    pump_ = X11EventPump::forConnection(connection_);
    subscription_ =
        connection_->subscribe([this](const xcb_generic_event_t &event) { handle(event); });
    // The first read finds the owner, selects events on it, and emits changed if a theme name is
    // found.
    read();
}

XSettings::~XSettings()
{
    if (subscription_) {
        connection_->unsubscribe(subscription_);
    }
}

void XSettings::handle(const xcb_generic_event_t &event)
{
    // Runs on whichever thread pumps: only note it and read on the main thread.
    const xcb_window_t owner = owner_;
    bool again = false;
    // The top bit marks events sent with SendEvent; masking it lets those count too.
    switch (event.response_type & 0x7F) {
    case XCB_PROPERTY_NOTIFY: {
        const auto &property = reinterpret_cast<const xcb_property_notify_event_t &>(event);
        again = owner != XCB_WINDOW_NONE && property.window == owner && property.atom == property_;
        break;
    }
    case XCB_DESTROY_NOTIFY:
        again = owner != XCB_WINDOW_NONE
            && reinterpret_cast<const xcb_destroy_notify_event_t &>(event).window == owner;
        break;
    default:
        break;
    }
    if (again) {
        // Queued, so read runs in the event loop of the thread this object lives in, not in the
        // pumping thread.
        QMetaObject::invokeMethod(this, &XSettings::read, Qt::QueuedConnection);
    }
}

void XSettings::read()
{
    if (!connection_) {
        return;
    }
    xcb_window_t window = XCB_WINDOW_NONE;
    std::optional<Values> values = readValues(*connection_, selection_, property_, &window);
    // A change to no owner also lands here; values is then empty, so the theme becomes none below.
    if (window != owner_) {
        owner_ = window;
        if (window != XCB_WINDOW_NONE) {
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            // Without this mask the owner's PropertyNotify and DestroyNotify would never reach
            // handle.
            xcb_change_window_attributes(connection_->raw(), window, XCB_CW_EVENT_MASK, &mask);
            connection_->flush();
            // Once more now that a rewrite is heard of: one made in between would be missed.
            values = readValues(*connection_, selection_, property_, &window);
        }
    }
    std::optional<QString> theme;
    if (values) {
        if (const auto found = values->texts.constFind(themeNameKey);
            found != values->texts.constEnd()) {
            theme = *found;
        }
    }
    // Emits only on a real change; a missing theme and an empty theme name count as different.
    if (theme != themeName_) {
        themeName_ = theme;
        emit changed();
    }
}

} // namespace ostrel::x11
