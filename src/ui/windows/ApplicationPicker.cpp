/*
 * Runs a window-modal picker of installed applications: a search field over an icon list, with
 * Cancel and Add. The list is sorted by name, and each item carries its application's location in
 * a data role. chosen() collects the locations of the items that are both selected and visible.
 * Add, an activated item and Return lead to accept, which finishes only when something is chosen.
 * Cancel, Escape and the window's close button finish with an empty list. finished_ makes sure
 * finished is emitted once, and the window deletes itself when it closes.
 */
#include "ui/windows/ApplicationPicker.h"

#include "platform/WorkAreas.h"

#include "platform/AppIconProvider.h"
#include "system/InstalledApplications.h"
#include "ui/panel/AppAppearance.h"
#include "ui/panel/ReadingOrder.h"
#include "ui/panel/UiFont.h"
#include "ui/panel/WindowKeys.h"
#include "ui/windows/SettingsState.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel {

namespace {

constexpr int iconSide = 20;
// The item's text is only for showing and filtering; the location under this role is what the
// picker hands back.
constexpr int locationRole = Qt::UserRole + 1;

QIcon applicationIcon(const InstalledApplication &application)
{
    QIcon icon = AppIconProvider::iconNamed(application.icon);
    if (icon.isNull()) {
        // Without a themed icon, a generated image at AppIconProvider::side is made from the
        // bundle ID and name.
        icon = QIcon(QPixmap::fromImage(AppIconProvider::standIn(
            AppIconProvider::side, application.bundleID, application.name)));
    }
    return icon;
}

} // namespace

ApplicationPicker::ApplicationPicker(const ViewEnvironment &environment, QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("application-picker"));
    setWindowTitle(QStringLiteral("Add Applications"));
    setWindowModality(Qt::WindowModal);
    // The picker deletes itself once closed, so callers must not keep using it after finished.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(UiFont::body());
    resize(420, 480);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 14);
    column->setSpacing(10);
    filter_ = new QLineEdit;
    filter_->setObjectName(QStringLiteral("application-picker-filter"));
    filter_->setPlaceholderText(QStringLiteral("Search"));
    filter_->setAccessibleName(QStringLiteral("Search"));
    filter_->setClearButtonEnabled(true);
    column->addWidget(filter_);

    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("application-picker-list"));
    list_->setAccessibleName(QStringLiteral("Applications"));
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setIconSize(QSize(iconSide, iconSide));
    list_->setUniformItemSizes(true);
    list_->setSpacing(1);
    column->addWidget(list_, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setObjectName(QStringLiteral("application-picker-cancel"));
    buttons->addWidget(cancel_);
    add_ = new QPushButton(QStringLiteral("Add"));
    add_->setObjectName(QStringLiteral("application-picker-add"));
    add_->setDefault(true);
    buttons->addWidget(add_);
    column->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &ApplicationPicker::reject);
    connect(add_, &QPushButton::clicked, this, &ApplicationPicker::accept);
    connect(list_, &QListWidget::itemSelectionChanged, this,
            [this] { add_->setEnabled(!chosen().isEmpty()); });
    // Activating an item, by double click or by a key, accepts the whole selection, not just that
    // item.
    connect(list_, &QListWidget::itemActivated, this, &ApplicationPicker::accept);
    connect(filter_, &QLineEdit::textChanged, this, &ApplicationPicker::applyFilter);
    WindowKeys::onEscape(this, [this] { reject(); });
    // click() on a disabled Add does nothing, so Return does nothing while no item is chosen.
    WindowKeys::onReturn(this, [this] { add_->click(); });

    AppAppearance::attach(this, environment);
    // environment.installedApplications may be null; the list then stays empty.
    fill(environment.installedApplications);
    // Nothing is selected after filling, so Add starts disabled.
    add_->setEnabled(false);
    filter_->setFocus();
    // Placed last, after resize and layout, so that size() is the final size.
    placeOver(owner);
}

void ApplicationPicker::placeOver(QWidget *owner)
{
    if (!owner) {
        return;
    }
    // Window managers place a new window wherever they like; a sheet the user asked for from the
    // settings window belongs on top of it, kept on the screen it is on.
    const QWidget *top = owner->window();
    // Placed by its frame, taken to be as thick as the owner's.
    const QRect ownerFrame = top->frameGeometry();
    const QRect ownerInside = top->geometry();
    // The frame is the difference between the owner's outer and inner sizes. For example, an outer
    // 800×600 and an inner 780×570 give a 20×30 frame, and the 420×480 picker is placed as a
    // 440×510 rectangle.
    const QSize frame(ownerFrame.width() - ownerInside.width(),
                      ownerFrame.height() - ownerInside.height());
    QRect placed(QPoint(), size() + frame);
    placed.moveCenter(ownerFrame.center());
    // move() on a top-level window places its frame's top-left, which matches a rectangle that
    // includes the frame. The rectangle is centred on the owner and kept inside the work area of
    // the owner's screen.
    move(WorkAreas::keptInside(placed, WorkAreas::availableFor(ownerFrame)).topLeft());
    WorkAreas::follow(this);
}

void ApplicationPicker::fill(InstalledApplications *installed)
{
    if (!installed) {
        return;
    }
    // Pairs the name shown with its application, so that both can be sorted together.
    struct Entry {
        QString name;
        InstalledApplication application;
    };
    QList<Entry> entries;
    for (const InstalledApplication &application : installed->applications()) {
        entries.append(
            {SettingsState::applicationName(application, application.location), application});
    }
    // Compared lower-cased and locale-aware. The stable sort keeps equal names in the order the
    // applications came in.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return QString::localeAwareCompare(a.name.toLower(), b.name.toLower()) < 0;
    });
    for (const Entry &entry : std::as_const(entries)) {
        // Names come from other programs' entries: an item shows its text as it is.
        auto *item = new QListWidgetItem(applicationIcon(entry.application), entry.name);
        item->setData(locationRole, entry.application.location);
        list_->addItem(item);
    }
}

void ApplicationPicker::applyFilter(const QString &text)
{
    // An empty or all-space search shows every item. Matching is case-insensitive on a part of the
    // name, so "fire" matches "Firefox".
    const QString wanted = text.trimmed();
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem *item = list_->item(i);
        const bool shown = wanted.isEmpty() || item->text().contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (!shown) {
            // Hidden items lose their selection, so they cannot be added without being seen.
            item->setSelected(false);
        }
    }
}

void ApplicationPicker::select(const QStringList &names)
{
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem *item = list_->item(i);
        // Matches the shown names exactly and case-sensitively. Every item that is hidden or not
        // named is deselected.
        item->setSelected(!item->isHidden() && names.contains(item->text()));
    }
}

QStringList ApplicationPicker::chosen() const
{
    QStringList locations;
    for (int i = 0; i < list_->count(); ++i) {
        const QListWidgetItem *item = list_->item(i);
        if (item->isSelected() && !item->isHidden()) {
            locations.append(item->data(locationRole).toString());
        }
    }
    return locations;
}

void ApplicationPicker::accept()
{
    const QStringList locations = chosen();
    // With nothing chosen, the window stays open and nothing is emitted.
    if (locations.isEmpty()) {
        return;
    }
    finish(locations);
}

void ApplicationPicker::reject()
{
    finish({});
}

void ApplicationPicker::finish(const QStringList &locations)
{
    // close() below runs closeEvent, which finds finished_ already set and does not emit a second
    // time.
    if (finished_) {
        return;
    }
    finished_ = true;
    emit finished(locations);
    close();
}

void ApplicationPicker::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // The window's own close button is a Cancel.
    if (!finished_) {
        finished_ = true;
        emit finished({});
    }
}

bool ApplicationPicker::focusNextPrevChild(bool next)
{
    // Uses the reading order first, and falls back to Qt's own order when that order does not move
    // the focus.
    return ReadingOrder::moveFocus(this, next) || QWidget::focusNextPrevChild(next);
}

} // namespace ostrel
