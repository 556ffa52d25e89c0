#include "app/ui/common/Accessibility.h"
#include "app/ui/common/AppStyle.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The view tests run with a widgets application on the offscreen platform, without the user's session
// bus, and with every per-user folder in a fresh private folder, so that nothing reaches the real home.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    std::string root = (std::filesystem::temp_directory_path() / "pelmora-ui-tests-XXXXXX").string();
    if (!::mkdtemp(root.data()))
        return 2;
    for (const char* variable :
         {"XDG_RUNTIME_DIR", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        ::setenv(variable, root.c_str(), 1);

    int result = 0;
    {
        // Qt's own file dialogs, which the tests can reach into on any platform.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QApplication app(argc, argv);
        // Controls drawn as the program draws them.
        pelmora::AppStyle::install();
        pelmora::Accessibility::install();
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return result;
}
