/*
 * Points VEMRALOK_DOCS at a temporary folder and installs a memory settings store for the length
 * of a test.
 */
#include "support/station_fixture.h"

#include <QDir>

void StationFixture::SetUp()
{
    ASSERT_TRUE(m_docs.isValid());
    m_previousDocs = qgetenv("VEMRALOK_DOCS");
    qputenv("VEMRALOK_DOCS", QFile::encodeName(m_docs.path()));
    ASSERT_TRUE(QDir().mkpath(productPath()));
    auto store = std::make_unique<MemorySettingsStore>();
    // Kept for settings(), as the next line gives the ownership away.
    m_settings = store.get();
    installSettingsStore(std::move(store));
}

void StationFixture::TearDown()
{
    // An empty store follows, so the test's settings do not reach the next one.
    installSettingsStore(std::make_unique<MemorySettingsStore>());
    m_settings = nullptr;
    if (m_previousDocs.isEmpty())
        qunsetenv("VEMRALOK_DOCS");
    else
        qputenv("VEMRALOK_DOCS", m_previousDocs);
}

QString StationFixture::productPath() const
{
    return m_docs.path() + QStringLiteral("/Vemra-Lok");
}
