// Files served by the organiser-server stand-in over loopback and shipped in a bundle of the test's own, a
// file loader for them, and GL helpers that read textures back.
#pragma once

#include "Base/Network/HVFileLoader.h"
#include "Modules/Map/HVTextureGL.h"
#include "Modules/Map/HVTextureManagerGL.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Directories.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Settle.h"
#include "Platform/GL/Context.h"
#include "Platform/GL/Functions.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Net/ImageCache.h"
#include "Platform/Net/ImageLoader.h"
#include "tools/eventserver/EventServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// The texture manager's calls to its delegate.
struct RecordingTextureDelegate : HVTextureManagerGLDelegate {
    std::vector<std::shared_ptr<HVTextureGL>> loaded;
    void textureManagerDidLoadTexture(const std::shared_ptr<HVTextureGL>& texture) override {
        loaded.push_back(texture);
    }
};

inline std::vector<std::uint8_t> pngOf(int width, int height, const gfx::Color& color, double scale = 1) {
    return gfx::Image::filled(width, height, color, scale)->pngData();
}

class ServedFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<fnd::VirtualClock>();
        fnd::RunLoop::main().setClock(clock);
        root = std::filesystem::path(std::getenv("SARVIK_TEST_TMP")) / "mapscene" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(root);
        fnd::setCachesDirectory((root / "Caches").string());
        fnd::Bundle::setMainPath((root / "App").string());
        net::ImageCache::shared().clearMemory();
        server = std::make_unique<eventserver::EventServer>(eventserver::Options{});
        ASSERT_TRUE(server->start());
        eventserver::EventContent event;
        event.eventJSON = "{}";
        event.filesFolder = root / "served";
        std::filesystem::create_directories(event.filesFolder);
        server->publish(42, event);
        loader = std::make_shared<HVFileLoader>(42);
        context = gl::Context::create();
        ASSERT_TRUE(context && context->makeCurrent());
    }

    void TearDown() override {
        // Held downloads end before the loader and the server go, so that none outlives the test.
        server->clearFaults();
        fnd::RunLoop::main().runUntil([] { return net::ImageLoader::shared().runningDownloads() == 0; }, 10);
        loader.reset();
        server.reset();
        net::ImageCache::shared().clearMemory();
        fnd::Bundle::setMainPath("");
        fnd::setCachesDirectory("");
        gl::Context::clearCurrent();
    }

    void serve(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(root / "served" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void ship(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories(root / "App/Event42");
        std::ofstream(root / "App/Event42" / name, std::ios::binary) << bytes;
    }
    std::string fileURL(const std::string& name) const { return server->baseURL() + "/files/42/" + name; }

    // Runs the main queue (and lets the worker run) until the condition holds; network answers arrive in
    // real time, so this waits on them, never on a timer. Gives up only after the limit a settle of the
    // whole process has, far beyond any answer on a loaded machine.
    bool until(const std::function<bool()>& condition, const std::shared_ptr<HVTextureManagerGL>& manager) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(int(fnd::kSettleLimit));
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            fnd::RunLoop::main().runUntil(condition, 0.05);
            if (manager)
                manager->waitForWorker();
            fnd::RunLoop::main().runUntilIdle();
        }
        return true;
    }

    std::size_t requestsFor(const std::string& name) const {
        std::size_t count = 0;
        for (const auto& request : server->requests())
            if (request.path.find(name) != std::string::npos)
                ++count;
        return count;
    }

    std::shared_ptr<fnd::VirtualClock> clock;
    std::filesystem::path root;
    std::unique_ptr<eventserver::EventServer> server;
    std::shared_ptr<HVFileLoader> loader;
    std::shared_ptr<gl::Context> context;
};

// The texture's pixels (RGBA rows, top row first), read through a framebuffer of the current context.
inline std::vector<std::uint8_t> texturePixels(std::uint32_t texture, int width, int height) {
    const gl::Functions& gl = gl::functions();
    GLint previous = 0;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &previous);
    GLuint framebuffer = 0;
    gl.GenFramebuffersOES(1, &framebuffer);
    gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    gl.FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture, 0);
    std::vector<std::uint8_t> pixels;
    if (gl.CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES) {
        pixels.resize(std::size_t(width) * std::size_t(height) * 4);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, GLuint(previous));
    gl.DeleteFramebuffersOES(1, &framebuffer);
    return pixels;
}

inline std::uint32_t rgbaOf(const std::vector<std::uint8_t>& pixels, int width, int x, int y) {
    const std::uint8_t* p = pixels.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
