#include "Platform/UI/Application.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Process.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <filesystem>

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

void Screen::setDevice(const Device& device) {
    m_device = device;
    changed();
}

gfx::Rect Screen::bounds() const {
    gfx::Size s = m_device.portraitSize;
    if (isLandscape(m_orientation))
        s = {s.height, s.width};
    return {{0, 0}, s};
}

void Screen::setOrientation(Orientation orientation) {
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    changed();
}

std::size_t Screen::addChangeObserver(std::function<void()> observer) {
    m_observers.push_back({m_nextObserver, std::move(observer)});
    return m_nextObserver++;
}

void Screen::removeChangeObserver(std::size_t id) {
    std::erase_if(m_observers, [&](const auto& o) { return o.first == id; });
}

void Screen::changed() {
    for (const auto& [id, observer] : std::vector(m_observers))
        observer();
}

Application& Application::shared() {
    static Application application;
    return application;
}

void Application::notify(const std::string& name) {
    for (const auto& [id, observer] : std::vector(m_stateObservers))
        observer(name);
    fnd::NotificationCenter::defaultCenter().post(name, this);
}

void Application::enterBackground() {
    if (m_state == ApplicationState::Background)
        return;
    notify(WillResignActiveNotification);
    m_state = ApplicationState::Background;
    for (Window* w : m_windows)
        w->cancelTouches();
    notify(DidEnterBackgroundNotification);
}

void Application::enterForeground() {
    if (m_state != ApplicationState::Background)
        return;
    notify(WillEnterForegroundNotification);
    m_state = ApplicationState::Active;
    notify(DidBecomeActiveNotification);
}

namespace {

// The screens whose views are in the tree, outermost first.
void collectScreens(View& view, std::vector<std::shared_ptr<ViewController>>& screens) {
    if (auto* screen = dynamic_cast<ViewController*>(view.nextResponder()))
        screens.push_back(screen->shared_from_this());
    for (const ViewPtr& sub : view.subviews())
        collectScreens(*sub, screens);
}

} // namespace

void Application::receiveMemoryWarning() {
    std::vector<std::shared_ptr<ViewController>> screens;
    for (Window* window : m_windows)
        collectScreens(*window, screens);
    for (const auto& screen : screens)
        screen->didReceiveMemoryWarning();
    notify(DidReceiveMemoryWarningNotification);
}

std::size_t Application::addStateObserver(StateObserver observer) {
    m_stateObservers.push_back({m_nextObserver, std::move(observer)});
    return m_nextObserver++;
}

void Application::removeStateObserver(std::size_t id) {
    std::erase_if(m_stateObservers, [&](const auto& o) { return o.first == id; });
}

std::vector<Window*> Application::windowsByLevel() const {
    std::vector<Window*> visible;
    for (Window* w : m_windows)
        if (!w->isHidden())
            visible.push_back(w);
    std::stable_sort(visible.begin(), visible.end(),
                     [](Window* a, Window* b) { return a->windowLevel() < b->windowLevel(); });
    return visible;
}

void Application::windowCreated(Window* window) {
    m_windows.push_back(window);
}

void Application::windowDestroyed(Window* window) {
    std::erase(m_windows, window);
    // As when an alert goes: the front-most window left takes the keyboard again.
    if (m_keyWindow == window) {
        auto visible = windowsByLevel();
        std::erase(visible, window);
        m_keyWindow = visible.empty() ? nullptr : visible.back();
    }
}

// The scheme in lower case; empty when the text has none.
static std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || !fnd::isURLScheme(url.substr(0, colon)))
        return {};
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

bool Application::canOpenURL(const std::string& url) const {
    std::string scheme = schemeOf(url);
    if (scheme.empty())
        return false;
    if (std::find(m_schemes.begin(), m_schemes.end(), scheme) != m_schemes.end())
        return true;
    if (m_canOpenHook)
        return m_canOpenHook(scheme);
    static const char* builtIn[] = {"http", "https", "mailto", "tel", "sms", "maps"};
    for (const char* s : builtIn)
        if (scheme == s)
            return true;
    return false;
}

bool Application::openURL(const std::string& url) {
    if (!canOpenURL(url))
        return false;
    m_opened.push_back(url);
    return m_opener ? m_opener(url) : true;
}

std::size_t Application::beginBackgroundTask(const std::string&, std::function<void()> expiration) {
    m_tasks[m_nextTask] = std::move(expiration);
    return m_nextTask++;
}

void Application::endBackgroundTask(std::size_t id) {
    m_tasks.erase(id);
}

void Application::addImageSearchPath(const std::string& directory) {
    m_imagePaths.push_back(directory);
    m_images.clear();
}

gfx::ImagePtr Application::imageNamed(const std::string& name) {
    if (name.empty())
        return nullptr;
    if (auto it = m_images.find(name); it != m_images.end())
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
    for (const std::string& dir : m_imagePaths)
        for (const std::string& suffix : suffixes)
            for (const std::string& ext : extensions) {
                std::filesystem::path p = std::filesystem::path(dir) / (parent + stem + suffix + ext);
                if (std::filesystem::exists(p))
                    if (gfx::ImagePtr image = gfx::Image::fromFile(p.string()))
                        return m_images[name] = image;
            }
    return nullptr;
}

gfx::ImagePtr imageNamed(const std::string& name) {
    return Application::shared().imageNamed(name);
}

} // namespace ui
