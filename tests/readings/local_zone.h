#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

// Puts this process's local time into the named zone for its lifetime and
// restores the previous zone after.
class ScopedLocalZone
{
public:
    explicit ScopedLocalZone(const char *zone)
        : m_previous(qgetenv("TZ")), m_hadZone(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ScopedLocalZone()
    {
        if (m_hadZone)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        ::tzset();
    }
    ScopedLocalZone(const ScopedLocalZone &) = delete;
    ScopedLocalZone &operator=(const ScopedLocalZone &) = delete;

private:
    QByteArray m_previous;
    bool m_hadZone = false;
};

// A fixture run with this process's local time in the zone that the test
// names as its parameter; the zone is set before the fixture's own set-up
// and restored after its tear-down.
template <typename Fixture>
class InLocalZone : public Fixture, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        m_zone.emplace(this->GetParam());
        Fixture::SetUp();
    }
    void TearDown() override
    {
        Fixture::TearDown();
        m_zone.reset();
    }

private:
    std::optional<ScopedLocalZone> m_zone;
};

// The zones the readings are tried in: one that keeps summer time (its
// clocks change on 31 March and 27 October 2024) and one that does not.
inline const char *const kSummerTimeZones[] = {"Europe/Berlin", "Europe/Istanbul"};

// A test name of a zone: "Europe/Berlin" gives "Europe_Berlin".
inline std::string zoneTestName(const char *zone)
{
    std::string name(zone);
    for (char &c : name)
        if (c == '/')
            c = '_';
    return name;
}
