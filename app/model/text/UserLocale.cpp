#include "app/model/text/UserLocale.h"

#include <QLocale>

namespace pelmora {

const Locale& userLocale() {
    static const Locale locale = [] {
        QLocale system = QLocale::system();
        // The bare C locale has no wording of its own; it reads as plain English.
        if (system.language() == QLocale::C)
            return Locale{"en_US"};
        return Locale{system.name().toStdString()};
    }();
    return locale;
}

} // namespace pelmora
