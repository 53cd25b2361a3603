// Text with attributes by range (fonts, colours, links, attachments, custom keys); indexes count UTF-16
// units.
#pragma once

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/TextStyle.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gfx {

// A range of UTF-16 units.
struct Range {
    std::size_t location = 0;
    std::size_t length = 0;
    constexpr std::size_t end() const { return location + length; }
    constexpr bool contains(std::size_t index) const { return index >= location && index < end(); }
    constexpr bool operator==(const Range&) const = default;
    static constexpr std::size_t NotFound = std::size_t(-1);
};

// An object laid out in the line as one character of the given ascent, descent and width. Owners may derive
// from it to carry more (a view, a drawing of their own).
struct TextAttachment {
    virtual ~TextAttachment() = default;
    double ascent = 0;
    double descent = 0;
    double width = 0;
    ImagePtr image;
    // What the owner stores with it (an image name, a view).
    std::string tag;
};

using AttributeValue = std::variant<std::monostate, std::int64_t, double, std::string, Color, Font,
                                    ParagraphStyle, std::shared_ptr<TextAttachment>>;
using Attributes = std::map<std::string, AttributeValue>;

// The attribute names the text engine understands; any other name is carried along for its owner.
namespace attr {
inline const std::string Font = "Font";                             // Font
inline const std::string ForegroundColor = "ForegroundColor";       // Color
inline const std::string BackgroundColor = "BackgroundColor";       // Color
inline const std::string ParagraphStyle = "ParagraphStyle";         // ParagraphStyle
inline const std::string UnderlineStyle = "UnderlineStyle";         // int64 (UnderlineStyle)
inline const std::string UnderlineColor = "UnderlineColor";         // Color
inline const std::string StrikethroughStyle = "StrikethroughStyle"; // int64
inline const std::string Kern = "Kern";                             // double, points
inline const std::string BaselineOffset = "BaselineOffset";         // double, points up
inline const std::string Link = "Link";                             // string (address)
inline const std::string Attachment = "Attachment";                 // TextAttachment
} // namespace attr

// The character that stands for an attachment in the text.
inline constexpr char16_t AttachmentCharacter = 0xfffc;

class AttributedString {
public:
    AttributedString() = default;
    explicit AttributedString(std::string_view utf8, const Attributes& attributes = {});
    // One attachment character carrying the attachment.
    static AttributedString attachment(std::shared_ptr<TextAttachment> attachment,
                                       const Attributes& attributes = {});

    std::string string() const;
    const std::u16string& utf16() const { return text_; }
    std::size_t length() const { return text_.size(); }

    // The attributes at the index; effectiveRange gets the run they hold over.
    const Attributes& attributesAt(std::size_t index, Range* effectiveRange = nullptr) const;
    // One attribute at the index, or monostate; the effective range is where this attribute has this value in
    // the run; the longest effective range spreads over neighbouring runs within the limit.
    AttributeValue attributeAt(const std::string& name, std::size_t index,
                               Range* effectiveRange = nullptr) const;
    AttributeValue attributeAt(const std::string& name, std::size_t index, Range* longestEffectiveRange,
                               Range limit) const;

    template <typename T> const T* get(const std::string& name, std::size_t index) const {
        const Attributes& a = attributesAt(index);
        auto it = a.find(name);
        return it == a.end() ? nullptr : std::get_if<T>(&it->second);
    }

    void setAttributes(const Attributes& attributes, Range range);
    void addAttribute(const std::string& name, const AttributeValue& value, Range range);
    void addAttributes(const Attributes& attributes, Range range);
    void removeAttribute(const std::string& name, Range range);

    void replaceCharacters(Range range, std::string_view utf8);
    void replaceCharacters(Range range, const AttributedString& text);
    void insert(const AttributedString& text, std::size_t at);
    void append(const AttributedString& text);
    void deleteCharacters(Range range);
    AttributedString substring(Range range) const;

    // Runs of equal attributes, in order, each with its range.
    void enumerateRuns(Range range, const std::function<void(const Attributes&, Range)>& visit) const;
    // Runs of one attribute's value (monostate where absent), merged across runs where the value is equal.
    void enumerateAttribute(const std::string& name, Range range,
                            const std::function<void(const AttributeValue&, Range)>& visit) const;

    bool operator==(const AttributedString& other) const;

private:
    struct Run {
        std::size_t end;
        Attributes attributes;
    };
    // Splits the run containing index so that a run boundary falls there.
    void splitAt(std::size_t index);
    void coalesce();
    void appendRuns(const AttributedString& text);
    std::size_t runIndexAt(std::size_t index) const;

    std::u16string text_;
    // Runs cover the text in order; an empty text has no run.
    std::vector<Run> runs_;
};

// UTF-8 <-> UTF-16 conversions (invalid UTF-8 becomes U+FFFD).
std::u16string toUTF16(std::string_view utf8);
std::string toUTF8(std::u16string_view utf16);

} // namespace gfx
