#pragma once

#include <QObject>

class QLabel;
class QWidget;

namespace pelmora {

class AppModel;

// Tells the user of every action the model's services refused, as demo mode refuses them all, where it
// was asked: a note over the foot of the active pop-up (the tray's panel) or window, which goes after a
// few seconds. Refusals that come while a note is up join it.
class RefusalNotice : public QObject {
    Q_OBJECT

public:
    explicit RefusalNotice(AppModel& model, QObject* parent = nullptr);

    // The note over that window while it is shown; none otherwise.
    static QLabel* shownOver(const QWidget* window);

private:
    static void tell(const QString& message);
};

} // namespace pelmora
