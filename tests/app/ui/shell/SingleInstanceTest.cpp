/*
 * Tests the single-instance guard on a private session bus. The first copy to claim the name keeps
 * it, a later copy hands its files over, and outside launchers calling the standard application
 * interface reach the running copy. Each test opens named connections through the fixture and
 * spies on the running copy's openRequested and activateRequested signals. While a call is in
 * flight, the test keeps this thread's event loop turning so the running copy can answer. The last
 * two tests cover a bus peer that stops answering and a connection with no bus behind it.
 */
#include "app/ui/shell/SingleInstance.h"
#include "app/support/Child.h"
#include "app/support/DesktopSession.h"
#include "support/StoppedPeer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QSignalSpy>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <future>

namespace pelmora {
namespace {

using namespace testing;

class SingleInstanceTest : public PrivateBusTest {
protected:
    // The hand-over waits for the answer, which the running copy gives from this thread's event loop.
    bool handOver(const QStringList& files) {
        QDBusConnection bus = connect("second");
        // The hand-over runs on another thread because it waits for the reply. The lambda captures
        // bus and files by reference, which holds only because this function takes the result
        // before returning.
        auto answer = std::async(std::launch::async, [&] { return SingleInstance::handOver(bus, files); });
        // Polling with a zero timeout keeps the event loop running, so the first copy can receive
        // the call and reply. Blocking on get() here would leave the call unanswered.
        waitUntil([&] { return answer.wait_for(0s) == std::future_status::ready; });
        return answer.get();
    }
};

TEST_F(SingleInstanceTest, TheFirstCopyOwnsTheNameAndALaterOneHandsOver) {
    SingleInstance first(connect("first"));
    // ASSERT rather than EXPECT, since every later step needs this copy to own the name.
    ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
    SingleInstance second(connect("second"));
    EXPECT_EQ(second.claim(), SingleInstance::Claim::running);

    QSignalSpy opened(&first, &SingleInstance::openRequested);
    QSignalSpy activated(&first, &SingleInstance::activateRequested);
    // Paths with a space and a hash arrive unchanged, in order, in one openRequested signal. A
    // hand-over that carries files raises no activateRequested.
    EXPECT_TRUE(handOver({"/home/me/Shared Rules.pelmorarules", "/tmp/#2.pelmorarules"}));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toStringList(),
              (QStringList{"/home/me/Shared Rules.pelmorarules", "/tmp/#2.pelmorarules"}));
    EXPECT_TRUE(activated.isEmpty());

    // An empty list asks only for the window: one activation and no further open request.
    EXPECT_TRUE(handOver({}));
    EXPECT_EQ(activated.size(), 1);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(SingleInstanceTest, LaunchersCallingTheInterfaceBringTheWindowOrOpenLocalFiles) {
    SingleInstance first(connect("first"));
    ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
    QSignalSpy opened(&first, &SingleInstance::openRequested);
    QSignalSpy activated(&first, &SingleInstance::activateRequested);
    QDBusConnection caller = connect("second");
    auto call = [&](const QString& method, const QVariantList& arguments) {
        auto message = QDBusMessage::createMethodCall(SingleInstance::serviceName, SingleInstance::objectPath,
                                                      "org.freedesktop.Application", method);
        message.setArguments(arguments);
        // The raw message is sent asynchronously as an outside launcher would send it; the lambda
        // reports whether the reply was not an error.
        auto reply = caller.asyncCall(message);
        waitUntil([&] { return reply.isFinished(); });
        return !reply.isError();
    };
    // Open takes URIs plus an empty platform-data map. The file URI is decoded to a local path
    // (%20 becomes a space) and the https one is dropped, so only "/tmp/a b.pelmorarules" is
    // requested.
    EXPECT_TRUE(
        call("Open", {QStringList{"file:///tmp/a%20b.pelmorarules", "https://example.org/c.pelmorarules"},
                      QVariantMap()}));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toStringList(), QStringList{"/tmp/a b.pelmorarules"});
    // Nothing that can be opened here: the window comes forward all the same.
    EXPECT_TRUE(call("Open", {QStringList{"https://example.org/c.pelmorarules"}, QVariantMap()}));
    // ActivateAction, even named quit, only raises the window. With the second Open this makes two
    // activations, while the first Open, which had a local file, made none.
    EXPECT_TRUE(call("ActivateAction", {QString("quit"), QVariantList(), QVariantMap()}));
    EXPECT_EQ(activated.size(), 2);
    EXPECT_EQ(opened.size(), 1);
}

// The running copy goes without waiting on a bus that hangs, as it used to for the 25 s of a blocking
// call; the name is free for the next copy once the bus answers again.
TEST_F(SingleInstanceTest, TheRunningCopyGoesWithoutWaitingOnABusThatHangs) {
    auto first = std::make_unique<SingleInstance>(connect("first"));
    ASSERT_EQ(first->claim(), SingleInstance::Claim::first);
    {
        StoppedPeer stopped(session.peers().front(), 20s);
        first.reset();
        // Destroying the first copy must finish while the peer is still stopped, which shows it
        // did not block on a bus reply.
        EXPECT_FALSE(stopped.resumed()) << "went only once the bus answered";
    }
    QDBusConnection other = connect("second");
    // The name is released only once the bus answers again, so the test polls for that before the
    // next copy claims.
    EXPECT_TRUE(waitUntil([&] { return !other.interface()->isServiceRegistered(SingleInstance::serviceName); }));
    SingleInstance next(other);
    EXPECT_EQ(next.claim(), SingleInstance::Claim::first);
}

TEST_F(SingleInstanceTest, WithoutABusTheProgramRunsOnItsOwn) {
    SingleInstance alone(QDBusConnection::connectToBus("disabled:", "first"));
    // claim reports noBus instead of first or running, and the program goes on as a lone copy.
    EXPECT_EQ(alone.claim(), SingleInstance::Claim::noBus);
    QString error;
    // A hand-over without a bus fails and can report why through the optional error string.
    EXPECT_FALSE(SingleInstance::handOver(QDBusConnection::connectToBus("disabled:", "second"), {}, &error));
    // Connections opened by name with connectToBus stay registered under that name until removed,
    // so both are dropped here.
    for (const char* name : {"first", "second"})
        QDBusConnection::disconnectFromBus(name);
}

} // namespace
} // namespace pelmora
