#include "document.h"

#include "errors.h"
#include "file_io.h"

#include <algorithm>
#include <stdexcept>

namespace brenvik {

namespace {
// The record of a property that holds nothing: indices 0, word 0, size 0.
constexpr char EmptyRecord[layout::PropertyHeaderSize] = {};

} // namespace

// ---- TProperty --------------------------------------------------------------------------

const char* TProperty::Empty() {
    return EmptyRecord;
}

// Own starts from the empty record's header, and the four stores then fill all ten bytes of it: 2
// + 2 + 2 + 4.
TProperty::TProperty(std::uint16_t nameIndex, std::uint16_t typeIndex, ByteView data,
                     std::int32_t offset)
    : offset_(offset) {
    char* record = Own(data);
    StoreU16(record, nameIndex);
    StoreU16(record + layout::PropertyTypeInRecord, typeIndex);
    StoreU16(record + layout::PropertyWordInRecord, layout::PropertyWord);
    StoreI32(record + layout::PropertySizeInRecord, static_cast<std::int32_t>(data.size()));
}

// A property that owns nothing is copied as a pointer, so both share the file's bytes. An owned
// block is duplicated, because each owner deletes its own: a 4-byte value has own_ 5, giving 10 +
// 5 - 1 = 14 bytes.
TProperty::TProperty(const TProperty& other) : record_(other.record_), offset_(other.offset_) {
    if (other.own_ != 0) {
        const std::size_t length = layout::PropertyHeaderSize + other.own_ - 1;
        char* block = new char[length];
        std::memcpy(block, other.record_, length);
        record_ = block;
        own_ = other.own_;
    }
}

TProperty::TProperty(TProperty&& other) noexcept
    : record_(other.record_), offset_(other.offset_), own_(other.own_) {
    // The source falls back to the empty record, so it stays readable and its destructor does not
    // free the block a second time.
    other.record_ = Empty();
    other.own_ = 0;
}

TProperty& TProperty::operator=(const TProperty& other) {
    if (this != &other) {
        // The copy is made first, so a failed allocation leaves this property as it was.
        TProperty copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TProperty& TProperty::operator=(TProperty&& other) noexcept {
    // Without this test a self-move would release the very block it is about to take over.
    if (this != &other) {
        Release();
        record_ = other.record_;
        offset_ = other.offset_;
        own_ = other.own_;
        other.record_ = Empty();
        other.own_ = 0;
    }
    return *this;
}

void TProperty::Release() noexcept {
    if (own_ != 0) delete[] record_;
    record_ = Empty();
    own_ = 0;
}

// Header and value are both copied before Release, since either may lie in the block being freed.
// The returned pointer is the writable start of the new record.
char* TProperty::Own(ByteView data) {
    char* block = new char[layout::PropertyHeaderSize + data.size()];
    std::memcpy(block, record_, layout::PropertyHeaderSize);
    if (!data.empty()) std::memcpy(block + layout::PropertyHeaderSize, data.data(), data.size());
    Release();
    record_ = block;
    // The extra 1 tells an owned empty value (own_ 1) from a record that is not owned (own_ 0).
    own_ = static_cast<std::uint32_t>(data.size()) + 1;
    return block;
}

std::string_view TProperty::Name(const StringList& names) const {
    return NameIn(names, NameIndex());
}

std::string_view TProperty::TypeName(const StringList& names) const {
    return NameIn(names, TypeIndex());
}

void TProperty::SetData(ByteView data) {
    // Own copies data before it lets the old block go, so data may be this property's own.
    const auto size = static_cast<std::int32_t>(data.size());
    StoreI32(Own(data) + layout::PropertySizeInRecord, size);
}

// Changes only the stored field; Data keeps the length held in own_. Own must run first, while
// Size still gives the value's length, and because file bytes and the shared empty record must not
// be written to. Once the block is owned, it is edited in place.
void TProperty::SetSize(std::int32_t size) {
    if (own_ == 0) Own(Data());
    StoreI32(const_cast<char*>(record_) + layout::PropertySizeInRecord, size);
}

void TProperty::SetNameIndex(std::uint16_t index) {
    if (own_ == 0) Own(Data());
    StoreU16(const_cast<char*>(record_), index);
}

void TProperty::SetTypeIndex(std::uint16_t index) {
    if (own_ == 0) Own(Data());
    StoreU16(const_cast<char*>(record_) + layout::PropertyTypeInRecord, index);
}

// ---- TList2D ----------------------------------------------------------------------------

namespace {
// Whole pages for the arena of a read document's rows.
class LargePageResource : public std::pmr::memory_resource {
    void* do_allocate(std::size_t bytes, std::size_t) override { return MapLargePages(bytes); }
    void do_deallocate(void* data, std::size_t bytes, std::size_t) override {
        UnmapLargePages(data, bytes);
    }
    [[nodiscard]] bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

// Arenas keep a plain pointer to this one instance, so it has static lifetime.
LargePageResource& LargePages() {
    static LargePageResource resource;
    return resource;
}
} // namespace

TList2D& TList2D::operator=(const TList2D& other) {
    if (this != &other) {
        TList2D copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The former contents of this list end up in other and are freed with it.
TList2D& TList2D::operator=(TList2D&& other) noexcept {
    // Swapped, so that each arena goes with the rows that live in it.
    std::swap(rows_, other.rows_);
    std::swap(arena_, other.arena_);
    std::swap(inFile_, other.inFile_);
    std::swap(file_, other.file_);
    return *this;
}

// A second call does nothing while an arena exists, and rows made earlier keep the memory they
// have. Asking for 100 bytes gives a first block of 4096 from the heap; from 1048576 bytes on,
// large pages are used.
void TList2D::UseArena(std::size_t initialBytes) {
    // Whole pages only pay for a large file; a small one takes its arena from the heap.
    constexpr std::size_t LargeArena = std::size_t{1} << 20;
    if (!arena_)
        arena_ = std::make_unique<std::pmr::monotonic_buffer_resource>(
            std::max<std::size_t>(initialBytes, 4096),
            initialBytes >= LargeArena ? static_cast<std::pmr::memory_resource*>(&LargePages())
                                       : std::pmr::new_delete_resource());
}

TList2D::RowType& TList2D::Row(int i) {
    if (i < 0 || i >= RowCount()) throw ListIndexError(i);
    return Decoded(i);
}

const TList2D::RowType& TList2D::Row(int i) const {
    if (i < 0 || i >= RowCount()) throw ListIndexError(i);
    return Decoded(i);
}

// Builds the row on first use by stepping from record to record: value sizes 4 and 0 put the
// records at 0 and 14 and the end at 24. The properties still point into the file; only the row's
// vector is filled.
TList2D::RowType& TList2D::Decoded(int i) const {
    RowType& row = rows_[static_cast<std::size_t>(i)];
    if (inFile_.empty()) return row;
    RecordsInFile& pending = inFile_[static_cast<std::size_t>(i)];
    if (pending.Count < 0) return row;
    // Reserving the exact count avoids regrowth, whose discarded buffers a monotonic arena would
    // not reuse.
    row.reserve(static_cast<std::size_t>(pending.Count));
    const char* record = pending.Records.data();
    for (std::int32_t j = 0; j < pending.Count; ++j) {
        row.push_back(TProperty::InFile(record, OffsetOfValue(record)));
        record += layout::PropertyHeaderSize + LoadI32(record + layout::PropertySizeInRecord);
    }
    // Count -1 marks the row as decoded, so later calls return it as it stands, edits included.
    pending = RecordsInFile{{}, -1, false};
    return row;
}

int TList2D::ColCount(int i) const {
    if (i < 0 || i >= RowCount()) throw ListIndexError(i);
    // A row still in the file has an empty vector, so its count has to come from the pending
    // entry.
    if (!inFile_.empty() && inFile_[static_cast<std::size_t>(i)].Count >= 0)
        return inFile_[static_cast<std::size_t>(i)].Count;
    return static_cast<int>(rows_[static_cast<std::size_t>(i)].size());
}

void TList2D::SetRowInFile(int i, const char* file, RecordsInFile records) {
    if (i < 0 || i >= RowCount()) throw ListIndexError(i);
    // Value offsets are computed from the single file_ pointer, so records of a second file would
    // get meaningless offsets.
    if (file_ != nullptr && file_ != file)
        throw std::logic_error("the rows of one list come from one file");
    file_ = file;
    // The first row placed in the file creates the parallel list, with all rows marked as decoded
    // until they are set.
    if (inFile_.empty()) inFile_.assign(rows_.size(), RecordsInFile{{}, -1, false});
    rows_[static_cast<std::size_t>(i)].clear();
    inFile_[static_cast<std::size_t>(i)] = records;
}

std::optional<TList2D::RecordsInFile> TList2D::RowInFile(int i) const {
    if (i < 0 || i >= RowCount()) throw ListIndexError(i);
    if (inFile_.empty() || inFile_[static_cast<std::size_t>(i)].Count < 0) return std::nullopt;
    return inFile_[static_cast<std::size_t>(i)];
}

TProperty& TList2D::Item(int i, int j) {
    // Row checks i and decodes the row if needed, so j is tested against the real size.
    auto& row = Row(i);
    if (j < 0 || j >= static_cast<int>(row.size())) throw ListIndexError(j);
    return row[static_cast<std::size_t>(j)];
}

const TProperty& TList2D::Item(int i, int j) const {
    const auto& row = Row(i);
    if (j < 0 || j >= static_cast<int>(row.size())) throw ListIndexError(j);
    return row[static_cast<std::size_t>(j)];
}

void TList2D::SetRowCount(int n) {
    if (n < 0) throw ListIndexError(n);
    const auto count = static_cast<std::size_t>(n);
    // Trailing rows go last-first, as their owners would release them.
    while (rows_.size() > count)
        rows_.pop_back();
    // Keeps the two lists parallel; added rows count as decoded and empty.
    if (!inFile_.empty()) inFile_.resize(count, RecordsInFile{{}, -1, false});
    // An emptied list may be filled from another file.
    if (count == 0) file_ = nullptr;
    if (rows_.size() < count) {
        rows_.reserve(count);
        std::pmr::memory_resource* memory =
            arena_ ? arena_.get() : std::pmr::get_default_resource();
        // Each row is handed its memory resource here, because the outer vector uses the ordinary
        // allocator and passes none on.
        while (rows_.size() < count)
            rows_.emplace_back(memory);
    }
}

void TList2D::SetColCount(int i, int n) {
    auto& row = Row(i);
    if (n < 0) throw ListIndexError(n);
    const auto count = static_cast<std::size_t>(n);
    if (count > row.size()) {
        // Exactly the size asked for: rows are sized once from the file's count.
        row.reserve(count);
        // Added properties are default ones: indices 0, size 0, nothing owned.
        row.resize(count);
    } else if (count < row.size()) {
        row.erase(row.begin() + n, row.end());
        if (count == 0) row.shrink_to_fit();
    }
}

// ---- TemplateDocument -------------------------------------------------------------------

void TemplateDocument::ReplaceValue(int classIndex, TProperty& property, ByteView newData) {
    // The difference is taken from the stored size, so it must be computed before SetData
    // overwrites it. Replacing 4 bytes by 10 gives 6, which is added to the class's block size and
    // to the string table's offset, as that table follows the classes. With a negative classIndex
    // only the property changes.
    const auto delta = static_cast<std::int32_t>(static_cast<std::int64_t>(newData.size()) -
                                                 static_cast<std::int64_t>(property.Size()));
    if (classIndex >= 0) {
        if (classIndex >= static_cast<int>(ClassHeaders.size())) throw ListIndexError(classIndex);
        ClassHeaders[static_cast<std::size_t>(classIndex)].BlockSize += delta;
        StringTableOffset += delta;
    }
    property.SetData(newData);
}

std::shared_ptr<TemplateImage> TemplateImage::OfFile(const std::string& utf8Path) {
    FileContents contents = ReadFileContents(utf8Path);
    auto image = std::make_shared<TemplateImage>();
    image->Data = std::move(contents.Data);
    image->Size = contents.Size;
    return image;
}

std::shared_ptr<TemplateImage> TemplateImage::OfBytes(ByteView bytes) {
    auto image = std::make_shared<TemplateImage>();
    image->Data = AllocateLargeBuffer(bytes.size());
    if (!bytes.empty()) std::memcpy(image->Data.get(), bytes.data(), bytes.size());
    image->Size = static_cast<std::int64_t>(bytes.size());
    return image;
}

const std::string& TemplateDocument::StringOrEmpty(std::uint32_t index) const {
    // Static, so that the returned reference stays valid after the call.
    static const std::string none;
    return index < StringTable.size() ? StringTable[index] : none;
}

std::string_view TemplateDocument::ReadName(std::uint16_t index) const {
    // With an image, names come from the list as read, so edits to StringTable do not alter how a
    // property's type or name is seen.
    if (Image) return index < Image->Names.size() ? Image->Names[index] : std::string_view();
    return NameIn(StringTable, index);
}

} // namespace brenvik
