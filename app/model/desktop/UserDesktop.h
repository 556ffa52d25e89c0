#pragma once

#include "app/model/AppSection.h"
#include "app/model/jobs/Lane.h"
#include "app/model/platform/FileManager.h"
#include "app/model/platform/LoginItem.h"
#include "app/model/platform/NotificationCenter.h"
#include "app/model/platform/Refusals.h"
#include "app/model/processes/ProcessWork.h"

#include <QCoroTask>
#include <QObject>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmora {

// What the model asks of the user's desktop for the views: notifications, the file manager, opening a
// file, the login item; and the refusals the desktop's services meet, told to the user.
class UserDesktop : public QObject {
    Q_OBJECT

public:
    struct Services {
        std::shared_ptr<NotificationCenter> notifications;
        std::shared_ptr<FileManager> fileManager;
        std::shared_ptr<LoginItem> loginItem;
        // None where nothing is ever refused.
        std::shared_ptr<Refusals> refusals;
    };
    // The refusals of a request are told once the process workers have answered it, since more may be
    // on their way until then.
    UserDesktop(Services services, const ProcessWork& work, QObject* parent = nullptr);
    ~UserDesktop() override;

    // Tells the user at once; a click on the notification opens `opening`, when given.
    void notify(const std::string& title, const std::string& body, std::optional<AppSection> opening);
    // Asks for permission to notify where the desktop has one; waits for no answer.
    void requestNotificationPermission();
    // Shows a folder's contents, or a file selected in its folder, in the file manager.
    void showInFileManager(const std::filesystem::path& path);
    // Opens a file in the app the desktop opens it with.
    void openFile(const std::filesystem::path& path);

    // The desktop starts the program when the user logs in: read apart from the pool, as the entry lies
    // in the home folder, which may not answer.
    QCoro::Task<bool> opensAtLogin() const;
    // What came of asking the desktop to start the program at login, or no longer: what it will do now,
    // and the reason, for the user, when it failed.
    struct LoginChange {
        bool opens = false;
        std::optional<std::string> error;
    };
    QCoro::Task<LoginChange> setOpensAtLogin(bool on);

    // Refuses on the model's own behalf, as demo mode does what it asks no service for.
    void refuse(const std::string& message);

signals:
    // The services refused an action, as demo mode's refuse every one: a sentence for the user, told
    // once for each request however many refusals of that kind it met, after the call that asked.
    void refused(const std::string& message);

private:
    // Collects a refusal on the main thread; those of one request are told together, each once.
    void collectRefusal(const std::string& message);
    void tellRefusals();

    Services m_services;
    const ProcessWork& m_work;
    // Refusals not told yet.
    std::vector<std::string> m_refusals;
    mutable Lane m_loginItem;
};

} // namespace pelmora
