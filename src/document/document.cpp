#include "document.h"

#include "errors.h"
#include "file_io.h"

namespace brenvik {

SharedText::SharedText(std::string text) {
    if (!text.empty()) rep_ = new Rep{1, std::move(text)};
}

void SharedText::Release() noexcept {
    if (rep_ && rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete rep_;
    rep_ = nullptr;
}

const std::string& SharedText::none() {
    static const std::string none;
    return none;
}

TList2D::RowType& TList2D::Row(int i) {
    if (i < 0 || i >= RowCount()) throw ListIndexError(i);
    return rows_[static_cast<std::size_t>(i)];
}

const TList2D::RowType& TList2D::Row(int i) const {
    if (i < 0 || i >= RowCount()) throw ListIndexError(i);
    return rows_[static_cast<std::size_t>(i)];
}

TProperty& TList2D::Item(int i, int j) {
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
    if (rows_.size() < count) rows_.resize(count);
}

void TList2D::SetColCount(int i, int n) {
    auto& row = Row(i);
    if (n < 0) throw ListIndexError(n);
    const auto count = static_cast<std::size_t>(n);
    if (count > row.size()) {
        // Exactly the size asked for: rows are sized once from the file's count.
        row.reserve(count);
        row.resize(count);
    } else if (count < row.size()) {
        row.erase(row.begin() + n, row.end());
        if (count == 0) row.shrink_to_fit();
    }
}

void TemplateDocument::ReplaceValue(int classIndex, TProperty& property, Bytes newData) {
    const auto delta = static_cast<std::int32_t>(static_cast<std::int64_t>(newData.size()) -
                                                 static_cast<std::int64_t>(property.Size));
    if (classIndex >= 0) {
        if (classIndex >= static_cast<int>(ClassHeaders.size())) throw ListIndexError(classIndex);
        ClassHeaders[static_cast<std::size_t>(classIndex)].BlockSize += delta;
        StringTableOffset += delta;
    }
    property.Size = static_cast<std::int32_t>(newData.size());
    property.Data = std::move(newData);
}

const std::string& TemplateDocument::StringOrEmpty(std::uint32_t index) const {
    static const std::string none;
    return index < StringTable.size() ? StringTable[index] : none;
}

void TemplateDocument::ReadRawChunk(FileReader& file, std::int64_t length) {
    if (length <= 0) {
        RawChunks.emplace_back();
        return;
    }
    if (length > file.Remaining())
        throw DamagedFileError("Damaged template: a run of " + std::to_string(length) +
                               " bytes at offset " + std::to_string(file.Position()) +
                               " runs past the end of the file");
    RawChunks.push_back(file.ReadBytes(length));
}

void TemplateDocument::WriteRawChunk(FileWriter& file) {
    if (ChunkCursor < 0 || ChunkCursor >= static_cast<std::int32_t>(RawChunks.size())) return;
    const Bytes& run = RawChunks[static_cast<std::size_t>(ChunkCursor)];
    if (!run.empty()) file.Write(run);
    ++ChunkCursor;
}

} // namespace brenvik
