#pragma once

#include "app/model/AppSection.h"
#include "app/model/Changed.h"

#include <QObject>

#include <cstdint>

namespace pelmora {

// Which section the main window shows, and the requests to bring the window forward.
class Navigation : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    AppSection section() const { return m_section; }
    void setSection(AppSection section) {
        if (replace(m_section, section))
            emit sectionChanged();
    }
    // Raised by one for each request to bring the main window forward.
    std::int64_t windowRequest() const { return m_windowRequest; }
    // Shows a section of the main window and asks for the window to come forward.
    void open(AppSection section) {
        setSection(section);
        ++m_windowRequest;
        emit windowRequestChanged();
    }

signals:
    void sectionChanged();
    void windowRequestChanged();

private:
    AppSection m_section = AppSection::processes;
    std::int64_t m_windowRequest = 0;
};

} // namespace pelmora
