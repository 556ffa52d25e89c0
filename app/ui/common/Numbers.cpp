#include "app/ui/common/Numbers.h"

#include <QLocale>
#include <QString>

namespace pelmora::Numbers {

std::string oneFractionDigit(double value, const Locale& locale) {
    QLocale qt(QString::fromStdString(locale.identifier));
    return qt.toString(value, 'f', 1).toStdString();
}

} // namespace pelmora::Numbers
