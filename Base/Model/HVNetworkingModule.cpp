/*
 * Turns the module's JSON into stored attributes and a fresh list of items. The shared module
 * fields and the mapped attributes come first, then the connection types, and only then are the
 * old items deleted and new ones inserted in the module's own context. One running counter numbers
 * the built-in and the delivered entries, so their order values form a single sequence.
 */
#include "Base/Model/HVNetworkingModule.h"

#include "Base/Model/HVMappedModule.h"
#include "Base/Model/HVNetworkingItem.h"
#include "Base/Model/JSONVersioning.h"
#include "Base/Model/ObjectMapping.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Context.h"

bool HVNetworkingModule::parseJSON(const fnd::Value& json, ImportOperation* parser, unsigned version,
                                   std::optional<HVError>* error) {
    if (!parseModuleBase(*this, json, parser, version, error) ||
        !mapJSON(json, *this, nullptr, version, error))
        return false;
    const auto& connect = json["connect"];
    if (!connect.isArray())
        return failParsing(entityName(), json, error);
    setConnectionTypes(connect);

    // Deleting waits until the checks above have passed: a document without a "connect" array is
    // refused with the old items still in place.
    for (const auto& item : items())
        context()->deleteObject(item);
    struct BuiltIn {
        const char* type;
        const char* title;
    };
    static const BuiltIn builtIns[] = {
        {"businesscard", "net_business_card"}, {"encounters", "net_encounters"}, {"msge", "net_messages"}};
    std::int32_t order = 0;
    for (const auto& builtIn : builtIns) {
        auto item = HVNetworkingItem::insertInManagedObjectContext(*context());
        item->setType(fnd::Value(builtIn.type));
        item->setTitle(fnd::Value(fnd::localizedString(builtIn.title)));
        item->setOrderValue(order++);
        addItemsObject(item);
    }
    if (const auto& list = json["items"]; list.isArray())
        for (const auto& element : list.asArray()) {
            // A skipped element uses up no order value: a dictionary, a number and a dictionary
            // get 3, nothing and 4.
            if (!element.isDictionary())
                continue;
            auto item = HVNetworkingItem::insertInManagedObjectContext(*context());
            if (!item->parseJSON(element, parser, version, error)) {
                // The item is already in the context at this point, so a refused one has to be
                // deleted explicitly.
                context()->deleteObject(item);
                return false;
            }
            item->setOrderValue(order++);
            addItemsObject(item);
        }
    return true;
}
