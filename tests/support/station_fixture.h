#pragma once

#include "platform/settings_store.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every test of the station gets a temporary shared documents folder (with
// its product folder made) and a settings store of its own in memory.
class StationFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The temporary shared documents folder and its product folder.
    QString docsFolder() const { return m_docs.path(); }
    QString productPath() const;
    // A path in the temporary folder.
    QString pathIn(const QString &relative) const { return m_docs.filePath(relative); }
    MemorySettingsStore &settings() const { return *m_settings; }

private:
    QTemporaryDir m_docs;
    MemorySettingsStore *m_settings = nullptr;
    QByteArray m_previousDocs;
};
