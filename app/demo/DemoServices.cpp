#include "app/demo/DemoServices.h"

#include "app/demo/Demo.h"

#include <string>
#include <utility>

namespace pelmora::Demo {

namespace {

// Writes down what was refused where the user of the machine may look, and tells the user on screen in
// a sentence for its kind of action, since the log may not be there and names thread ids.
class Refusing {
public:
    Refusing(std::shared_ptr<SystemLog> log, std::shared_ptr<Refusals> refusals)
        : m_log(std::move(log)), m_refusals(std::move(refusals)) {}

protected:
    // Where the caller tells the user itself.
    void note(const std::string& what) const { m_log->info("Demo mode refused to " + what); }
    void refuse(const std::string& what, const std::string& told) const {
        note(what);
        m_refusals->refuse(told);
    }

private:
    std::shared_ptr<SystemLog> m_log;
    std::shared_ptr<Refusals> m_refusals;
};

class RefusedSignals final : public platform::ProcessSignals, Refusing {
public:
    using Refusing::Refusing;
    bool send(const ProcessTarget& target, platform::Signal signal) override {
        refuse(std::string(signal == platform::Signal::kill ? "kill" : "terminate") + " process " +
                   std::to_string(target.pid),
               "Demo mode ends no process.");
        return false;
    }
};

// Every thread can be read, so that a change is asked for and refused.
class RefusedPriority final : public PriorityControl, Refusing {
public:
    using Refusing::Refusing;
    std::vector<std::int32_t> threads(std::int32_t pid) override { return {pid}; }
    std::optional<ThreadPriority> priority(std::int32_t) override { return ThreadPriority{}; }
    ThreadChange lowerThread(std::int32_t tid) override {
        refuse("lower the priority of thread " + std::to_string(tid), "Demo mode changes no priority.");
        return ThreadChange::refused;
    }
    ThreadChange restoreThread(std::int32_t tid, const ThreadPriority&) override {
        refuse("restore the priority of thread " + std::to_string(tid), "Demo mode changes no priority.");
        return ThreadChange::refused;
    }
};

// The world's apps are made up: none is quit or opened.
class RefusedApps final : public RunningApps, Refusing {
public:
    using Refusing::Refusing;
    void terminate(const RunningApp& instance) override {
        refuse("quit " + instance.app.bundlePath, "Demo mode quits no app.");
    }
    void forceTerminate(const RunningApp& instance) override {
        refuse("force quit " + instance.app.bundlePath, "Demo mode quits no app.");
    }
    bool isTerminated(const RunningApp&) override { return false; }
    std::optional<std::string> open(const std::string& bundlePath) override {
        refuse("open " + bundlePath, "Demo mode opens no app.");
        return "demo mode opens no app";
    }
};

class RefusedFileManager final : public FileManager, Refusing {
public:
    using Refusing::Refusing;
    void show(const std::filesystem::path& path) override {
        refuse("show " + path.string(), "Demo mode opens no folder.");
    }
    void open(const std::filesystem::path& path) override {
        refuse("open " + path.string(), "Demo mode opens no file.");
    }
};

// Reads the machine's entry, so that Settings shows what the next login will do; Settings tells why
// the switch went back.
class RefusedLoginItem final : public LoginItem, Refusing {
public:
    RefusedLoginItem(std::shared_ptr<LoginItem> machine, std::shared_ptr<SystemLog> log,
                     std::shared_ptr<Refusals> refusals)
        : Refusing(std::move(log), std::move(refusals)), m_machine(std::move(machine)) {}
    bool enabled() const override { return m_machine->enabled(); }
    std::optional<std::string> setEnabled(bool on) override {
        note(on ? "open Pelmora at login" : "stop opening Pelmora at login");
        return "Demo mode changes nothing on this computer; Pelmora's login item is left as it is.";
    }

private:
    std::shared_ptr<LoginItem> m_machine;
};

} // namespace

AppModelServices services(AppModelServices machine) {
    auto log = machine.log;
    auto refusals = machine.refusals = std::make_shared<Refusals>();
    machine.processSignals = std::make_shared<RefusedSignals>(log, refusals);
    machine.priority = std::make_shared<RefusedPriority>(log, refusals);
    machine.runningApps = std::make_shared<RefusedApps>(log, refusals);
    machine.fileManager = std::make_shared<RefusedFileManager>(log, refusals);
    machine.loginItem = std::make_shared<RefusedLoginItem>(machine.loginItem, log, refusals);
    // No docker to be found: the world's containers exist nowhere else.
    machine.docker = {};
    // Settings change for this run only.
    machine.defaults->keepInMemory();
    machine.demoWorld = state;
    return machine;
}

} // namespace pelmora::Demo
