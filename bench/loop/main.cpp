// The application model's loop on this machine's real /proc and /sys and the real clock, sampling every
// 2 seconds as while a window is open, with no desktop: no windows, notifications or signals sent.
// peers.sh measures its CPU time beside other monitors. Runs until SIGTERM or SIGINT.

#include "app/desktop/LinuxClock.h"
#include "app/desktop/QuitSignals.h"
#include "app/model/AppModel.h"
#include "bench/ModelServices.h"

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace pelmora;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QuitSignals quit;

    // A home of its own: no rules act and nothing the user keeps is touched.
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-loop-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return 1;
    std::string home = pattern;

    AppModelServices services = bench::realMachine(home, std::make_shared<LinuxClock>());
    services.defaults->set(setting::openInterval, 2);
    int status = 0;
    {
        AppModel model(std::move(services), false);
        model.updateVisibility(true);
        status = app.exec();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}
