#include "ui/class_list_model.h"

#include "ui/qt_text.h"

#include <algorithm>

namespace brenvik::ui {

ClassListModel::ClassListModel(const TemplateDocument& doc, QObject* parent)
    : QAbstractListModel(parent), doc_(doc) {
}

int ClassListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // A read that stopped inside a class's header leaves fewer headers than it named.
    return std::min(shown_, static_cast<int>(doc_.ClassHeaders.size()));
}

QVariant ClassListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
    const TClassHeader& header = doc_.ClassHeaders[static_cast<std::size_t>(index.row())];
    return FromBytes(doc_.ReadName(header.NameIndex));
}

void ClassListModel::ShowClasses(int count) {
    beginResetModel();
    shown_ = std::max(count, 0);
    endResetModel();
}

} // namespace brenvik::ui
