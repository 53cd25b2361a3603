// The store model "Event" of every event store and of the event catalogue, built once from Event.model.
#pragma once

#include <memory>

namespace store {
class Model;
}

// Built on first use (also under concurrent first use) and shared; null only when the generated
// description does not hold together, which the tests catch.
std::shared_ptr<const store::Model> eventModel();

// The generated builder behind eventModel().
std::shared_ptr<store::Model> buildEventModel();
