/*
 * Lets GoogleTest show a QString as quoted text in failure messages.
 */
#include "Printing.h"

#include <ostream>

void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
