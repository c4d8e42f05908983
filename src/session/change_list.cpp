#include "session/change_list.h"

#include "values/value_change.h"
#include "values/lookup_files.h"

#include <algorithm>

namespace brenvik {

namespace {

void AddGuidLines(const EditingSession& session, std::vector<ChangeLine>& lines) {
    const TemplateDocument& doc = session.Document();
    for (int which : {1, 2}) {
        if (!session.IsGuidChanged(which)) continue;
        ChangeLine line;
        line.What = ChangeLine::Kind::HeaderGuid;
        line.Item = "GUID" + std::to_string(which);
        line.Original = session.OriginalGuid(which);
        line.Current = which == 1 ? doc.HeaderGuid1 : doc.HeaderGuid2;
        lines.push_back(std::move(line));
    }
}

void AddValueLines(const EditingSession& session, const ValueContext& context,
                   std::vector<ChangeLine>& lines) {
    const TemplateDocument& doc = session.Document();
    for (const auto& [classIndex, row] : session.ChangedValues()) {
        const TProperty& property = doc.ClassProperties.Item(classIndex, row);
        const ValueChangeText texts =
            DescribeValueChange(doc.TypeNameOf(property), session.OriginalValue(classIndex, row),
                                property.Data(), context);
        ChangeLine line;
        line.Place = {classIndex, row};
        line.Class =
            doc.ReadName(doc.ClassHeaders.at(static_cast<std::size_t>(classIndex)).NameIndex);
        line.Item = doc.NameOf(property);
        line.Original = texts.Old;
        line.Current = texts.New;
        line.AsHex = texts.AsHex;
        lines.push_back(std::move(line));
    }
}

void AddStringLines(const EditingSession& session, std::vector<ChangeLine>& lines) {
    const StringList& current = session.Document().StringTable;
    const std::vector<std::string_view> original = session.OriginalStrings();
    for (std::size_t k = 0; k < std::max(current.size(), original.size()); ++k) {
        const bool wasThere = k < original.size();
        const bool isThere = k < current.size();
        if (wasThere && isThere && original[k] == current[k]) continue;
        ChangeLine line;
        line.What = ChangeLine::Kind::String;
        line.StringIndex = k;
        line.Item = "string " + std::to_string(k);
        if (!wasThere) line.Item += " (added)";
        if (!isThere) line.Item += " (removed)";
        if (wasThere) line.Original = std::string(original[k]);
        if (isThere) line.Current = current[k];
        lines.push_back(std::move(line));
    }
}

} // namespace

std::vector<ChangeLine> ListChanges(const EditingSession& session, const ValueContext& context) {
    std::vector<ChangeLine> lines;
    lines.reserve(session.ChangedValues().size() + 2);
    // Each enum list is read once for the whole list.
    ValueContext shared = context;
    EnumListCache enumLists(shared.DataFolders);
    if (!shared.EnumLists) shared.EnumLists = &enumLists;
    AddGuidLines(session, lines);
    AddValueLines(session, shared, lines);
    AddStringLines(session, lines);
    return lines;
}

} // namespace brenvik
