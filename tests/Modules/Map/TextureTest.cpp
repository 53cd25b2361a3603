// Textures padded to powers of two and the texture manager: one texture per path or address, downloads
// through the file loader from the stand-in and the shipped bundle, uploads on the worker's context; pixels
// read back from GL turned into an image's.
#include "MapSceneSupport.h"

#include "Modules/Map/HVPixels.h"
#include "Platform/Foundation/Log.h"

#include <bit>
#include <cmath>

namespace {

// Colours as rgbaOf gives them, red in the top byte and alpha in the lowest. This is not the ARGB
// order of an image's words used further down.
constexpr std::uint32_t kRed = 0xff0000ff, kBlue = 0x0000ffff, kClear = 0;

TEST(TextureGL, NextPowerOfTwo) {
    // Powers of two stay as they are and other numbers go up to the next one. Zero stays zero, and
    // the top bit, the largest power that 32 bits hold, must not overflow.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {1, 1}, {2, 2}, {3, 4}, {64, 64}, {65, 128}, {1000, 1024}, {0, 0}, {0x80000000u, 0x80000000u}};
    for (auto [n, expected] : cases)
        EXPECT_EQ(nextPowerOfTwo(n), expected) << n;
}

// Every channel value at every alpha, in both read formats, in place and not, with counts that leave a
// few pixels past the last whole block of four.
TEST(TextureGL, ReadPixelsBecomePremultipliedImagePixelsRoundedToTheNearest) {
    for (const bool bgra : {true, false}) {
        for (std::uint32_t a = 0; a < 256; ++a) {
            // 259 is 64 blocks of four and three pixels over. It also takes the low byte through
            // all 256 values.
            std::vector<std::uint32_t> read(259), image(259);
            for (std::uint32_t x = 0; x < read.size(); ++x) {
                // The three channels are derived differently from x, and c0 and c2 always differ
                // because the mask is not zero. Exchanged channels therefore show up, except where
                // a low alpha rounds them to the same value.
                const std::uint32_t c0 = x & 0xff, c1 = 255 - c0, c2 = c0 ^ 0x5a;
                read[x] = a << 24 | c2 << 16 | c1 << 8 | c0;
            }
            imagePixelsFromReadPixels(read.data(), image.data(), int(read.size()), bgra);
            // Seven pixels make one whole block and three left over, so both ways through the
            // conversion are tried with the source and the result in the same memory.
            std::vector<std::uint32_t> inPlace(read.begin(), read.begin() + 7);
            imagePixelsFromReadPixels(inPlace.data(), inPlace.data(), 7, bgra);
            for (std::uint32_t x = 0; x < read.size(); ++x) {
                auto premultiplied = [&](std::uint32_t c) {
                    // For c = 200 and a = 128 this is 25600 / 255 = 100.39, so 100. A tie cannot
                    // occur: 2 * c * a is even, while an odd multiple of 255 is odd, so the
                    // nearest value is never in doubt.
                    return std::uint32_t(std::lround(c * a / 255.0));
                };
                const std::uint32_t c0 = premultiplied(x & 0xff), c1 = premultiplied(255 - (x & 0xff)),
                                    c2 = premultiplied((x & 0xff) ^ 0x5a);
                // The image's words are ARGB: a BGRA read is already in that order, an RGBA one swaps R and
                // B.
                const std::uint32_t expected =
                    bgra ? a << 24 | c2 << 16 | c1 << 8 | c0 : a << 24 | c0 << 16 | c1 << 8 | c2;
                ASSERT_EQ(image[x], expected) << "bgra " << bgra << " alpha " << a << " pixel " << x;
                if (x < inPlace.size())
                    ASSERT_EQ(inPlace[x], expected) << "in place, bgra " << bgra << " alpha " << a;
            }
        }
    }
}

// Fixture for tests that fill textures directly. They need a current GL context but no scene,
// loader or manager.
class TextureFill : public ::testing::Test {
protected:
    void SetUp() override {
        context = gl::Context::create();
        ASSERT_TRUE(context && context->makeCurrent());
    }
    // The context is released from the thread here, before the fixture's destructor drops its own
    // reference to it.
    void TearDown() override { gl::Context::clearCurrent(); }
    std::shared_ptr<gl::Context> context;
};

TEST_F(TextureFill, ImageGoesInTheTopLeftOfAPowerOfTwoTextureAtItsScale) {
    struct Case {
        double scale;
        int pixelWidth, pixelHeight;
    };
    for (const Case& c : {Case{1, 256, 128}, Case{2, 256, 128}}) {
        SCOPED_TRACE(c.scale);
        // 100 x 60 points whatever the scale.
        auto image =
            gfx::Image::filled(int(100 * c.scale), int(60 * c.scale), gfx::Color::rgb(1, 0, 0), c.scale);
        auto texture = HVTextureGL::withImage(*image);
        ASSERT_NE(texture->name(), 0u);
        EXPECT_EQ(texture->imageSize(), (gfx::Size{100, 60}));
        // Sizes are in points, so both scales give the same numbers. At scale 2 the image has 200
        // x 120 pixels, the texture is padded to 256 x 128, and dividing by 2 gives 128 x 64
        // again.
        EXPECT_EQ(texture->size(), (gfx::Size{128, 64}));
        const int w = int(128 * c.scale), h = int(64 * c.scale);
        auto pixels = texturePixels(texture->name(), w, h);
        ASSERT_EQ(pixels.size(), std::size_t(w * h * 4));
        const int iw = int(100 * c.scale), ih = int(60 * c.scale);
        EXPECT_EQ(rgbaOf(pixels, w, 0, 0), kRed);
        // The last pixel of the image, (99, 59) at scale 1 and (199, 119) at scale 2. The next
        // checks take the first pixel past each edge, so an image shifted or stretched by a single
        // pixel fails.
        EXPECT_EQ(rgbaOf(pixels, w, iw - 1, ih - 1), kRed);
        EXPECT_EQ(rgbaOf(pixels, w, iw, 0), kClear);
        EXPECT_EQ(rgbaOf(pixels, w, 0, ih), kClear);
        EXPECT_EQ(rgbaOf(pixels, w, w - 1, h - 1), kClear);
    }
}

TEST_F(TextureFill, PresetSizeKeepsSmallerImagesAndCutsLargerOnesAndASecondFillChangesNothing) {
    HVTextureGL small;
    // A size set beforehand replaces the padding to a power of two: the 100 x 60 image would
    // otherwise get a 128 x 64 texture.
    small.setSize({256, 256});
    small.fillWithImage(*gfx::Image::filled(100, 60, gfx::Color::rgb(1, 0, 0)));
    EXPECT_EQ(small.size(), (gfx::Size{256, 256}));
    auto pixels = texturePixels(small.name(), 256, 256);
    EXPECT_EQ(rgbaOf(pixels, 256, 99, 59), kRed);
    EXPECT_EQ(rgbaOf(pixels, 256, 100, 59), kClear);

    HVTextureGL large;
    large.setSize({256, 256});
    large.fillWithImage(*gfx::Image::filled(300, 300, gfx::Color::rgb(0, 0, 1)));
    EXPECT_EQ(large.size(), (gfx::Size{256, 256}));
    // Only the texture is limited to 256. The image's size still tells the full 300 x 300, though
    // the part past 256 was cut off.
    EXPECT_EQ(large.imageSize(), (gfx::Size{300, 300}));
    pixels = texturePixels(large.name(), 256, 256);
    EXPECT_EQ(rgbaOf(pixels, 256, 255, 255), kBlue) << "the top-left part of the image";

    const std::uint32_t name = small.name();
    // The texture already has a name, so this fill is skipped: the name stays and the pixel
    // checked below is still red, not blue.
    small.fillWithImage(*gfx::Image::filled(100, 60, gfx::Color::rgb(0, 0, 1)));
    EXPECT_EQ(small.name(), name);
    EXPECT_EQ(rgbaOf(texturePixels(small.name(), 256, 256), 256, 0, 0), kRed);

    // Flushing gives up the GL texture and sets the name back to 0, which is what lets the next
    // fill take effect.
    small.flush();
    EXPECT_EQ(small.name(), 0u);
    small.fillWithImage(*gfx::Image::filled(100, 60, gfx::Color::rgb(0, 0, 1)));
    EXPECT_EQ(rgbaOf(texturePixels(small.name(), 256, 256), 256, 0, 0), kBlue) << "filled anew after a flush";
}

// The texture bound drawn over a framebuffer of that size, and read back: with the nearest level and texel
// (GL_NEAREST_MIPMAP_NEAREST), one level of it texel for texel.
std::vector<std::uint8_t> readBackLevel(int width, int height) {
    const gl::Functions& gl = gl::functions();
    GLuint framebuffer = 0, colour = 0;
    gl.GenFramebuffersOES(1, &framebuffer);
    gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    gl.GenRenderbuffersOES(1, &colour);
    gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, colour);
    gl.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
    gl.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, colour);
    gl.Viewport(0, 0, width, height);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    // Replacing takes the texel as it is. The default mode would multiply it by the current
    // colour, and the bytes could differ.
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.Enable(GL_TEXTURE_2D);
    const GLfloat positions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    // Texture coordinate (0, 0) goes to the lower left corner, where ReadPixels starts, so the
    // rows come back in the order they were uploaded.
    const GLfloat coordinates[] = {0, 0, 1, 0, 0, 1, 1, 1};
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.VertexPointer(2, GL_FLOAT, 0, positions);
    gl.TexCoordPointer(2, GL_FLOAT, 0, coordinates);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The pointers set above refer to arrays local to this function, so the client states must be
    // off before it returns, or a later draw could read dead memory.
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.Disable(GL_TEXTURE_2D);
    gl.DeleteRenderbuffersOES(1, &colour);
    // Deleting the bound framebuffer puts the binding back to 0, so no separate unbind is needed.
    gl.DeleteFramebuffersOES(1, &framebuffer);
    return pixels;
}

// The smaller levels made by hand are GL's own, byte for byte, down to one pixel, for wide, tall and
// one-texel sides: labels and logos look as they did when GL made them.
TEST_F(TextureFill, MipmapLevelsMadeByHandAreTheOnesGLMakes) {
    // A fixed seed gives the same noise on every run. Noise makes the rounding of every average
    // count, where a plain colour would hide it.
    std::uint32_t seed = 12345;
    for (const auto [width, height] : {std::pair{128, 32}, std::pair{8, 64}, std::pair{1, 16}}) {
        std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
        for (std::uint8_t& byte : pixels) {
            seed = seed * 1103515245u + 12345u;
            // The low bits of such a generator repeat after short periods, so the byte is taken
            // from higher up.
            byte = std::uint8_t(seed >> 16);
        }
        const gl::Functions& gl = gl::functions();
        GLuint byGL = 0, byHand = 0;
        gl.GenTextures(1, &byGL);
        gl.BindTexture(GL_TEXTURE_2D, byGL);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // This has to be on before the upload, since GL makes the smaller levels when level 0 is
        // specified. It is turned off again afterwards.
        gl.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
        gl.GenTextures(1, &byHand);
        gl.BindTexture(GL_TEXTURE_2D, byHand);
        // Uploads into the texture bound just above. The last argument asks for the smaller levels
        // as well.
        HVTextureGL::uploadRGBA(width, height, pixels.data(), true);
        for (GLuint texture : {byGL, byHand}) {
            gl.BindTexture(GL_TEXTURE_2D, texture);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
            // Level 0 is drawn at its own size, which counts as magnification, so this filter must
            // be nearest too.
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        int levels = 0;
        // Each side is halved but never drops below 1, so the longer side decides when to stop:
        // 128 x 32 goes through 4 x 1 and 2 x 1 to 1 x 1.
        for (int w = width, h = height;; w = std::max(1, w / 2), h = std::max(1, h / 2)) {
            gl.BindTexture(GL_TEXTURE_2D, byGL);
            const std::vector<std::uint8_t> expected = readBackLevel(w, h);
            gl.BindTexture(GL_TEXTURE_2D, byHand);
            EXPECT_EQ(readBackLevel(w, h), expected) << width << " x " << height << ", level " << levels;
            ++levels;
            if (w == 1 && h == 1)
                break;
        }
        // The longer side's bit width is the number of levels: 8 for 128, 7 for 64 and 5 for 16.
        EXPECT_EQ(levels, std::bit_width(unsigned(std::max(width, height))));
        gl.DeleteTextures(1, &byGL);
        gl.DeleteTextures(1, &byHand);
    }
}

class TextureManager : public ServedFilesTest {
protected:
    void SetUp() override {
        // The base goes first, because serve(), the loader and the context used below are its
        // work.
        ServedFilesTest::SetUp();
        serve("red.png", pngOf(16, 16, gfx::Color::rgb(1, 0, 0)));
        manager = HVTextureManagerGL::create(loader, context);
        delegate = std::make_shared<RecordingTextureDelegate>();
        manager->setDelegate(delegate);
    }
    void TearDown() override {
        // The manager was built on the base's loader and context, so the fixture lets go of it
        // before the base takes those down.
        manager.reset();
        ServedFilesTest::TearDown();
    }
    // Waits for the total since the test began, not for new ones: after loaded(1), the next load
    // is awaited with loaded(2).
    bool loaded(std::size_t count) {
        return until([&] { return delegate->loaded.size() >= count; }, manager);
    }

    std::shared_ptr<HVTextureManagerGL> manager;
    std::shared_ptr<RecordingTextureDelegate> delegate;
};

TEST_F(TextureManager, OneTextureObjectPerPathOrAddress) {
    const std::string url = fileURL("red.png");
    auto a = manager->textuteWithURL(url);
    EXPECT_EQ(manager->textuteWithURL(url), a);
    EXPECT_EQ(a->source(), HVTextureGL::Source::URL);
    // Asking for a texture only registers it. A download starts with loadTexture.
    EXPECT_EQ(a->name(), 0u) << "empty until loaded";
    auto p = manager->textuteWithPath("userPosition");
    EXPECT_EQ(manager->textuteWithPath("userPosition"), p);
    EXPECT_NE(p, a);
    EXPECT_EQ(manager->texturesCount(), 2u);
    manager->removeTextureWithURL(url);
    // The test still holds the removed texture in a, so its address cannot be used again and
    // different pointers do mean different objects.
    EXPECT_NE(manager->textuteWithURL(url), a);
}

TEST_F(TextureManager, DownloadIsUploadedByTheWorkerAndShowsInAFrameOfTheMainContext) {
    auto texture = manager->textuteWithURL(fileURL("red.png"));
    manager->loadTexture(texture);
    EXPECT_TRUE(manager->isLoading(texture));
    ASSERT_TRUE(loaded(1));
    EXPECT_EQ(delegate->loaded[0], texture);
    EXPECT_FALSE(manager->isLoading(texture));
    EXPECT_EQ(gl::Context::current(), context.get()) << "the main context is current again";
    ASSERT_NE(texture->name(), 0u);

    // A textured quad drawn by this context over a 4 x 4 framebuffer shows the worker's pixels.
    texture->bind();
    // The image is 16 x 16, already a power of two, so there is no transparent padding. Every
    // texel is red, and whichever level the reduction to 4 x 4 picks gives the same colour.
    const std::vector<std::uint8_t> pixels = readBackLevel(4, 4);
    // Pixel (1, 1), away from the border: (1 * 4 + 1) * 4 is byte 20.
    const std::uint8_t* pixel = &pixels[(1 * 4 + 1) * 4];
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[3], 255);
}

TEST_F(TextureManager, LoadingRulesForTexturesInProgressPathsAndFilledOnes) {
    // A download held by the stand-in keeps its texture in progress.
    server->addFault({eventserver::Fault::Kind::Stall, "/files/42/red.png", 0, "", 0, -1});
    auto texture = manager->textuteWithURL(fileURL("red.png"));
    manager->loadTexture(texture);
    ASSERT_TRUE(manager->isLoading(texture));
    EXPECT_EQ(loader->pendingFilesCount(), 1u);
    loader->reset(); // the loader forgets it: a second request would show
    manager->loadTexture(texture);
    EXPECT_EQ(loader->pendingFilesCount(), 0u) << "a texture in progress is not asked for again";
    // Cancelling takes the texture out of the set in progress, even though the loader has already
    // forgotten the request. Only then can the load further down ask for it again.
    manager->cancelLoadingOfTexure(texture);
    EXPECT_FALSE(manager->isLoading(texture));

    // A path texture is filled at creation and never downloaded.
    auto path = manager->textuteWithPath("no such image");
    // The name matches no image, so the texture has nothing to show, and still loadTexture must
    // not turn to the loader for it.
    manager->loadTexture(path);
    EXPECT_FALSE(manager->isLoading(path));
    EXPECT_EQ(loader->pendingFilesCount(), 0u);

    // A filled address texture asked for again: downloaded (here from the cache) again, the fill skipped and
    // the delegate told again.
    server->clearFaults();
    manager->loadTexture(texture);
    ASSERT_TRUE(loaded(1));
    const std::uint32_t name = texture->name();
    ASSERT_NE(name, 0u);
    manager->loadTexture(texture);
    ASSERT_TRUE(loaded(2));
    EXPECT_EQ(delegate->loaded[1], texture);
    // The same name after a second report means that the pixels were not uploaded into a new
    // texture.
    EXPECT_EQ(texture->name(), name);
}

TEST_F(TextureManager, CancelAfterTheDownloadStartedStillFillsTheTexture) {
    auto texture = manager->textuteWithURL(fileURL("red.png"));
    manager->loadTexture(texture);
    // Waits until the server has seen the request, so that the cancel surely comes after the
    // download began.
    ASSERT_TRUE(until([&] { return requestsFor("red.png") > 0; }, nullptr));
    manager->cancelLoadingOfTexure(texture);
    EXPECT_FALSE(manager->isLoading(texture));
    // Cancelling here only ends the tracking. The download runs on, fills the texture and is
    // reported to the delegate.
    ASSERT_TRUE(loaded(1));
    EXPECT_NE(texture->name(), 0u);
}

TEST_F(TextureManager, AfterCancelLoadingsEveryLoadAsksTheLoader) {
    // The stall covers the whole directory, so requests stay pending and can be counted.
    server->addFault({eventserver::Fault::Kind::Stall, "/files/42/", 0, "", 0, -1});
    auto texture = manager->textuteWithURL(fileURL("red.png"));
    manager->loadTexture(texture);
    manager->cancelLoadings();
    EXPECT_EQ(manager->texturesInProgressCount(), 0u);
    // Emptying the loader before each load makes the count below speak for that load alone.
    loader->reset();
    manager->loadTexture(texture);
    EXPECT_EQ(loader->pendingFilesCount(), 1u);
    loader->reset();
    // While textures are tracked, a second load of one in progress is skipped. After
    // cancelLoadings nothing is tracked, so the same call reaches the loader each time.
    manager->loadTexture(texture);
    EXPECT_EQ(loader->pendingFilesCount(), 1u) << "no set of textures in progress any more";
    manager->cancelLoadingOfTexure(texture);
    // The texture is in no set, so the cancel does not reach the loader and the pending request
    // stays.
    EXPECT_EQ(loader->pendingFilesCount(), 1u) << "nothing to cancel from";
    server->clearFaults();
}

TEST_F(TextureManager, FailuresAndDataThatDoesNotDecode) {
    // A failed download only leaves the set: asked again, it is requested again.
    auto missing = manager->textuteWithURL(fileURL("missing.png"));
    manager->loadTexture(missing);
    // Waits on the set and not on the delegate, because a failed download is never reported there.
    ASSERT_TRUE(until([&] { return !manager->isLoading(missing); }, manager));
    EXPECT_EQ(missing->name(), 0u);
    manager->loadTexture(missing);
    EXPECT_TRUE(manager->isLoading(missing));

    // A shipped copy that is no image answers at once and stays in progress, unfilled and untold.
    ship("broken.png", "not a picture");
    auto broken = manager->textuteWithURL(fileURL("broken.png"));
    manager->loadTexture(broken);
    // The order matters: the worker has to finish first, and then the main loop runs whatever was
    // posted to it. The other way round, the checks could come before the outcome.
    manager->waitForWorker();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(manager->isLoading(broken));
    EXPECT_EQ(broken->name(), 0u);
    // The list covers the whole test, so it also shows that the failed download of the missing
    // file was not reported.
    EXPECT_TRUE(delegate->loaded.empty());
}

} // namespace
