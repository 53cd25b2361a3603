// The map view's texture cache: one texture per bundle image name or remote address, downloads through the
// event's file loader, decoding and upload on a serial worker with a context of the view's share group.
#pragma once

#include "Base/Network/HVFileLoader.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

class HVTextureGL;

namespace fnd {
class DispatchQueue;
}
namespace gl {
class Context;
}

// Told on the main thread when a texture has been filled.
class HVTextureManagerGLDelegate {
public:
    virtual ~HVTextureManagerGLDelegate() = default;
    virtual void textureManagerDidLoadTexture(const std::shared_ptr<HVTextureGL>& texture) = 0;
};

class HVTextureManagerGL : public std::enable_shared_from_this<HVTextureManagerGL> {
public:
    // All calls on the main thread. The worker's context joins the share group of `context`.
    static std::shared_ptr<HVTextureManagerGL> create(std::shared_ptr<HVFileLoader> fileLoader,
                                                      const std::shared_ptr<gl::Context>& context);
    // Cancels what is loading; decoding and uploads already queued finish on the worker.
    ~HVTextureManagerGL();

    void setDelegate(std::weak_ptr<HVTextureManagerGLDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<HVFileLoader>& fileLoader() const { return fileLoader_; }

    // The cached texture of the bundle image (filled at once), or of the address (empty until loaded).
    std::shared_ptr<HVTextureGL> textuteWithPath(const std::string& path);
    std::shared_ptr<HVTextureGL> textuteWithURL(const std::string& url);
    void removeTextureWithPath(const std::string& path);
    void removeTextureWithURL(const std::string& url);

    // Asks the file loader for an address texture that is not loading yet; nothing for a path texture.
    void loadTexture(const std::shared_ptr<HVTextureGL>& texture);
    // Drops an address texture from the loading set and its pending download; a running download goes on
    // and still fills the texture.
    void cancelLoadingOfTexure(const std::shared_ptr<HVTextureGL>& texture);
    // Cancels every loading texture and gives up the loading set: from then on every load asks again.
    void cancelLoadings();
    bool isLoading(const std::shared_ptr<HVTextureGL>& texture) const;
    std::size_t texturesInProgressCount() const {
        return texturesInProgress_ ? texturesInProgress_->size() : 0;
    }
    std::size_t texturesCount() const { return paths_.size() + urls_.size(); }

    // Blocks until the worker has run what is queued (tests and teardown).
    void waitForWorker();

    // The file loader's answers, for the texture given as context.
    void didLoadFile(const std::string& file, const std::shared_ptr<HVTextureGL>& texture);
    void didFailToLoadFile(const std::shared_ptr<HVTextureGL>& texture);

private:
    HVTextureManagerGL() = default;
    void finishLoading(const std::shared_ptr<HVTextureGL>& texture);

    std::shared_ptr<HVFileLoader> fileLoader_;
    // What the file loader holds: it hands the answers to this manager while it exists.
    std::shared_ptr<HVFileLoaderDelegate> relay_;
    std::weak_ptr<HVTextureManagerGLDelegate> delegate_;
    std::weak_ptr<gl::Context> viewContext_;
    std::shared_ptr<gl::Context> context_;
    std::shared_ptr<fnd::DispatchQueue> queue_;
    std::unordered_map<std::string, std::shared_ptr<HVTextureGL>> paths_, urls_;
    std::optional<std::unordered_set<std::shared_ptr<HVTextureGL>>> texturesInProgress_;
};
