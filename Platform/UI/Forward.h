// Declarations of the UI layer, for headers that only pass its types along.
#pragma once

#include <memory>

namespace ui {

// Names each type without its definition, which is enough for pointers, references and the
// shared_ptr aliases below. Code that calls a member, derives from a type or holds one by value
// needs that type's own header.
class ActionSheet;
class ActionSheetDelegate;
class ActivityIndicatorView;
class AlertView;
class AlertViewDelegate;
class Animation;
class Application;
class BarButtonItem;
class Button;
class Control;
class Driver;
class DropDownMenu;
class GestureRecognizer;
class ImageView;
class Keyboard;
class Label;
class NavigationBar;
class NavigationController;
class NavigationItem;
class PageControl;
class PopoverController;
class Responder;
class Screen;
class ScrollView;
class ScrollViewDelegate;
class SearchBar;
class SegmentedControl;
class Slider;
class Switch;
class TableView;
class TableViewCell;
class TableViewDataSource;
class TableViewDelegate;
class TextField;
class TextView;
class Toolbar;
class Touch;
class View;
class ViewController;
class WebView;
class Window;
// Keep the keyword the same as in the definition: the language lets class and struct mix, but some
// compilers warn.
struct Device;
struct EdgeInsets;
struct Event;
struct IndexPath;

using ViewPtr = std::shared_ptr<View>;
using ViewControllerPtr = std::shared_ptr<ViewController>;
using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

} // namespace ui
