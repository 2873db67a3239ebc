#pragma once

#include "embedding/inprocessmessenger.h"
#include "embedding/taskrunner.h"

#include <gtest/gtest.h>

#include <memory>

// An engine side and a host side, each with a queue the test drains, so every delivery
// happens where the test says.
class ChannelFixture : public testing::Test {
protected:
    void drain()
    {
        while (host.runUntilIdle() + engine.runUntilIdle() > 0) {
        }
    }

    emb::ManualTaskRunner engine;
    emb::ManualTaskRunner host;
    std::unique_ptr<emb::InProcessMessenger> messenger = std::make_unique<emb::InProcessMessenger>(engine, host);
};
