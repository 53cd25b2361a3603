// An in-memory event store for the model's tests.
#pragma once

#include "Base/Model/EventModel.h"
#include "Base/Model/HVEvent.h"
#include "Base/Model/ImportOperation.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"

#include <gtest/gtest.h>

// SetUp builds its chain in a fixed order: the model, a coordinator with its store, a context on
// that coordinator, then the event handed to the parser. A derived SetUp must run this one before
// it uses `context`.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(eventModel());
        coordinator = store::Coordinator::create(eventModel());
        ASSERT_TRUE(coordinator->addInMemoryStore());
        context = store::Context::create(coordinator);
        event = HVEvent::insertInManagedObjectContext(*context);
        parser.setEvent(event);
    }

    // Malformed text marks the test as failed through EXPECT, with the parser's message, and the
    // value is still returned.
    static fnd::Value json(std::string_view text) {
        std::string error;
        auto value = fnd::parseJSON(text, &error);
        EXPECT_TRUE(error.empty()) << error;
        return value;
    }

    std::shared_ptr<store::Coordinator> coordinator;
    std::shared_ptr<store::Context> context;
    std::shared_ptr<HVEvent> event;
    ImportOperation parser;
    std::optional<HVError> error;
};
