// Declarations of the object store, for headers that only pass its types along.
#pragma once

#include <memory>

namespace store {

class Any;
class Context;
class Coordinator;
class Entity;
class EntityBuilder;
class FetchedResultsController;
class FetchShare;
class FetchedResultsDelegate;
class Model;
class Object;
class ObjectID;
class Observation;
class Predicate;
class RelationshipSet;
class SortDescriptor;
class ValueTransformer;
struct Attribute;
struct FetchRequest;
struct KeyRun;
struct ObjectChanges;
struct Relationship;
struct SaveNotification;
struct SectionInfo;
struct StoreMetadata;

using ObjectPtr = std::shared_ptr<Object>;
using ContextPtr = std::shared_ptr<Context>;
using PredicatePtr = std::shared_ptr<const Predicate>;

} // namespace store
