// The line-state lights take the port's status from a reader thread: on a
// USB serial adapter each question is a request that can take seconds, so
// it is never asked on the window thread.
#include "comm/line_lights_controller.h"
#include "comm/serial_link.h"
#include "comm/tick_clock.h"

#include "pty_peer.h"

#include "support/station_fixture.h"

#include <QThread>

#include <sys/ioctl.h>

#include <mutex>
#include <vector>

namespace {

class LineLightsReaderTest : public StationFixture
{
protected:
    // Every question: the thread it was asked on; the answer is the
    // device's own (a pseudo-terminal tells nothing) with CTS and DSR up.
    LineStatus ask(int fd)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            askedOn.push_back(QThread::currentThread());
        }
        LineStatus status = readLineStatus(fd);
        status.modemBits = TIOCM_CTS | TIOCM_DSR;
        return status;
    }

    std::vector<QThread *> threads()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return askedOn;
    }

    std::mutex mutex;
    std::vector<QThread *> askedOn;
};

} // namespace

TEST_F(LineLightsReaderTest, ThePortIsAskedOffTheWindowThreadAndItsLinesReachTheLights)
{
    ScopedTickScale faster(0.04);
    PtyPeer peer;
    ASSERT_TRUE(peer.isValid());
    SerialLink link;
    ASSERT_TRUE(link.openDevice(peer.slavePath(), 9600, SerialLineMode::Unchanged)) << link.lastError().toStdString();
    LineLightsController lights(link);
    lights.setStatusQuery([this](int fd) { return ask(fd); });
    std::vector<LineLights> shown;
    QObject::connect(&lights, &LineLightsController::lightsChanged, [&shown](LineLights l) { shown.push_back(l); });

    lights.setActive(true);
    ASSERT_TRUE(spinUntil([&] { return lights.lights().isOn(LineLight::Cts); }, 10000));
    EXPECT_TRUE(lights.lights().isOn(LineLight::Dsr));
    EXPECT_FALSE(lights.lights().isOn(LineLight::Dcd));
    ASSERT_TRUE(spinUntil([&] { return threads().size() >= 3; }, 10000)) << "the port is asked again at every tick";
    for (QThread *thread : threads())
        EXPECT_NE(thread, QThread::currentThread()) << "the port was asked on the window thread";

    lights.setActive(false);
    EXPECT_FALSE(lights.lights().any());
    ASSERT_FALSE(shown.empty());
    EXPECT_FALSE(shown.back().any());
}
