// The screens of the menu module for the screen registry: the event's menu in the layout of its type.
#pragma once

class HVScreenRegistry;

void registerMenuScreens(HVScreenRegistry& registry);
