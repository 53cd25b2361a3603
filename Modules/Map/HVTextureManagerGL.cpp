/*
 * Keeps one texture object per key in two maps and fills the address textures in the background. A
 * load puts the texture in the in-progress set and hands it to the file loader as context; the
 * relay returns the answer to the manager. The bytes are then decoded and uploaded on the serial
 * queue with the worker's own context, and the completion is posted to the main run loop, where
 * the set is updated and the delegate told. The maps and the set have no lock, so they may be
 * touched on the main thread only; the queued job works on its own captures instead.
 */
#include "Modules/Map/HVTextureManagerGL.h"

#include "Modules/Map/HVTextureGL.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Weak.h"
#include "Platform/GL/Context.h"
#include "Platform/GL/Functions.h"
#include "Platform/Graphics/Image.h"

namespace {

// Stands between loader and manager with a weak reference, so a loader that holds the relay does
// not keep the manager alive. An answer that comes after the manager is gone is dropped. The
// static casts rely on the context being the texture that loadTexture passed.
class FileLoaderRelay : public HVFileLoaderDelegate {
public:
    explicit FileLoaderRelay(std::weak_ptr<HVTextureManagerGL> manager) : manager_(std::move(manager)) {}
    void didLoadFile(HVFileLoader&, const std::string& file, const std::string&,
                     const std::shared_ptr<void>& context) override {
        if (auto manager = manager_.lock())
            manager->didLoadFile(file, std::static_pointer_cast<HVTextureGL>(context));
    }
    void didFailToLoadFileAtURL(HVFileLoader&, const std::string&,
                                const std::shared_ptr<void>& context) override {
        if (auto manager = manager_.lock())
            manager->didFailToLoadFile(std::static_pointer_cast<HVTextureGL>(context));
    }

private:
    std::weak_ptr<HVTextureManagerGL> manager_;
};

} // namespace

std::shared_ptr<HVTextureManagerGL> HVTextureManagerGL::create(std::shared_ptr<HVFileLoader> fileLoader,
                                                               const std::shared_ptr<gl::Context>& context) {
    // The constructor is private, so make_shared cannot reach it. The shared_ptr must exist before
    // the relay is made, since the relay takes a weak reference from it.
    std::shared_ptr<HVTextureManagerGL> manager(new HVTextureManagerGL());
    manager->fileLoader_ = std::move(fileLoader);
    // Held weakly: the view's context may go away before the manager, and finishLoading checks for
    // that.
    manager->viewContext_ = context;
    manager->queue_ = fnd::DispatchQueue::serial("TextureManagerQueue");
    manager->context_ = gl::Context::create(context.get());
    manager->paths_.reserve(100);
    manager->urls_.reserve(100);
    manager->texturesInProgress_.emplace();
    manager->texturesInProgress_->reserve(20);
    manager->relay_ = std::make_shared<FileLoaderRelay>(manager);
    return manager;
}

HVTextureManagerGL::~HVTextureManagerGL() {
    // The destructor starts once the last shared owner is gone, so the weak references held by
    // queued jobs have already expired: remaining uploads finish, but the delegate hears nothing
    // of them.
    cancelLoadings();
    if (fileLoader_)
        fileLoader_->cancelLoadingOfFileforDelegate(relay_.get());
    queue_.reset(); // runs what is queued, then joins the worker
}

std::shared_ptr<HVTextureGL> HVTextureManagerGL::textuteWithPath(const std::string& path) {
    // A reference into the map: the lookup adds an empty entry for a new key, and the assignment
    // below fills it in place. An entry that is still null is tried again on the next call.
    std::shared_ptr<HVTextureGL>& texture = paths_[path];
    if (!texture)
        texture = HVTextureGL::withPath(path);
    return texture;
}

std::shared_ptr<HVTextureGL> HVTextureManagerGL::textuteWithURL(const std::string& url) {
    std::shared_ptr<HVTextureGL>& texture = urls_[url];
    if (!texture)
        texture = HVTextureGL::withURL(url);
    return texture;
}

void HVTextureManagerGL::removeTextureWithPath(const std::string& path) {
    auto found = paths_.find(path);
    if (found == paths_.end())
        return;
    // Cancel before erasing: the argument refers to the pointer inside the map entry, which the
    // erase destroys. Other owners of the texture keep it alive.
    cancelLoadingOfTexure(found->second);
    paths_.erase(found);
}

void HVTextureManagerGL::removeTextureWithURL(const std::string& url) {
    auto found = urls_.find(url);
    if (found == urls_.end())
        return;
    cancelLoadingOfTexure(found->second);
    urls_.erase(found);
}

bool HVTextureManagerGL::isLoading(const std::shared_ptr<HVTextureGL>& texture) const {
    return texturesInProgress_ && texturesInProgress_->count(texture);
}

void HVTextureManagerGL::loadTexture(const std::shared_ptr<HVTextureGL>& texture) {
    if (!texture || texture->source() != HVTextureGL::Source::URL || isLoading(texture))
        return;
    // Must precede the request. If the loader reported a failure within the call,
    // didFailToLoadFile would find nothing to erase, and a later insert would leave the texture
    // marked as loading.
    if (texturesInProgress_)
        texturesInProgress_->insert(texture);
    // A shipped or cached copy answers before this call returns.
    fileLoader_->loadFileAtURL(texture->pathOrUrl(), relay_, texture);
}

void HVTextureManagerGL::cancelLoadingOfTexure(const std::shared_ptr<HVTextureGL>& texture) {
    if (!isLoading(texture) || texture->source() != HVTextureGL::Source::URL)
        return;
    fileLoader_->cancelLoadingOfFileAtURL(texture->pathOrUrl());
    texturesInProgress_->erase(texture);
}

// Once the set is gone, isLoading returns false and the count is 0, so repeated loads of one
// texture are no longer filtered out. A second call does nothing.
void HVTextureManagerGL::cancelLoadings() {
    if (texturesInProgress_)
        for (const auto& texture : *texturesInProgress_)
            fileLoader_->cancelLoadingOfFileAtURL(texture->pathOrUrl());
    texturesInProgress_.reset();
}

// Relies on the queue being serial: the empty job gets its turn after the earlier ones.
// Completions posted to the main run loop may still be waiting when this returns.
void HVTextureManagerGL::waitForWorker() {
    queue_->sync([] {});
}

void HVTextureManagerGL::didLoadFile(const std::string& file, const std::shared_ptr<HVTextureGL>& texture) {
    if (!texture)
        return;
    std::weak_ptr<HVTextureManagerGL> weakSelf = weak_from_this();
    std::shared_ptr<gl::Context> worker = context_;
    // The string holds the file's contents, not its name. It is copied because the job outlives
    // the reference, and the context and texture are captured as shared owners for the same
    // reason.
    queue_->async([weakSelf, worker, texture, data = std::vector<std::uint8_t>(file.begin(), file.end())] {
        gfx::ImagePtr image = gfx::Image::decode(data);
        if (!image || !worker || !worker->makeCurrent())
            return; // stays in progress: a later load of it does nothing
        texture->fillWithImage(*image);
        // glFlush does not publish an upload to the other contexts of the group on every driver.
        gl::functions().Finish();
        // Releases the context from the worker thread, as a GL context can be current on one
        // thread at a time.
        gl::Context::clearCurrent();
        fnd::RunLoop::main().post(
            fnd::bindWeak(weakSelf, [texture](HVTextureManagerGL& self) { self.finishLoading(texture); }));
    });
}

void HVTextureManagerGL::finishLoading(const std::shared_ptr<HVTextureGL>& texture) {
    // Makes the view's context current again before the delegate runs, so that GL calls made there
    // reach it.
    if (auto view = viewContext_.lock())
        view->makeCurrent();
    // Erased before the delegate is told, so the delegate already sees the texture as not loading
    // and may ask for it again. A texture cancelled meanwhile is absent here, yet the delegate is
    // still told.
    if (texturesInProgress_)
        texturesInProgress_->erase(texture);
    if (auto delegate = delegate_.lock())
        delegate->textureManagerDidLoadTexture(texture);
}

void HVTextureManagerGL::didFailToLoadFile(const std::shared_ptr<HVTextureGL>& texture) {
    if (texturesInProgress_)
        texturesInProgress_->erase(texture);
}
