/*
 * Answers a list view's questions about the document's classes straight from the editing session,
 * keeping only the number of rows to show. ShowClasses sets that number and resets the view, while
 * MarksChanged has it ask again for marks without touching rows or selection. Names, change state
 * and comparison results are looked up on each request, so nothing here can go stale.
 */
#include "ui/class_list_model.h"

#include "ui/change_marks.h"
#include "ui/qt_text.h"
#include "ui/reference_marks.h"

#include <QApplication>

#include <algorithm>

namespace brenvik::ui {

ClassListModel::ClassListModel(const EditingSession& session, QObject* parent)
    : QAbstractListModel(parent), session_(session) {
}

int ClassListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    if (parent.isValid()) return 0;
    // A read that stopped inside a class's header leaves fewer headers than it named.
    return std::min(shown_, static_cast<int>(session_.Document().ClassHeaders.size()));
}

QVariant ClassListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    switch (role) {
    case Qt::DisplayRole: {
        const TemplateDocument& doc = session_.Document();
        return FromBytes(
            doc.ReadName(doc.ClassHeaders[static_cast<std::size_t>(index.row())].NameIndex));
    }
    case Qt::DecorationRole:
        return MarksFor(session_.IsClassChanged(index.row()), session_.Comparison().Active(),
                        session_.Comparison().ClassMark(index.row()));
    case Qt::ToolTipRole:
        switch (session_.Comparison().ClassMark(index.row())) {
        case ReferenceMark::Same:
            return {};
        case ReferenceMark::Differs:
            return QStringLiteral("Differs from the reference");
        case ReferenceMark::Added:
            return QStringLiteral("Not in the reference");
        }
        return {};
    case Qt::FontRole:
        // Bold stands for a change since opening only; a difference from the reference shows in
        // the decoration and tooltip.
        if (session_.IsClassChanged(index.row())) return MarkedFont(QApplication::font());
        return {};
    default:
        return {};
    }
}

void ClassListModel::ShowClasses(int count) {
    beginResetModel();
    shown_ = std::max(count, 0);
    endResetModel();
}

void ClassListModel::MarksChanged() {
    // With no rows, index(0) would be invalid. The names are not among the roles announced.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1),
                         {Qt::DecorationRole, Qt::FontRole, Qt::ToolTipRole});
}

} // namespace brenvik::ui
