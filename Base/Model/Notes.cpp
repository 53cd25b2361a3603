// Note media (file names that stay inside their folder, removal limited to the application's folders) and
// field annotations.
#include "Base/Core/ColorHelpers.h"
#include "Base/Core/HVAppConfig.h"
#include "Base/Model/HVFieldNote.h"
#include "Base/Model/HVNoteFile.h"
#include "Base/Model/HVNotePicture.h"
#include "Base/Model/HVNoteSound.h"
#include "Base/Model/HVNoteVideo.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Store/Any.h"

#include <cctype>
#include <filesystem>
#include <fmt/format.h>

namespace {

// Builds paths for note media, deletes such files within permitted folders, and computes the end
// and colours of field annotations. Identifiers and extensions become single path components,
// hashed when they hold other characters than the plain ones accepted here. The removeFiles
// methods go through removeFileAtPath, which resolves a path before comparing it with the roots.
bool isSafeName(std::string_view text) {
    if (text.empty() || text == "." || text == "..")
        return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-'))
            return false;
    return true;
}

} // namespace

std::string HVNoteFile::pathForObjectId(const std::string& folder, std::string_view objectId,
                                        std::string_view extension) {
    std::string id = isSafeName(objectId) ? std::string(objectId) : crypto::sha1Hex(objectId);
    std::string ext = isSafeName(extension) ? std::string(extension) : crypto::sha1Hex(extension);
    // The fresh UUID makes each call return a different path, even for the same object, so the
    // caller has to keep the result.
    return (std::filesystem::path(folder) / fmt::format("entity_{}_{}.{}", id, fnd::makeUuidString(), ext))
        .string();
}

std::string HVNoteFile::thumbnailPath(const std::string& path, std::string_view extension) {
    std::string suffix = "." + std::string(extension);
    // With "jpg", "a/p.jpg" gives "a/p_thumbnail.jpg", while "a/p.png" keeps its ending and gives
    // "a/p.png_thumbnail.jpg".
    std::string base = path.ends_with(suffix) ? path.substr(0, path.size() - suffix.size()) : path;
    return base + "_thumbnail" + suffix;
}

bool HVNoteFile::removeFileAtPath(const std::string& path, std::vector<std::string> roots) {
    if (path.empty())
        return false;
    if (roots.empty()) {
        auto config = HVAppConfig::current();
        roots = {config->documentPath(), config->cachePath()};
    }
    std::error_code error;
    // Resolves symbolic links and ".." in the part that exists, so the comparison below sees the
    // real location; a missing file is no error here.
    auto target = std::filesystem::weakly_canonical(path, error);
    if (error)
        return false;
    for (const auto& root : roots) {
        auto base = std::filesystem::weakly_canonical(root, error);
        if (error || base.empty())
            continue;
        auto relative = target.lexically_relative(base);
        // The comparison goes by path components: against "/a/docs", "/a/docs/n/x" gives "n/x" and
        // is accepted, while "/a/docs2/x" gives "../docs2/x" and is not. "." is the root itself.
        if (relative.empty() || relative == "." || *relative.begin() == "..")
            continue;
        // A folder or a missing file gives false; the first root that contains the target settles
        // the result.
        bool removed =
            std::filesystem::is_regular_file(target, error) && std::filesystem::remove(target, error);
        return removed;
    }
    fnd::log("Refusing to delete {}: outside the application's folders", path);
    return false;
}

void HVNoteFile::removeFiles() {
    removeFileAtPath(path());
}

void HVNotePicture::removeFiles() {
    HVNoteFile::removeFiles();
    removeFileAtPath(thumbnail());
}

void HVNoteVideo::removeFiles() {
    removeFileAtPath(thumbnail());
}

std::string HVNoteSound::durationText(long seconds) {
    // Minutes are not carried into hours: 75 seconds give "01:15" and 3725 give "62:05".
    return fmt::format("{:02}:{:02}", seconds / 60, seconds % 60);
}

// ---- Annotations

fnd::Value HVFieldNote::end() const {
    return fnd::Value(std::int64_t(endValue()));
}

std::uint32_t HVFieldNote::endValue() const {
    // The end is exclusive: location 10 and length 5 give 15. Adding as unsigned makes an overflow
    // wrap instead of being undefined.
    return static_cast<std::uint32_t>(locationValue()) + static_cast<std::uint32_t>(lengthValue());
}

store::Any HVFieldNote::value(std::string_view key) const {
    // The end is computed rather than stored, so a lookup by key has to be answered here; other
    // keys go to the base class.
    if (key == "end")
        return store::Any(end());
    return _HVFieldNote::value(key);
}

gfx::Color HVFieldNote::highlightColor() {
    return color("ffff66");
}

gfx::Color HVFieldNote::noteColor() {
    return color("99ff66");
}

gfx::Color HVFieldNote::selectionColor() {
    return color("b0e7f1");
}
