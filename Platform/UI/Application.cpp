/*
 * Keeps the app-wide state: one Screen and one Application, each made on first use. Device or
 * orientation changes go from Screen to its observers, and background, foreground and memory
 * events go through notify to state observers and then the notification centre. The window list
 * holds raw pointers that touch cancelling, memory warnings and the choice of key window all walk,
 * so a window must leave it through windowDestroyed before it is gone. Image lookup depends on the
 * current Screen scale and on the search paths added beforehand.
 */
#include "Platform/UI/Application.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Process.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace ui {

Device Device::iPhone() {
    return {"iphone", {320, 568}, 2, Idiom::Phone};
}
Device Device::iPhone6() {
    return {"iphone6", {375, 667}, 2, Idiom::Phone};
}
Device Device::iPhonePlus() {
    return {"iphoneplus", {414, 736}, 3, Idiom::Phone};
}
Device Device::iPad() {
    return {"ipad", {768, 1024}, 2, Idiom::Pad};
}
Device Device::iPadPro() {
    return {"ipadpro", {1024, 1366}, 2, Idiom::Pad};
}

// The match is exact and case-sensitive; an unknown or empty name gives the iPhone.
Device Device::named(const std::string& name) {
    for (const Device& d : {iPhone(), iPhone6(), iPhonePlus(), iPad(), iPadPro()})
        if (d.name == name)
            return d;
    return iPhone();
}

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

// Observers are told even when the same device is set again, unlike setOrientation, which returns
// early when nothing changes.
void Screen::setDevice(const Device& device) {
    device_ = device;
    changed();
}

// Sizes are stored for portrait and swapped here, so a 320 by 568 device in landscape has bounds
// 568 wide and 320 high.
gfx::Rect Screen::bounds() const {
    gfx::Size s = device_.portraitSize;
    if (isLandscape(orientation_))
        s = {s.height, s.width};
    return {{0, 0}, s};
}

void Screen::setOrientation(Orientation orientation) {
    if (orientation == orientation_)
        return;
    orientation_ = orientation;
    changed();
}

std::size_t Screen::addChangeObserver(std::function<void()> observer) {
    observers_.push_back({nextObserver_, std::move(observer)});
    return nextObserver_++;
}

void Screen::removeChangeObserver(std::size_t id) {
    std::erase_if(observers_, [&](const auto& o) { return o.first == id; });
}

void Screen::changed() {
    // Iterates over a copy, so an observer may add or remove observers while it runs. One removed
    // during the round is still called in that round.
    for (const auto& [id, observer] : std::vector(observers_))
        observer();
}

Application& Application::shared() {
    static Application application;
    return application;
}

void Application::notify(const std::string& name) {
    for (const auto& [id, observer] : std::vector(stateObservers_))
        observer(name);
    fnd::NotificationCenter::defaultCenter().post(name, this);
}

void Application::afterNextFrame(std::function<void()> action) {
    afterNextFrame_.push_back(std::move(action));
}

void Application::frameRendered() {
    // The list is emptied before the actions are posted, and they run later from the main run
    // loop, not inside the rendering call. Each is posted once.
    for (auto& action : std::exchange(afterNextFrame_, {}))
        fnd::RunLoop::main().post(std::move(action));
}

void Application::enterBackground() {
    if (state_ == ApplicationState::Background)
        return;
    // Observers of this first notice still see the old state; those of DidEnterBackground see
    // Background, with touches already cancelled.
    notify(WillResignActiveNotification);
    state_ = ApplicationState::Background;
    for (Window* w : windows_)
        w->cancelTouches();
    notify(DidEnterBackgroundNotification);
}

void Application::enterForeground() {
    if (state_ != ApplicationState::Background)
        return;
    notify(WillEnterForegroundNotification);
    state_ = ApplicationState::Active;
    notify(DidBecomeActiveNotification);
}

namespace {

// The screens whose views are in the tree, outermost first.
void collectScreens(View& view, std::vector<std::shared_ptr<ViewController>>& screens) {
    // A view whose next responder is a view controller marks that controller's place in the tree.
    // Adding it before visiting the subviews puts parents ahead of children.
    if (auto* screen = dynamic_cast<ViewController*>(view.nextResponder()))
        screens.push_back(screen->shared_from_this());
    for (const ViewPtr& sub : view.subviews())
        collectScreens(*sub, screens);
}

} // namespace

void Application::receiveMemoryWarning() {
    // The controllers are collected first and held by shared pointers, so a handler that changes
    // the view tree neither upsets the walk nor destroys a controller still waiting its turn.
    std::vector<std::shared_ptr<ViewController>> screens;
    for (Window* window : windows_)
        collectScreens(*window, screens);
    for (const auto& screen : screens)
        screen->didReceiveMemoryWarning();
    notify(DidReceiveMemoryWarningNotification);
}

std::size_t Application::addStateObserver(StateObserver observer) {
    stateObservers_.push_back({nextObserver_, std::move(observer)});
    return nextObserver_++;
}

void Application::removeStateObserver(std::size_t id) {
    std::erase_if(stateObservers_, [&](const auto& o) { return o.first == id; });
}

std::vector<Window*> Application::windowsByLevel() const {
    std::vector<Window*> visible;
    for (Window* w : windows_)
        if (!w->isHidden())
            visible.push_back(w);
    // The stable sort keeps creation order among equal levels, and the last entry is the
    // front-most. Windows A, B, C with levels 0, 1, 0 come out as A, C, B.
    std::stable_sort(visible.begin(), visible.end(),
                     [](Window* a, Window* b) { return a->windowLevel() < b->windowLevel(); });
    return visible;
}

void Application::windowCreated(Window* window) {
    windows_.push_back(window);
}

void Application::windowDestroyed(Window* window) {
    // Must come before windowsByLevel, which calls isHidden on every window still listed.
    std::erase(windows_, window);
    // As when an alert goes: the front-most window left takes the keyboard again.
    if (keyWindow_ == window) {
        auto visible = windowsByLevel();
        std::erase(visible, window);
        keyWindow_ = visible.empty() ? nullptr : visible.back();
    }
}

// The scheme in lower case; empty when the text has none.
static std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || !fnd::isURLScheme(url.substr(0, colon)))
        return {};
    std::string scheme = url.substr(0, colon);
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

bool Application::canOpenURL(const std::string& url) const {
    std::string scheme = schemeOf(url);
    if (scheme.empty())
        return false;
    if (std::find(schemes_.begin(), schemes_.end(), scheme) != schemes_.end())
        return true;
    // A hook replaces the built-in list: once set, even "http" is refused unless the hook or the
    // registered schemes accept it.
    if (canOpenHook_)
        return canOpenHook_(scheme);
    static const char* builtIn[] = {"http", "https", "mailto", "tel", "sms", "maps"};
    for (const char* s : builtIn)
        if (scheme == s)
            return true;
    return false;
}

bool Application::openURL(const std::string& url) {
    if (!canOpenURL(url))
        return false;
    // Recorded before the opener runs, so the URL is kept even if the opener returns false. With
    // no opener, an accepted URL counts as opened.
    opened_.push_back(url);
    return opener_ ? opener_(url) : true;
}

std::size_t Application::beginBackgroundTask(const std::string&, std::function<void()> expiration) {
    tasks_[nextTask_] = std::move(expiration);
    return nextTask_++;
}

void Application::endBackgroundTask(std::size_t id) {
    tasks_.erase(id);
}

void Application::addImageSearchPath(const std::string& directory) {
    // Directories are searched in the order added, so an earlier one wins when both hold the
    // image.
    imagePaths_.push_back(directory);
    images_.clear();
}

gfx::ImagePtr Application::imageNamed(const std::string& name) {
    if (name.empty())
        return nullptr;
    if (auto it = images_.find(name); it != images_.end())
        return it->second;
    std::filesystem::path given(name);
    std::string stem = given.has_extension() ? given.stem().string() : name;
    std::vector<std::string> extensions;
    if (given.has_extension())
        extensions.push_back(given.extension().string());
    else
        extensions = {".png", ".jpg", ".jpeg"};
    int scale = int(Screen::main().scale());
    std::vector<std::string> suffixes;
    for (int s = scale; s >= 1; --s)
        suffixes.push_back(s == 1 ? "" : "@" + std::to_string(s) + "x");
    for (int s = scale + 1; s <= 3; ++s)
        suffixes.push_back("@" + std::to_string(s) + "x");
    std::string parent = given.has_parent_path() ? given.parent_path().string() + "/" : "";
    // The directory is the outer loop, so any variant in an earlier directory beats a
    // better-fitting scale in a later one.
    for (const std::string& dir : imagePaths_)
        for (const std::string& suffix : suffixes)
            for (const std::string& ext : extensions) {
                std::filesystem::path p = std::filesystem::path(dir) / (parent + stem + suffix + ext);
                if (std::filesystem::exists(p))
                    if (gfx::ImagePtr image = gfx::Image::fromFile(p.string()))
                        return images_[name] = image;
            }
    // Failures are not cached, so a missing name is searched for again on each request, but it is
    // listed once until takeMissingImageNames empties the list.
    if (std::find(missingImages_.begin(), missingImages_.end(), name) == missingImages_.end())
        missingImages_.push_back(name);
    return nullptr;
}

std::vector<std::string> Application::takeMissingImageNames() {
    return std::exchange(missingImages_, {});
}

gfx::ImagePtr imageNamed(const std::string& name) {
    return Application::shared().imageNamed(name);
}

} // namespace ui
