#include "readings/views/view_filler.h"

#include "readings/readings_db_fixture.h"
#include "support/event_wait.h"
#include "support/freed_on.h"

#include <QThread>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

namespace {

using ViewFillerTest = ReadingsDbFixture;

} // namespace

// What a fill read and its apply left behind (a pane that took nothing, a
// meter chosen since) goes with the fill's closure, which the worker frees.
TEST_F(ViewFillerTest, WhatAnApplyLeavesIsFreedOnTheWorker)
{
    std::atomic<Qt::HANDLE> freedOn{nullptr};
    bool applied = false;
    ViewFiller filler(params(), 0, [&]() -> ViewFiller::Work {
        return [&](Database &) -> ViewFiller::Apply {
            auto leftOver = std::make_shared<FreedOn>(freedOn);
            return [&applied, leftOver] { applied = true; };
        };
    });
    filler.request();
    ASSERT_TRUE(spinUntil([&] { return applied && freedOn.load() != nullptr; }));
    EXPECT_NE(freedOn.load(), QThread::currentThreadId());
}

// Discarded things are freed on the worker, and those left when the filler
// goes are freed with it.
TEST_F(ViewFillerTest, DiscardedThingsAreFreedOnTheWorker)
{
    std::atomic<Qt::HANDLE> freedOn{nullptr};
    ViewFiller filler(params(), 0, [] { return ViewFiller::Work(); });
    filler.discard(std::make_shared<FreedOn>(freedOn));
    ASSERT_TRUE(spinUntil([&] { return freedOn.load() != nullptr; }));
    EXPECT_NE(freedOn.load(), QThread::currentThreadId());
}
