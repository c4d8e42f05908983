#include "compare/element_path.h"

#include "document/errors.h"
#include "document/text.h"
#include "values/listing_text.h"

#include <charconv>

namespace brenvik {

namespace {

bool IsStructural(char c) {
    return c == '[' || c == ']' || c == '.' || c == '#';
}

// A decimal number of one to nine digits, the whole of text.
std::optional<std::size_t> Number(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::string PathName(std::string_view name) {
    const std::string escaped = EscapeText(name);
    std::string out;
    out.reserve(escaped.size());
    static constexpr char Digits[] = "0123456789ABCDEF";
    for (const char c : escaped) {
        if (!IsStructural(c)) {
            out += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        out += "\\x";
        out += Digits[byte >> 4];
        out += Digits[byte & 15];
    }
    return out;
}

std::vector<std::string> ElementPropertyNames(const ArrayElementView& element,
                                              const StringList& names) {
    std::vector<std::string> parts;
    parts.reserve(element.Properties.size());
    for (std::size_t j = 0; j < element.Properties.size(); ++j) {
        const std::uint16_t index = element.Properties[j].NameIndex();
        if (index >= names.size()) {
            std::string part(1, '#');
            part += std::to_string(index);
            parts.push_back(std::move(part));
            continue;
        }
        std::size_t uses = 1;
        for (std::size_t k = 0; k < j; ++k) {
            const std::uint16_t other = element.Properties[k].NameIndex();
            if (other < names.size() && SameText(names[other], names[index])) ++uses;
        }
        std::string part = PathName(names[index]);
        if (uses > 1) {
            part += '#';
            part += std::to_string(uses);
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

std::string PropertyPathName(const TemplateDocument& doc, int classIndex, int row) {
    const std::string_view name = doc.NameOf(doc.ClassProperties.Item(classIndex, row));
    int uses = 1;
    for (int k = 0; k < row; ++k)
        if (SameText(doc.NameOf(doc.ClassProperties.Item(classIndex, k)), name)) ++uses;
    std::string text = PathName(name);
    if (uses > 1) text += '#' + std::to_string(uses);
    return text;
}

std::string ElementPathText(const ElementPath& path) {
    std::string text = path.Base;
    for (const ElementStep& step : path.Steps) {
        text += '[';
        text += std::to_string(step.Element);
        text += "].";
        text += step.Name;
    }
    return text;
}

std::optional<ElementPath> ParseElementPath(std::string_view text) {
    std::size_t at = text.find('[');
    if (at == std::string_view::npos) return std::nullopt;
    ElementPath path;
    path.Base = std::string(text.substr(0, at));
    while (at < text.size()) {
        const std::size_t close = text.find(']', at);
        if (text[at] != '[' || close == std::string_view::npos || close + 1 >= text.size() ||
            text[close + 1] != '.')
            return std::nullopt;
        const auto element = Number(text.substr(at + 1, close - at - 1));
        if (!element) return std::nullopt;
        const std::size_t nameAt = close + 2;
        const std::size_t next = std::min(text.find('[', nameAt), text.size());
        const std::string_view name = text.substr(nameAt, next - nameAt);
        if (name.find_first_of("].") != std::string_view::npos) return std::nullopt;
        path.Steps.push_back({*element, std::string(name)});
        at = next;
    }
    return path;
}

std::optional<std::size_t> FindElementProperty(const ArrayElementView& element,
                                               const StringList& names, std::string_view name) {
    const std::vector<ArrayPropertyView>& properties = element.Properties;
    if (name.starts_with('#')) {
        // A name index past the table.
        const auto index = Number(name.substr(1));
        if (!index) return std::nullopt;
        for (std::size_t j = 0; j < properties.size(); ++j)
            if (properties[j].NameIndex() == *index && *index >= names.size()) return j;
        return std::nullopt;
    }
    std::size_t wanted = 1;
    if (const std::size_t hash = name.rfind('#'); hash != std::string_view::npos) {
        const auto uses = Number(name.substr(hash + 1));
        if (!uses || *uses == 0) return std::nullopt;
        wanted = *uses;
        name = name.substr(0, hash);
    }
    std::string text;
    try {
        text = UnescapeText(name);
    } catch (const Refusal&) {
        return std::nullopt;
    }
    std::size_t uses = 0;
    for (std::size_t j = 0; j < properties.size(); ++j) {
        const std::uint16_t index = properties[j].NameIndex();
        if (index < names.size() && SameText(names[index], text) && ++uses == wanted) return j;
    }
    return std::nullopt;
}

} // namespace brenvik
