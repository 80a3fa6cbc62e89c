/*
 * Installs the buttons' keys on every call, then sets an IndicatorStyle unless the application's
 * style already is one.
 */
#include "ui/panel/UiStyle.h"

#include "ui/panel/ButtonKeys.h"
#include "ui/panel/IndicatorStyle.h"

#include <QApplication>

namespace ostrel {

void UiStyle::install(QApplication &application)
{
    ButtonKeys::install(application);
    if (qobject_cast<IndicatorStyle *>(application.style())) {
        return;
    }
    application.setStyle(new IndicatorStyle);
}

} // namespace ostrel
