#include "tool.h"

#include "build_config.h"
#include "document/errors.h"
#include "document/file_io.h"
#include "document/text.h"
#include "values/grid_key.h"
#include "values/value_display.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <future>
#include <system_error>

namespace brenvik::cli {

DataSearchPath DefaultDataFolders(const char* argv0) {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || exe.empty()) {
        exe = std::filesystem::absolute(argv0 ? argv0 : "", error);
        if (error) exe = argv0 ? argv0 : "";
    }
    const std::filesystem::path folder = exe.parent_path();
    return ChooseDataLocations(folder / "data",
                               UserDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")),
                               SystemDataFolder(folder, build::DataDirFromBinDir))
        .Data;
}

char DecimalSeparatorFromEnvironment() {
    char separator = '.';
    if (std::setlocale(LC_ALL, "") != nullptr) {
        const std::lconv* conventions = std::localeconv();
        const char* point = conventions ? conventions->decimal_point : nullptr;
        // A separator of more than one byte (outside ASCII) cannot stand in a single-byte
        // number text; the full stop is the fallback the display rules name.
        if (point && point[0] != '\0' && point[1] == '\0' &&
            static_cast<unsigned char>(point[0]) < 0x80)
            separator = point[0];
    }
    std::setlocale(LC_ALL, "C");
    return separator;
}

void Output::Flush() {
    if (!buffer_.empty()) {
        const std::size_t written = std::fwrite(buffer_.data(), 1, buffer_.size(), stream_);
        const bool complete = written == buffer_.size();
        buffer_.clear();
        if (!complete)
            throw IoError(std::string("Cannot write to standard output: ") + std::strerror(errno));
    }
    if (std::fflush(stream_) != 0)
        throw IoError(std::string("Cannot write to standard output: ") + std::strerror(errno));
}

void Message(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string ArgumentText(std::string_view utf8) {
    return Utf8ToCp1252(utf8);
}

Bytes ReadInput(const std::string& path) {
    if (path != "-") {
        return ReadWholeFile(path);
    }
    Bytes content;
    char block[65536];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, stdin)) > 0)
        content.append(block, got);
    if (std::ferror(stdin)) throw IoError("Cannot read standard input");
    return content;
}

std::string LoadedTemplate::ClassName(int index) const {
    return Doc.StringOrEmpty(Doc.ClassHeaders.at(static_cast<std::size_t>(index)).NameIndex);
}

std::string LoadedTemplate::StopText() const {
    // The reader's message says where already; the offset alone serves when it has none.
    if (!Result.Message.empty()) return "stopped: " + Result.Message;
    return "stopped at offset " + std::to_string(Result.StopOffset);
}

namespace {

class CountingObserver : public ReadObserver {
public:
    explicit CountingObserver(int& classesRead) : classesRead_(classesRead) {}
    void ClassNameRead(const std::string&) override { ++classesRead_; }

private:
    int& classesRead_;
};

} // namespace

LoadedTemplate LoadTemplate(const std::string& path) {
    LoadedTemplate file;
    file.Path = path;
    CountingObserver observer(file.ClassesRead);
    file.Result = ReadTemplate(file.Doc, path, observer);
    if (file.Result.Outcome == ReadOutcome::Refused) throw Refusal(file.Result.Message);
    if (file.Complete()) file.ClassesRead = file.Doc.ClassProperties.RowCount();
    return file;
}

LoadedTemplate LoadCompleteTemplate(const std::string& path) {
    LoadedTemplate file = LoadTemplate(path);
    if (!file.Complete())
        throw Refusal("The read of " + path + " " + file.StopText() +
                          "; a partly read template is not written",
                      MessageEncoding::Utf8);
    CheckWritable(file.Doc);
    return file;
}

std::vector<LoadedTemplate> LoadCompleteTemplates(const std::vector<std::string>& paths) {
    // Reading is most of the time of diff and merge; the files do not depend on each other.
    std::vector<std::future<LoadedTemplate>> reads;
    for (const std::string& path : paths)
        reads.push_back(
            std::async(std::launch::async, [&path] { return LoadCompleteTemplate(path); }));
    std::vector<LoadedTemplate> files;
    for (auto& read : reads)
        read.wait();
    for (auto& read : reads)
        files.push_back(read.get());
    return files;
}

namespace {

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace

int FindClass(const LoadedTemplate& file, std::string_view argument) {
    if (AllDigits(argument) && argument.size() <= 9) {
        const int index = std::stoi(std::string(argument));
        if (index < file.ClassesRead) return index;
    }
    const std::string name = ArgumentText(argument);
    for (int i = 0; i < file.ClassesRead; ++i)
        if (SameText(file.ClassName(i), name)) return i;
    if (file.ClassesRead == 0)
        throw Refusal("No class \"" + std::string(argument) + "\": the template has no classes",
                      MessageEncoding::Utf8);
    throw Refusal("No class \"" + std::string(argument) + "\": give an index from 0 to " +
                      std::to_string(file.ClassesRead - 1) + " or a class name",
                  MessageEncoding::Utf8);
}

TProperty& PropertyAt(LoadedTemplate& file, int classIndex, long long row) {
    auto& properties = file.Doc.ClassProperties.Row(classIndex);
    if (row < 0 || row >= static_cast<long long>(properties.size()))
        throw Refusal("No row " + std::to_string(row) + " in class \"" +
                      file.ClassName(classIndex) + "\": it has " +
                      std::to_string(properties.size()) + " properties");
    return properties[static_cast<std::size_t>(row)];
}

long long ParseRow(std::string_view text) {
    if (!AllDigits(text) || text.size() > 18)
        throw Refusal("'" + std::string(text) + "' is not a valid row number",
                      MessageEncoding::Utf8);
    return std::stoll(std::string(text));
}

std::string RowLine(const TemplateDocument& doc, const TProperty& property,
                    const ValueContext& context) {
    const std::string_view typeName = doc.TypeNameOf(property);
    std::string line = EscapeText(GridKey(doc.NameOf(property), typeName, property.Offset()));
    line += '\t';
    line += EscapeText(FormatValue(typeName, property.Data(), context));
    return line;
}

} // namespace brenvik::cli
