// What the sync and statistics layers use of the running application, which lives above them: background
// tasks that let work finish after the application leaves the screen, and the notices of its going to the
// background and coming back. The application installs them once; every member may be left empty (no task,
// no notice), as in tests that need neither.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

struct HVApplicationServices {
    // Starts a background task; the expiry runs if the application is stopped before the task ends.
    std::function<std::size_t(const std::string& name, std::function<void()> expiry)> beginBackgroundTask;
    std::function<void(std::size_t task)> endBackgroundTask;
    // Calls the observer with true on entering the background and false on coming back to the foreground,
    // until the returned token is released.
    std::function<std::shared_ptr<void>(std::function<void(bool background)> observer)> observeBackground;

    // The installed services (all empty until the application installs its own).
    static HVApplicationServices current();
    static void setCurrent(HVApplicationServices services);

    // Background tasks through the members, doing nothing where they are empty.
    std::size_t begin(const std::string& name, std::function<void()> expiry) const {
        return beginBackgroundTask ? beginBackgroundTask(name, std::move(expiry)) : 0;
    }
    void end(std::size_t task) const {
        if (endBackgroundTask)
            endBackgroundTask(task);
    }
};
