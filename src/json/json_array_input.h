#pragma once
// Object array values given by their elements in an export's JSON: read into their parts and
// laid out again by the array codec, so that every byte not edited comes back as read. A file
// of its own: the reading of a class's properties, where an import spends its time, is
// compiled without it.

#include "json/json_input.h"

#include "document/bytes.h"
#include "document/object_array_codec.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenvik::json_form {

struct ArrayJson;

// A changed text inside an element, entered once the string table is known.
struct ElementTextEdit {
    std::string Utf8Text;
    bool HexChanged = false;
    std::string Path; // of the "text"
};

struct ElementPropertyJson {
    std::uint16_t NameIndex = 0;
    std::uint16_t TypeIndex = 0;
    std::uint16_t Word = 0;
    Bytes Value;                         // the hex, or the elements laid out
    std::unique_ptr<ArrayJson> Elements; // kept while texts inside wait to be entered
    std::optional<ElementTextEdit> Text;
};

struct ElementJson {
    Bytes Header;
    std::vector<ElementPropertyJson> Properties;
    std::uint16_t Trailer = 0;
};

// An object array value given by its elements. Laid out as soon as it is read and then
// dropped, unless a text inside was changed.
struct ArrayJson {
    std::uint8_t ActiveFlag = 0;
    std::vector<ElementJson> Elements;
    Bytes After;
    bool TextsChanged = false; // in its elements or in arrays inside them
    std::string Path;          // of its "elements", kept when TextsChanged
};

// A property in the form an export writes one given by its hex: its fields, the texts and the
// value valid until the next read, the fingerprints of its hex and text, and its "sum" when
// that is one.
struct ExportedFields {
    std::string_view Name, Type, Text;
    ByteView Value;
    std::uint16_t NameIndex = 0, TypeIndex = 0, Word = 0;
    std::uint32_t HexSum = 0, TextSum = 0;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> Sum;
};

// What the reading of elements takes from the import: its input, and its reading and refusing
// of fields, so that a field inside an element is taken and refused as any other.
class FieldReader {
public:
    [[nodiscard]] virtual JsonInput& Input() = 0;
    // A property whose brace was taken, when the rest of it is in the form an export writes
    // (as the import's quick path reads a class's): its fields, taken up to its closing
    // brace; false, and nothing taken, otherwise.
    virtual bool ReadExportedForm(ExportedFields& fields) = 0;
    // A key of the object being read: its index in keys, or count for none of them.
    virtual int ReadKey(const std::string_view* keys, int count, unsigned& seen,
                        const PathRef& objectPath) = 0;
    [[noreturn]] virtual void RefuseKey(const std::string_view* keys, int count,
                                        const PathRef& objectPath, const char* object,
                                        const char* fieldList) = 0;
    [[noreturn]] virtual void Refuse(const PathRef& path, const std::string& why) = 0;
    [[noreturn]] virtual void RefuseKind(const PathRef& path, const char* wanted) = 0;
    virtual std::int64_t ReadInteger(const PathRef& path, std::int64_t lowest,
                                     std::int64_t highest) = 0;
    // Strict hex, appended to out.
    virtual void DecodeHex(const PathRef& path, std::string_view text, Bytes& out) = 0;
    // A name or type index with the text shown beside it (nullptr: none), checked against the
    // strings once they are known.
    virtual void NoteIndex(std::uint16_t index, const std::string* shown, const PathRef& indexPath,
                           const PathRef& shownPath, const char* indexKey) = 0;
    // The value of a property whose text was changed, once the strings are known.
    [[nodiscard]] virtual Bytes EnteredValue(const std::string& path, std::uint16_t typeIndex,
                                             const Bytes& hex, const std::string& utf8Text,
                                             bool hexChanged) = 0;

protected:
    ~FieldReader() = default;
};

class ArrayReader {
public:
    explicit ArrayReader(FieldReader& fields) : fields_(fields) {}

    // One of "activeFlag", "elements" and "afterElements" (by PropertyKey) of property row of
    // the list at propertiesPath, into array, made when it is null. depth: the array's; a
    // class's property holds depth 1.
    void ReadField(int key, const std::string& propertiesPath, std::int32_t row,
                   std::unique_ptr<ArrayJson>& array, int depth);
    // A property with the keys seen (bits by PropertyKey) has "hex" (with "text" and "sum") or
    // "activeFlag", "elements" and "afterElements", one form whole; it is refused otherwise.
    void CheckForm(unsigned seen, const std::string& propertiesPath, std::int32_t row);
    // The value the array codec lays out from the parts of array.
    [[nodiscard]] Bytes Encode(const ArrayJson& array, const PathRef& path);
    // Enters the changed texts in array and in the arrays inside it, laying those out anew.
    void EnterTexts(ArrayJson& array);

private:
    void ReadElements(const std::string& path, ArrayJson& array, int depth);
    void ReadElement(const std::string& arrayPath, ArrayJson& array, int depth);
    void ReadElementProperties(const std::string& path, ElementJson& element, ArrayJson& array,
                               int depth);
    ElementPropertyJson ReadElementProperty(const std::string& arrayPath, std::int32_t row,
                                            ArrayJson& array, int depth);

    // A string field, valid until the next read.
    std::string_view TextView(const PathRef& path);
    // The paths of the element being read at a depth, made without allocating each time.
    struct PathScratch {
        std::string ElementsPath, ElementPath, PropertiesPath;
    };
    PathScratch& Scratch(int depth);

    FieldReader& fields_;
    std::string text_; // for a string that does not lie whole in the block read
    std::vector<PathScratch> paths_;
    std::vector<ArrayPropertyFields> fieldsScratch_;
};

} // namespace brenvik::json_form
